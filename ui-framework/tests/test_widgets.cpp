/* The common widgets and the entry and confirm pop-ups inside this test
 * process, on Elementary's buffer engine: a real window with the
 * framework's theme and the pop-up icons. */
#include <Button.h>
#include <ConfirmPopup.h>
#include <Entry.h>
#include <Label.h>
#include <NoContentWidget.h>
#include <RotaryManager.h>
#include <SelectAllItem.h>
#include <ui_extension_public.h>
#include <WViewController.h>
#include <WWindowController.h>

#include <Elementary.h>
#include <eext_internal.h>
#include <efl_extension.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "log_capture.h"
#include "test_root.h"
#include "window_host.h"

#ifndef UIF_EDJE_DIR
#error "UIF_EDJE_DIR names the built themes' folder"
#endif

using namespace app_assist;

namespace {

// Names both the TestRoot and the package folder that SetUp fills with the themes.
const char *kApp = "tn.test.uif-widgets";

/* Counts smart-callback calls per name; the data is the counter's key. */
std::vector<std::string> g_calls;
// The data must be a C string that lives as long as the callback can fire, which is why the tests
// hand over local arrays that outlast the emitted signals.
void record(void *data, Evas_Object *, void *)
{
	g_calls.push_back(static_cast<const char *>(data));
}
// The prefix tells this function's calls from record()'s, so a test can see which of the two was
// connected.
void recordOther(void *data, Evas_Object *, void *)
{
	g_calls.push_back(std::string("other ") + static_cast<const char *>(data));
}

// Each test gets its own root folder, log capture and window with a host view. Widgets are created
// in the host's box through make(), driven by smart callbacks or theme signals, and checked
// through their objects, g_calls and the log.
class Widgets : public ::testing::Test {
protected:
	void SetUp() override
	{
		std::string res = root.file("pkg/") + kApp + "/res/edje";
		// Both themes must be in the package's resource folder before widgets are made; the icon
		// tests later name the second one as "edje/tunelox.edj", relative to that res folder.
		ASSERT_EQ(0, system(("mkdir -p '" + res + "' && cp '" UIF_EDJE_DIR "/app-assist-efl.edj' '" UIF_EDJE_DIR
				     "/tunelox.edj' '" + res + "/'")
					    .c_str()));
		elm_init(0, nullptr);
		ASSERT_TRUE(shown.open());
		/* The screen's own bezel item, behind any pop-up. */
		Contents::RotaryManager *rotary = Contents::RotaryManager::getInstance();
		// The base layout becomes the object that handles the bezel when no pop-up does; the
		// confirm pop-up test expects it to be active again after closing.
		rotary->init(shown.window->getBaseLayoutEvasObj());
		Contents::RotaryItem *item = nullptr;
		rotary->addItem(&item, false);
		rotary->setItemObject(item, shown.host->getEvasObj(), 0);
		g_calls.clear();
	}
	void TearDown() override
	{
		// The window's objects go first, then the bezel manager's single instance, so that the
		// next test starts with a new one, and Elementary last.
		shown.close();
		Contents::RotaryManager::destroyInstance();
		elm_shutdown();
	}
	Evas_Object *box() { return shown.host->getEvasObj(); }
	/* Creates vc in the host's box. */
	template <class T>
	T *make(T *vc, void *data = nullptr)
	{
		// The data given here is the creation data, which Button later passes to the callbacks set
		// in its constructor. EXPECT is used because the function returns a value.
		EXPECT_TRUE(vc->create(box(), data));
		elm_box_pack_end(box(), vc->getEvasObj());
		return vc;
	}
	void settle() { tntest::run_for(50); }

	tntest::TestRoot root{kApp};
	LogCapture logs;
	tntest::WindowHost shown;
};

/* ---- label ----------------------------------------------------------- */

TEST_F(Widgets, LabelWrapsTheTextInItsMarkup)
{
	// The tags nest as align, font, size, colour. A null font or colour and a size of 0 or below
	// leave their tag out, and the text is escaped. In the last row, size -3 drops font_size, the
	// null colour drops color, and align 0.3 lies between 0 and 1 and becomes center, giving
	// "<align=center><font=Sans>f</font></align>".
	struct Case {
		const char *font;
		int size;
		const char *color;
		double align;
		const char *text;
		const char *markup;
	} cases[] = {
		{"Montserrat:style=Regular", 28, "FFFFFFFF", 0.5, "a<b",
		 "<align=center><font=Montserrat:style=Regular><font_size=28><color=#FFFFFFFF>a&lt;b</color></font_size>"
		 "</font></align>"},
		{nullptr, 0, nullptr, 0.5, "plain", "<align=center>plain</align>"},
		{nullptr, 0, nullptr, -1.0, "l", "<align=left>l</align>"},
		{nullptr, 0, nullptr, 0.0, "l", "<align=left>l</align>"},
		{nullptr, 0, nullptr, 1.0, "r", "<align=right>r</align>"},
		{nullptr, 0, nullptr, 2.0, "r", "<align=right>r</align>"},
		{nullptr, 20, "00FF00FF", 0.5, "x&y",
		 "<align=center><font_size=20><color=#00FF00FF>x&amp;y</color></font_size></align>"},
		{"Sans", -3, nullptr, 0.3, "f", "<align=center><font=Sans>f</font></align>"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.markup);
		Contents::Label *label = make(new Contents::Label());
		// Font and alignment are set before the text, so the markup read back has been built with
		// all of them.
		label->setFontStyle(c.font, c.size, c.color);
		label->setAlign(c.align);
		label->setText(c.text);
		EXPECT_STREQ(c.markup, elm_object_text_get(label->getEvasObj()));
		// getText() gives back the plain text as it was set, without tags or escapes: "a<b", not
		// "a&lt;b".
		EXPECT_STREQ(c.text, label->getText());
		label->destroy();
	}
}

TEST_F(Widgets, LabelKeepsItsTextOnBadCallsAndSlidesOnce)
{
	Contents::Label *early = new Contents::Label("slide_short");
	early->setText("lost");
	// Without an object the text is not kept for later: getText() gives an empty string, not null.
	EXPECT_STREQ("", early->getText());
	early->startSliding(true);
	EXPECT_EQ(1, logs.count("Label: startSliding"));
	make(early);
	EXPECT_STREQ("slide_short", elm_object_style_get(early->getEvasObj()));

	early->setText("kept");
	// Copied into a string, because the pointer belongs to the label object and need not outlive a
	// change of its text.
	const std::string markup = elm_object_text_get(early->getEvasObj());
	early->setText(nullptr);
	EXPECT_STREQ("kept", early->getText());
	EXPECT_EQ(markup, elm_object_text_get(early->getEvasObj()));
	// Three calls have been turned down so far: setText() and startSliding() before the creation,
	// and setText() with null.
	EXPECT_EQ(3, logs.count("INVALID PARAM RETURN"));

	/* Without repeat the first slide end stops the slide; with repeat it
	 * keeps going. */
	Evas_Object *obj = early->getEvasObj();
	early->startSliding(false);
	EXPECT_EQ(ELM_LABEL_SLIDE_MODE_AUTO, elm_label_slide_mode_get(obj));
	// The end of a slide is emitted by hand, so the test does not have to wait for the animation.
	evas_object_smart_callback_call(obj, "slide,end", nullptr);
	EXPECT_EQ(ELM_LABEL_SLIDE_MODE_NONE, elm_label_slide_mode_get(obj));
	early->startSliding(true);
	evas_object_smart_callback_call(obj, "slide,end", nullptr);
	evas_object_smart_callback_call(obj, "slide,end", nullptr);
	EXPECT_EQ(ELM_LABEL_SLIDE_MODE_AUTO, elm_label_slide_mode_get(obj));
	// A repeating slide goes on after any number of ends, so it takes this call to stop it.
	early->stopSliding();
	EXPECT_EQ(ELM_LABEL_SLIDE_MODE_NONE, elm_label_slide_mode_get(obj));
}

/* ---- button ---------------------------------------------------------- */

TEST_F(Widgets, ButtonStyleTextAndCallbacks)
{
	// Overwritten before the button is created. Had the button kept just the pointer, creation
	// would find the new content in place of "naviframe/title_done".
	std::string style = "naviframe/title_done";
	Contents::Button *styled = new Contents::Button(style.c_str(), "Done");
	/* The style is the button's own copy. */
	style.assign("overwritten");
	make(styled);
	EXPECT_STREQ("naviframe/title_done", elm_object_style_get(styled->getEvasObj()));
	EXPECT_STREQ("Done", elm_object_text_get(styled->getEvasObj()));

	char data[] = "clicked";
	// The three functions are for clicked, pressed and unpressed, in that order, and the last
	// argument is the text domain. A null style gives "default".
	Contents::Button *plain = make(new Contents::Button(nullptr, "Go", record, nullptr, nullptr, nullptr), data);
	Evas_Object *b = plain->getEvasObj();
	EXPECT_STREQ("default", elm_object_style_get(b));
	// Null is ignored rather than clearing the text, so "Go" stays.
	plain->setText(nullptr);
	EXPECT_STREQ("Go", elm_object_text_get(b));
	plain->setText("Again");
	EXPECT_STREQ("Again", elm_object_text_get(b));

	/* Only the pressed callback changes; clicked stays, once. */
	char pressed[] = "pressed";
	// A null function leaves the present callback and its data alone: clicked still reports
	// "clicked" from the creation data, while pressed reports its own. Unpressed never had a
	// function, so its signal adds nothing.
	plain->setCallback(nullptr, record, nullptr, pressed);
	evas_object_smart_callback_call(b, "clicked", nullptr);
	evas_object_smart_callback_call(b, "pressed", nullptr);
	evas_object_smart_callback_call(b, "unpressed", nullptr);
	EXPECT_EQ((std::vector<std::string>{"clicked", "pressed"}), g_calls);
	/* A new clicked callback replaces the old one. */
	g_calls.clear();
	// The new data comes with the new function. A single entry, "other x", shows that the old
	// handler is gone and not called alongside.
	char other[] = "x";
	plain->setCallback(recordOther, nullptr, nullptr, other);
	evas_object_smart_callback_call(b, "clicked", nullptr);
	EXPECT_EQ((std::vector<std::string>{"other x"}), g_calls);

	/* Disabling lets a held press go: the theme's release reaches the
	 * unpressed callback. */
	Contents::Button *held = make(new Contents::Button("popup/circle", "Hold", nullptr, record, record), data);
	// The press is sent to the theme as a signal, not as a smart callback, so that the theme
	// itself holds the button down and has something to release.
	edje_object_signal_emit(elm_layout_edje_get(held->getEvasObj()), "mouse,down,1", "event");
	settle();
	// Forgets the call made by the press; what is counted next comes from the disabling alone.
	g_calls.clear();
	held->setDisable(true);
	settle();
	EXPECT_EQ((std::vector<std::string>{"clicked"}), g_calls) << "one unpressed call, with the creation data";
	EXPECT_TRUE(elm_object_disabled_get(held->getEvasObj()));
	g_calls.clear();

	plain->setDisable(true);
	EXPECT_TRUE(elm_object_disabled_get(b));
	plain->setDisable(false);
	EXPECT_FALSE(elm_object_disabled_get(b));

	/* A translatable text of a domain: untranslated, the id shows. */
	Contents::Button *domain = make(new Contents::Button(nullptr, "IDS_TN_CANCEL", nullptr, nullptr, nullptr,
							    "w-tunelox"));
	EXPECT_STREQ("IDS_TN_CANCEL", elm_object_text_get(domain->getEvasObj()));

	/* Calls on a button without its object log and do nothing. */
	Contents::Button *idle = new Contents::Button();
	idle->setDisable(true);
	EXPECT_EQ(nullptr, idle->unsetIcon("icon"));
	EXPECT_TRUE(logs.has("INVALID PARM RETURN NULL"));
	// Never created and never packed into a box, so nothing else would end it.
	idle->destroy();
}

TEST_F(Widgets, ButtonIconsFromTheResourcesAndTheirColours)
{
	Contents::Button *button = make(new Contents::Button(nullptr, "Icon"));
	// A file that cannot be loaded is logged and the part stays empty, with no blank image left in
	// it.
	button->createIcon("edje/missing.edj", "x", "icon", "T0222L3", nullptr, nullptr);
	EXPECT_TRUE(logs.has("elm_image_file_set is fail"));
	EXPECT_EQ(nullptr, elm_object_part_content_get(button->getEvasObj(), "icon"));

	// The first four numbers are the red, green, blue and alpha of the main colour, the rest
	// outline and shadow. The icon must come out in this main colour.
	edje_color_class_set("T0222L3", 10, 200, 30, 255, 0, 0, 0, 0, 0, 0, 0, 0);
	button->createIcon("edje/tunelox.edj", "popup/R6_Accept_Icon.png", "icon", "T0222L3", nullptr, nullptr);
	Evas_Object *icon = elm_object_part_content_get(button->getEvasObj(), "icon");
	ASSERT_NE(nullptr, icon);
	int r, g, b, a;
	evas_object_color_get(icon, &r, &g, &b, &a);
	EXPECT_EQ((std::vector<int>{10, 200, 30, 255}), (std::vector<int>{r, g, b, a}));

	/* The third code applied later recolours the icon. */
	edje_color_class_set("T0222L4", 90, 90, 90, 255, 0, 0, 0, 0, 0, 0, 0, 0);
	button->setThirdColorCode("T0222L4");
	evas_object_color_get(icon, &r, &g, &b, &a);
	EXPECT_EQ(90, r);

	// Changes the image and colour code on the same image object: the icon pointer fetched above
	// is still the one in the part afterwards.
	button->updateIcon("edje/tunelox.edj", "popup/R6_Dismiss_Icon.png", "icon", "T0222L3");
	evas_object_color_get(icon, &r, &g, &b, &a);
	EXPECT_EQ(10, r);

	// Taking the icon out hands it to the caller, so the test deletes it below; the button no
	// longer does.
	EXPECT_EQ(icon, button->unsetIcon("icon"));
	EXPECT_EQ(nullptr, elm_object_part_content_get(button->getEvasObj(), "icon"));
	/* Forgotten: a later colour code no longer reaches it. */
	button->setThirdColorCode("T0222L3");
	evas_object_color_get(icon, &r, &g, &b, &a);
	EXPECT_EQ(10, r);
	evas_object_del(icon);
	// Colour classes belong to the whole process, so they are removed to keep them from later
	// tests.
	edje_color_class_del("T0222L3");
	edje_color_class_del("T0222L4");
}

/* ---- no-content layout ---------------------------------------------- */

TEST_F(Widgets, NoContentShowsItsTextsAndABottomButtonOnlyWithoutText)
{
	// The button appears when both text and subText are null. Row one has a main text alone and
	// gets it; row three also has a null text, but its subText is enough to leave the button out.
	struct Case {
		const char *text, *mainText, *subText;
		bool button;
	} cases[] = {
		{nullptr, "IDS_TN_PODCAST_MAIN_TEXT", nullptr, true},
		{"IDS_MUSIC_BODY_NO_ITEMS", "IDS_TN_PODCAST_MAIN_TEXT", nullptr, false},
		{nullptr, "IDS_TN_PODCAST_MAIN_TEXT", "IDS_TN_PODCAST_SUB_TEXT", false},
		{"IDS_MUSIC_BODY_NO_ITEMS", nullptr, "IDS_TN_PODCAST_SUB_TEXT", false},
	};
	for (const Case &c : cases) {
		// A std::string cannot be built from null, so an absent text is written as "-" in the
		// trace.
		SCOPED_TRACE(std::string(c.text ? c.text : "-") + " / " + (c.subText ? c.subText : "-"));
		Contents::NoContentWidget *w =
			make(new Contents::NoContentWidget(c.text, c.mainText, c.subText, "w-tunelox", "IDS_TN_PODCASTS"));
		Evas_Object *layout = w->getEvasObj();
		ASSERT_NE(nullptr, layout);
		Evas_Object *edje = elm_layout_edje_get(layout);
		EXPECT_TRUE(edje_object_part_exists(edje, "elm.bottom.button"));
		EXPECT_STREQ("IDS_TN_PODCASTS", elm_object_part_text_get(layout, "elm.title.text"));
		// An absent text has to read back as null, since EXPECT_STREQ does not take an empty
		// string for null.
		EXPECT_STREQ(c.text, elm_object_part_text_get(layout, "elm.text"));
		EXPECT_STREQ(c.mainText, elm_object_part_text_get(layout, "elm.main.text"));
		EXPECT_STREQ(c.subText, elm_object_part_text_get(layout, "elm.help.text"));
		Evas_Object *button = elm_object_part_content_get(layout, "elm.bottom.button");
		EXPECT_EQ(c.button, button != nullptr);
		if (button) {
			EXPECT_STREQ("IDS_TN_BROWSE_ON_PHONE", elm_object_text_get(button));
			/* Without a function the click does nothing; with one it
			 * gets the stored value. */
			evas_object_smart_callback_call(button, "clicked", nullptr);
			char value[] = "browse";
			w->setBottomButtonCallback([](void *v) { g_calls.push_back(static_cast<char *>(v)); }, value);
			evas_object_smart_callback_call(button, "clicked", nullptr);
			EXPECT_EQ((std::vector<std::string>{"browse"}), g_calls);
			// Emptied so that a later row with a button would start from nothing.
			g_calls.clear();
		}
		/* The programs took the layout's texts to the centre. */
		settle();
		// The part's state is read after settle(), because the layout's programs need some turns
		// of the loop to take effect.
		const char *state = edje_object_part_state_get(edje, "elm.main.text", nullptr);
		EXPECT_STREQ("center", state);
		w->destroy();
	}
	// Checked once after the loop, so it covers the layouts of all rows.
	EXPECT_EQ(0, logs.count("failed to get layout"));
}

/* ---- select-all row ------------------------------------------------- */

TEST_F(Widgets, SelectAllRowComesFirstAndFlipsItsCheck)
{
	// A list that already holds an ordinary row: the select-all row must come before it although
	// it is added later.
	Evas_Object *list = elm_genlist_add(box());
	evas_object_size_hint_weight_set(list, EVAS_HINT_EXPAND, EVAS_HINT_EXPAND);
	evas_object_size_hint_align_set(list, EVAS_HINT_FILL, EVAS_HINT_FILL);
	elm_box_pack_end(box(), list);
	evas_object_show(list);
	Elm_Genlist_Item_Class *itc = elm_genlist_item_class_new();
	itc->item_style = "default";
	elm_genlist_item_append(list, itc, nullptr, nullptr, ELM_GENLIST_ITEM_NONE, nullptr, nullptr);
	// Gives up the test's hold on the class; the appended item keeps its own reference until it is
	// deleted.
	elm_genlist_item_class_free(itc);

	Contents::SelectAllItem *row = new Contents::SelectAllItem();
	EXPECT_FALSE(row->append(nullptr));
	EXPECT_TRUE(logs.has("pGenlist is NULL."));
	EXPECT_FALSE(row->setCallback(nullptr, nullptr));
	/* Not realised yet: the flag is stored, the missing check logged. */
	logs.clear();
	row->setCheckState(true);
	EXPECT_TRUE(row->getCheckState());
	EXPECT_TRUE(logs.has("INVALID PARAM RETURN"));
	// Put back, so that the row starts unchecked when its check is built.
	row->setCheckState(false);

	ASSERT_TRUE(row->append(list));
	char data[] = "select-all";
	EXPECT_TRUE(row->setCallback(record, data));
	Elm_Object_Item *item = row->getItem();
	EXPECT_EQ(item, elm_genlist_first_item_get(list));
	EXPECT_STREQ("select_all", elm_genlist_item_item_class_get(item)->item_style);
	// Calls the item class's text function directly with the row as its data, the way the list
	// does. The returned string is allocated for the caller, which must free it; a part without a
	// text gives null.
	char *text = elm_genlist_item_item_class_get(item)->func.text_get(row, list, "elm.text.main");
	EXPECT_STREQ("IDS_MUSIC_BODY_SELECT_ALL", text);
	free(text);
	EXPECT_EQ(nullptr, elm_genlist_item_item_class_get(item)->func.text_get(row, list, "elm.text"));

	// The check does not exist until the list has realised the row, and that takes some turns of
	// the loop.
	settle();
	Evas_Object *check = elm_object_item_part_content_get(item, "elm.icon");
	ASSERT_NE(nullptr, check);
	EXPECT_FALSE(elm_check_state_get(check));

	/* Selecting the row flips the check and calls back once. */
	elm_genlist_item_selected_set(item, EINA_TRUE);
	EXPECT_TRUE(row->getCheckState());
	EXPECT_TRUE(elm_check_state_get(check));
	// The row takes its selection back. Without this, selecting it a second time would change
	// nothing and the next flip would not happen.
	EXPECT_FALSE(elm_genlist_item_selected_get(item));
	EXPECT_EQ((std::vector<std::string>{"select-all"}), g_calls);
	elm_genlist_item_selected_set(item, EINA_TRUE);
	EXPECT_FALSE(row->getCheckState());
	// Two selections, two calls; the check's own change below makes the third.
	EXPECT_EQ(2u, g_calls.size());

	/* The check itself changes the flag too. */
	elm_check_state_set(check, EINA_TRUE);
	evas_object_smart_callback_call(check, "changed", nullptr);
	EXPECT_TRUE(row->getCheckState());
	EXPECT_EQ(3u, g_calls.size());
	row->setCheckState(false);
	// With the row realised, setCheckState() reaches the visible check as well as the stored flag.
	EXPECT_FALSE(elm_check_state_get(check));

	/* The item owns the row: deleting it frees the row (the sanitizer
	 * would see a leak otherwise). */
	elm_object_item_del(item);
}

/* ---- entry ----------------------------------------------------------- */

std::string typed(int n)
{
	return std::string(n, 'x');
}

TEST_F(Widgets, EntryKeepsItsOwnLimit)
{
	char reached[] = "maxlength";
	// Two entries with different limits live side by side, which would show a limit shared between
	// them.
	Contents::Entry *first = new Contents::Entry(nullptr, 30, nullptr, nullptr, nullptr, nullptr);
	make(first);
	Contents::Entry *second = new Contents::Entry(nullptr, 50, nullptr, nullptr, nullptr, nullptr);
	make(second);
	// The first function is the one called at the limit; the last argument is the data for all of
	// them.
	second->setCallback(record, nullptr, nullptr, nullptr, nullptr, reached);
	EXPECT_STREQ("default", elm_object_style_get(second->getEvasObj()));
	EXPECT_TRUE(elm_entry_single_line_get(second->getEvasObj()));

	/* Typing goes through the markup filters. */
	elm_entry_entry_insert(second->getEvasObj(), typed(50).c_str());
	// getEntryData() returns an allocated copy, so each result is freed by the caller.
	char *text = second->getEntryData();
	EXPECT_EQ(50u, strlen(text));
	free(text);
	// Filling the entry to exactly 50 characters is not reported; the 51st is dropped and makes
	// the one call.
	EXPECT_TRUE(g_calls.empty());
	elm_entry_entry_insert(second->getEvasObj(), "y");
	text = second->getEntryData();
	EXPECT_EQ(typed(50), text);
	free(text);
	EXPECT_EQ((std::vector<std::string>{"maxlength"}), g_calls);

	/* The entry made first keeps its own 30. */
	elm_entry_entry_insert(first->getEvasObj(), typed(40).c_str());
	text = first->getEntryData();
	// An insertion that is too long is cut, not refused: of the 40 characters the first 30 stay.
	EXPECT_EQ(30u, strlen(text));
	free(text);
}

TEST_F(Widgets, EntryTextsAndCallbacks)
{
	Contents::Entry *entry = new Contents::Entry("default", 20, nullptr, nullptr, nullptr, nullptr);
	// Before creation there is no text to read, so the result is null and there is nothing to
	// free.
	EXPECT_EQ(nullptr, entry->getEntryData());
	EXPECT_TRUE(logs.has("entry is nullptr"));
	// Set before creation, as plain text: the widget escapes it on the way in and getEntryData()
	// undoes that on the way out.
	entry->setEntryStr("a<b & c");
	make(entry);
	Evas_Object *obj = entry->getEvasObj();
	EXPECT_STREQ("a&lt;b &amp; c", elm_object_text_get(obj));
	char *text = entry->getEntryData();
	EXPECT_STREQ("a<b & c", text);
	free(text);
	// The cursor stands at the end, counted in visible characters: "a<b & c" has 7, while its
	// escaped form has 14.
	EXPECT_EQ(7, elm_entry_cursor_pos_get(obj));

	/* The start text acts at creation only. */
	entry->setEntryStr("later");
	EXPECT_EQ("later", entry->getEntryStr());
	text = entry->getEntryData();
	EXPECT_STREQ("a<b & c", text);
	free(text);
	// Replaces the shown text of a live entry, with the same escaping and unescaping.
	entry->setEntryData("x<y");
	text = entry->getEntryData();
	EXPECT_STREQ("x<y", text);
	free(text);

	/* Twice set: one handler per signal. */
	char data[] = "changed";
	char clicked[] = "clicked";
	entry->setCallback(nullptr, nullptr, record, nullptr, record, data);
	// Here a null function removes the earlier one, unlike in Button: the clicked handler from the
	// first call is gone. If it had stayed, its signal would have added a second "changed", the
	// data being the same.
	entry->setCallback(nullptr, nullptr, record, nullptr, nullptr, data);
	evas_object_smart_callback_call(obj, "changed", nullptr);
	evas_object_smart_callback_call(obj, "clicked", nullptr);
	EXPECT_EQ((std::vector<std::string>{"changed"}), g_calls);
	g_calls.clear();
	entry->setCallback(nullptr, nullptr, nullptr, nullptr, record, clicked);
	// Takes off the clicked handler just set, so neither signal records anything.
	entry->delCallback();
	evas_object_smart_callback_call(obj, "changed", nullptr);
	evas_object_smart_callback_call(obj, "clicked", nullptr);
	EXPECT_TRUE(g_calls.empty());

	entry->setPasswordMode(true);
	EXPECT_TRUE(elm_entry_password_get(obj));
	EXPECT_TRUE(logs.has("password_set [1]"));
	/* A password entry's text stays out of the log. */
	entry->setEntryData("hunter2");
	// The text is read back too, so that the check below covers both setting and getting.
	free(entry->getEntryData());
	EXPECT_FALSE(logs.has("hunter2"));
}

/* ---- confirm pop-up ------------------------------------------------- */

struct PopupJournal {
	// Kept by the test, not by the pop-up, so it can still be read after the pop-up is gone. It
	// must outlive the pop-up, whose handlers hold a pointer to it.
	std::vector<std::string> calls;
};

// Builds a pop-up with recording handlers for the right button and for its end, but does not show
// it. The left button is left without a handler, so a test can add one or check the plain close.
ConfirmPopup *confirm(PopupJournal *j, const char *title, const char *text)
{
	ConfirmPopup *p = new ConfirmPopup();
	// The first icon is for the left button, the second for the right; both are groups in the
	// theme file named last, a path relative to the res folder.
	p->setContents(title, text, "w-tunelox", "popup/R6_Dismiss_Icon.png", "popup/R6_Accept_Icon.png",
		       "edje/tunelox.edj");
	p->setRightButtonCb([j](void *v) { j->calls.push_back(std::string("right ") + static_cast<char *>(v)); },
			    (void *)"r");
	p->setDestroyCb([j](void *v) { j->calls.push_back(std::string("destroy ") + static_cast<char *>(v)); },
			(void *)"d");
	return p;
}

// Gives the buttons from left to right. A part without a button is skipped and not held open with
// a null, so index 0 is the left one as long as both exist.
std::vector<Evas_Object *> popupButtons(Evas_Object *popup)
{
	std::vector<Evas_Object *> out;
	for (const char *part : {"button1", "button2"})
		if (Evas_Object *b = elm_object_part_content_get(popup, part))
			out.push_back(b);
	return out;
}

TEST_F(Widgets, ConfirmPopupMarkupAndButtons)
{
	PopupJournal j;
	ConfirmPopup *p = confirm(&j, "IDS_X", "IDS_Y");
	// Shows whether the pop-up still exists without using p, which is no longer valid once it has
	// closed itself.
	std::weak_ptr<WViewController> alive = p->getWeakPtr();
	// Attaching creates the pop-up, so its object is fetched after this call.
	shown.host->attachPopup(p);
	Evas_Object *popup = p->getEvasObj();
	ASSERT_NE(nullptr, popup);
	EXPECT_STREQ("circle", elm_object_style_get(popup));
	Evas_Object *content = elm_object_content_get(popup);
	ASSERT_NE(nullptr, content);
	// The title is set in bold and the text in regular, with the same size and colour. Both go
	// through the label's kind of markup: align, font, size, colour.
	EXPECT_STREQ("<align=center><font=Montserrat:style=Bold><font_size=28><color=#FFFFFFFF>IDS_X</color></font_size>"
		     "</font></align>",
		     elm_object_part_text_get(content, "elm.text.title"));
	EXPECT_STREQ("<align=center><font=Montserrat:style=Regular><font_size=28><color=#FFFFFFFF>IDS_Y</color>"
		     "</font_size></font></align>",
		     elm_object_part_text_get(content, "elm.text"));

	std::vector<Evas_Object *> buttons = popupButtons(popup);
	// ASSERT stops the test here if a button is missing, since the lines below index both.
	ASSERT_EQ(2u, buttons.size());
	EXPECT_STREQ("popup/circle/left", elm_object_style_get(buttons[0]));
	EXPECT_STREQ("popup/circle/right", elm_object_style_get(buttons[1]));
	for (Evas_Object *b : buttons) {
		Evas_Object *icon = elm_object_part_content_get(b, "elm.swallow.content");
		ASSERT_NE(nullptr, icon);
		EXPECT_STREQ("elm_image", evas_object_type_get(icon));
	}
	/* It holds the bezel while it is up. */
	EXPECT_EQ(popup, eext_rotary_object_event_activated_get());

	/* The right button: its handler once, then the pop-up goes, and the
	 * destroy handler last. */
	evas_object_smart_callback_call(buttons[1], "clicked", nullptr);
	// Already gone when the click returns, with no turn of the loop in between. p, popup and the
	// buttons must not be used from here on.
	EXPECT_TRUE(alive.expired());
	EXPECT_EQ((std::vector<std::string>{"right r", "destroy d"}), j.calls);
	// Closing gives the bezel back to the object that SetUp registered.
	EXPECT_EQ(shown.window->getBaseLayoutEvasObj(), eext_rotary_object_event_activated_get());
}

TEST_F(Widgets, ConfirmPopupLeftButtonOnlyCloses)
{
	PopupJournal j;
	ConfirmPopup *p = confirm(&j, nullptr, "IDS_Y");
	std::weak_ptr<WViewController> alive = p->getWeakPtr();
	shown.host->attachPopup(p);
	Evas_Object *content = elm_object_content_get(p->getEvasObj());
	const char *title = elm_object_part_text_get(content, "elm.text.title");
	// A missing title may read back as null or as an empty string, and either will do.
	EXPECT_STREQ("", title ? title : "");
	evas_object_smart_callback_call(popupButtons(p->getEvasObj())[0], "clicked", nullptr);
	EXPECT_TRUE(alive.expired());
	// The right handler is not called, although confirm() set one, and the destroy handler runs
	// without a left handler being there.
	EXPECT_EQ((std::vector<std::string>{"destroy d"}), j.calls);

	/* With a left handler it runs before the pop-up goes. */
	j.calls.clear();
	p = confirm(&j, "IDS_X", nullptr);
	// Set before attaching, like the handlers in confirm(). The journal then has "left" ahead of
	// the destroy handler's entry.
	p->setLeftButtonCb([&j](void *) { j.calls.push_back("left"); }, nullptr);
	shown.host->attachPopup(p);
	evas_object_smart_callback_call(popupButtons(p->getEvasObj())[0], "clicked", nullptr);
	EXPECT_EQ((std::vector<std::string>{"left", "destroy d"}), j.calls);
}

TEST_F(Widgets, RotaryFlagLetsTheBezelScrollAPopup)
{
	/* A pop-up stand-in: a box holding a scroller over a tall content. */
	Evas_Object *popup = elm_box_add(box());
	Evas_Object *scroller = elm_scroller_add(popup);
	Evas_Object *tall = evas_object_rectangle_add(evas_object_evas_get(popup));
	// At 2000 high, the content is far taller than the area showing it, so there is a distance to
	// scroll.
	evas_object_size_hint_min_set(tall, 300, 2000);
	elm_object_content_set(scroller, tall);
	evas_object_size_hint_weight_set(scroller, EVAS_HINT_EXPAND, EVAS_HINT_EXPAND);
	evas_object_size_hint_align_set(scroller, EVAS_HINT_FILL, EVAS_HINT_FILL);
	elm_box_pack_end(popup, scroller);
	evas_object_show(scroller);
	evas_object_size_hint_weight_set(popup, EVAS_HINT_EXPAND, EVAS_HINT_EXPAND);
	evas_object_size_hint_align_set(popup, EVAS_HINT_FILL, EVAS_HINT_FILL);
	elm_box_pack_end(box(), popup);
	evas_object_show(popup);
	// The scroller needs its real size before turning the bezel can move it.
	settle();

	// A null pop-up is answered with an error code.
	EXPECT_EQ(UXT_THEME_ERROR_INVALID_PARAMETER, uxt_popup_set_rotary_event_enabled(nullptr, EINA_TRUE));
	ASSERT_EQ(UXT_THEME_ERROR_NONE, uxt_popup_set_rotary_event_enabled(popup, EINA_TRUE));
	// The flag lets the pop-up handle the bezel; this call makes it the object that the events go
	// to. Both are needed before dispatching.
	eext_rotary_object_event_activated_set(popup, EINA_TRUE);
	Evas_Object *receiver = nullptr;
	/* Turned: handled by the pop-up, its scroller moves down and back. */
	EXPECT_TRUE(_eext_rotary_dispatch(EEXT_ROTARY_DIRECTION_CLOCKWISE, 0, &receiver));
	EXPECT_EQ(popup, receiver);
	// The scroller may move over several frames, so its position is read after the movement has
	// had time to end.
	tntest::run_for(1500);
	Evas_Coord y = 0;
	elm_scroller_region_get(scroller, nullptr, &y, nullptr, nullptr);
	EXPECT_GT(y, 0);
	EXPECT_TRUE(_eext_rotary_dispatch(EEXT_ROTARY_DIRECTION_COUNTER_CLOCKWISE, 0, &receiver));
	tntest::run_for(1500);
	Evas_Coord back = -1;
	elm_scroller_region_get(scroller, nullptr, &back, nullptr, nullptr);
	// Checks the direction alone: one step back has to end higher than y, but need not reach the
	// top.
	EXPECT_LT(back, y);

	/* Turned off: the events find no handler there. */
	uxt_popup_set_rotary_event_enabled(popup, EINA_FALSE);
	// The pop-up has not been deactivated, so the false result comes from the flag that was turned
	// off.
	EXPECT_FALSE(_eext_rotary_dispatch(EEXT_ROTARY_DIRECTION_CLOCKWISE, 0, &receiver));
}

} // namespace

