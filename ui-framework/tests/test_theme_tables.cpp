// Colour and font tables: files parsed, rules turned into process-wide edje
// colour and text classes, colour codes put on widgets.
#include "log_capture.h"
#include "test_root.h"
#include "ui_extension_public.h"

#include <Edje.h>
#include <Elementary.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The tests feed XML tables to the loaders, apply the resulting rules, and read the outcome back
// from edje and Evas instead of from the table. The order is load, set, look up, delete; the table
// belongs to the test until it deletes it. Bad input is judged by return codes, null tables and
// the captured log. SetUp starts Elementary first, because the class lookups and widgets depend on
// it.
class ThemeTables : public ::testing::Test {
protected:
	void SetUp() override { elm_init(0, nullptr); }
	void TearDown() override { elm_shutdown(); }

	std::string writeFile(const std::string &name, const std::string &text)
	{
		std::string path = std::string(::testing::TempDir()) + "/" + name;
		// The temporary stream is closed at the end of this statement, so the text is on disk
		// before the path is returned. An existing file of that name is overwritten.
		std::ofstream(path) << text;
		return path;
	}

	struct Color {
		int r, g, b, a, r2, g2, b2, a2, r3, g3, b3, a3;
	};
	// Returns the library's code, 0 on success. The second and third groups are edje's outline and
	// shadow colours; after a failure the fields of c are not to be read.
	static int color(const char *code, Color *c)
	{
		return uxt_theme_get_color(code, &c->r, &c->g, &c->b, &c->a, &c->r2, &c->g2, &c->b2, &c->a2, &c->r3,
					   &c->g3, &c->b3, &c->a3);
	}

	// Both members are built before SetUp and destroyed after TearDown, so they span the start and
	// stop of Elementary.
	tntest::TestRoot root;
	LogCapture log;
};

// The rules under test sit in the Dark theme of the first table. C4, C12 and C13 are placed in a
// Light theme, an unknown theme and a second table, to show which rules are left out.
const char kColorTable[] =
	"<ChangeableColorTables><ChangeableColorTable>"
	"<Theme style=\"Dark\">"
	"<ChangeableColorInfo id=\"C1\" inputColor=\"W\" value=\"-20\"/>"
	"<ChangeableColorInfo id=\"C2\" inputColor=\"W\" hue=\"370\" maxHue=\"300\" saturation=\"100\"/>"
	"<ChangeableColorInfo id=\"C3\" alpha=\"50\"/>"
	"<ChangeableColorInfo id=\"C5\" inputColor=\"W\" hue=\"370\" saturation=\"100\"/>"
	"<ChangeableColorInfo id=\"C6\" inputColor=\"W\" value=\"50\" fixedValue=\"true\"/>"
	"<ChangeableColorInfo id=\"C7\" inputColor=\"W\" alpha=\"150\"/>"
	"<ChangeableColorInfo id=\"C8\" inputColor=\"W\" alpha=\"-10\"/>"
	"<ChangeableColorInfo id=\"C9\" inputColor=\"1\" value=\"80\"/>"
	"<ChangeableColorInfo id=\"C10\" inputColor=\"5\" value=\"80\"/>"
	"<ChangeableColorInfo id=\"C11\" inputColor=\"w\" value=\"-120\" minValue=\"30\"/>"
	"</Theme>"
	"<Theme style=\"Light\"><ChangeableColorInfo id=\"C4\" inputColor=\"W\"/></Theme>"
	"<Theme style=\"Other\"><ChangeableColorInfo id=\"C12\" inputColor=\"W\"/></Theme>"
	"</ChangeableColorTable>"
	"<ChangeableColorTable><Theme style=\"Dark\"><ChangeableColorInfo id=\"C13\" inputColor=\"W\"/></Theme>"
	"</ChangeableColorTable></ChangeableColorTables>";

TEST_F(ThemeTables, ColourRulesBecomeProcessWideColourClasses)
{
	uxt_theme_color_table *table = uxt_theme_load_color_table(writeFile("colors.xml", kColorTable).c_str());
	ASSERT_NE(table, nullptr);
	ASSERT_EQ(uxt_theme_set_color_table(table), 0);

	// Offsets act on hue, saturation and value, with the last two in percent. White has value 100,
	// so C1 gives 100 - 20 = 80, and 80 % of 255 is 204; black starts at 0, so C9 reaches the same
	// 204 by adding 80. C11 falls below its minimum and is raised to 30: 30 % of 255 is 76.5, cut
	// to 76. C2 is limited to 300 before any wrap and gives magenta, while C5, without a limit,
	// wraps from 370 to 10.
	struct Case {
		const char *code;
		int r, g, b, a; // -1: checked in the row's note
		const char *note;
	} cases[] = {
		{"C1", 204, 204, 204, 255, "W with value -20: grey 80 %"},
		{"C2", 255, 0, 255, 255, "hue 370 limited to 300 before the wrap"},
		{"C3", 0, 0, 0, 127, "no input colour: black; alpha 50 % -> 127"},
		{"C5", 255, -1, 0, 255, "hue 370 wraps to 10 (green ~42)"},
		{"C6", -1, -1, -1, 255, "fixed value 50 over white: grey 50 %"},
		{"C7", 255, 255, 255, 255, "alpha 150 clamps to 255"},
		{"C8", 255, 255, 255, 0, "alpha -10 clamps to 0"},
		{"C9", 204, 204, 204, 255, "input colour 1: the first input, black"},
		{"C10", 204, 204, 204, 255, "input colour 5 is missing: black"},
		{"C11", 76, 76, 76, 255, "value below the minimum is raised to it"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::string(c.code) + ": " + c.note);
		Color got;
		ASSERT_EQ(color(c.code, &got), 0);
		if (c.r >= 0) {
			EXPECT_EQ(got.r, c.r);
		}
		if (c.g >= 0) {
			EXPECT_EQ(got.g, c.g);
		}
		if (c.b >= 0) {
			EXPECT_EQ(got.b, c.b);
		}
		EXPECT_EQ(got.a, c.a);
		// The rules set only the main colour; the outline and shadow come out as opaque white,
		// eight values of 255.
		EXPECT_EQ((std::vector<int>{got.r2, got.g2, got.b2, got.a2, got.r3, got.g3, got.b3, got.a3}),
			  std::vector<int>(8, 255));
	}
	// These two land on a half, so they are compared with a tolerance: hue 10 gives 255 * 10 / 60
	// = 42.5 for green, and 50 % of 255 is 127.5. C6 also shows that a fixed value replaces the
	// input's: added to white's 100 it would have stayed white.
	Color c5, c6;
	color("C5", &c5);
	EXPECT_NEAR(c5.g, 42, 1);
	color("C6", &c6);
	EXPECT_NEAR(c6.r, 127, 1);
	EXPECT_EQ(c6.r, c6.g);
	EXPECT_EQ(c6.g, c6.b);

	// The light list, a theme that names neither, and later tables stay out.
	for (const char *unset : {"C4", "C12", "C13"}) {
		Color got;
		EXPECT_EQ(color(unset, &got), UXT_THEME_ERROR_FAILED) << unset;
	}
	EXPECT_EQ(uxt_theme_delete_color_table(table), 0);
}

TEST_F(ThemeTables, ColourTableErrors)
{
	EXPECT_EQ(uxt_theme_set_color_table(nullptr), UXT_THEME_ERROR_FAILED);
	EXPECT_TRUE(log.has("failed to get color table item"));

	uxt_theme_color_table *noDark = uxt_theme_load_color_table(
		writeFile("nodark.xml", "<ChangeableColorTables><ChangeableColorTable><Theme style=\"Light\">"
					"<ChangeableColorInfo id=\"L1\" inputColor=\"W\"/></Theme>"
					"</ChangeableColorTable></ChangeableColorTables>")
			.c_str());
	// A table without a Dark theme still loads; it is setting it that fails, because the colours
	// are taken from that theme.
	ASSERT_NE(noDark, nullptr);
	EXPECT_EQ(uxt_theme_set_color_table(noDark), UXT_THEME_ERROR_FAILED);
	EXPECT_TRUE(log.has("failed to get color table data"));
	uxt_theme_delete_color_table(noDark);

	Color c;
	// A null code is an invalid parameter, whereas a code that was never defined, below, is a
	// plain failure.
	EXPECT_EQ(uxt_theme_get_color(nullptr, &c.r, &c.g, &c.b, &c.a, &c.r2, &c.g2, &c.b2, &c.a2, &c.r3, &c.g3,
				      &c.b3, &c.a3),
		  UXT_THEME_ERROR_INVALID_PARAMETER);
	EXPECT_EQ(color("never_set_class", &c), UXT_THEME_ERROR_FAILED);

	// A Theme outside any table stops the read; what came before is kept.
	uxt_theme_color_table *partial = uxt_theme_load_color_table(
		writeFile("partial.xml", "<ChangeableColorTables><ChangeableColorTable><Theme style=\"Dark\">"
					 "<ChangeableColorInfo id=\"P1\" inputColor=\"W\"/></Theme>"
					 "</ChangeableColorTable><Theme style=\"Dark\"/></ChangeableColorTables>")
			.c_str());
	// The stray Theme comes after the first table has closed, so P1 is already stored. The load
	// logs the fault but still returns the table, which can be set as usual.
	ASSERT_NE(partial, nullptr);
	EXPECT_TRUE(log.has("failed to get current theme item."));
	EXPECT_EQ(uxt_theme_set_color_table(partial), 0);
	EXPECT_EQ(color("P1", &c), 0);
	uxt_theme_delete_color_table(partial);
}

// Where a read is in its file belongs to that read: one that broke off
// inside a theme (its table deleted since) leaves nothing for the next
// read, whose rule outside any theme goes nowhere.
TEST_F(ThemeTables, EachReadStartsOutsideAnyTable)
{
	// The text ends with the Theme still open. Deleting the table then frees the very theme the
	// read had stopped in, so a position kept between reads would point at freed memory.
	uxt_theme_color_table *broken = uxt_theme_load_color_table(
		writeFile("broken.xml", "<ChangeableColorTables><ChangeableColorTable><Theme style=\"Dark\">"
					"<ChangeableColorInfo id=\"B1\" inputColor=\"W\"/>")
			.c_str());
	ASSERT_NE(broken, nullptr);
	uxt_theme_delete_color_table(broken);
	uxt_theme_color_table *next = uxt_theme_load_color_table(
		writeFile("next.xml", "<ChangeableColorTables><ChangeableColorInfo id=\"N0\" inputColor=\"W\"/>"
				      "<ChangeableColorTable><Theme style=\"Dark\">"
				      "<ChangeableColorInfo id=\"N1\" inputColor=\"W\"/></Theme>"
				      "</ChangeableColorTable></ChangeableColorTables>")
			.c_str());
	ASSERT_NE(next, nullptr);
	ASSERT_EQ(uxt_theme_set_color_table(next), 0);
	Color c;
	EXPECT_EQ(color("N1", &c), 0);
	EXPECT_EQ(color("N0", &c), UXT_THEME_ERROR_FAILED) << "a rule outside any theme";
	// The handle is itself an Eina list. Its one entry matches the one ChangeableColorTable
	// element, so the stray N0 did not create an entry of its own.
	EXPECT_EQ(eina_list_count(next), 1u);
	uxt_theme_delete_color_table(next);
}

TEST_F(ThemeTables, BadFilesAreLoggedAndNothingIsApplied)
{
	// In none of these is a rule complete before the fault, which is why the loaders return null
	// here and not a partial table. In the last row the unquoted size spoils the first and only
	// rule.
	struct Case {
		const char *name;
		const char *text; // null: the file does not exist
	} cases[] = {
		{"missing.xml", nullptr},
		{"empty.xml", ""},
		{"garbage.xml", "\x01\x02 not xml <<<"},
		{"font-attr.xml", "<FontInfos><FontInfo id=\"BAD1\" size=30/></FontInfos>"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		// Cleared for each row, because the count below has to cover this row's two loads alone.
		log.clear();
		std::string path = c.text ? writeFile(c.name, c.text) : std::string(::testing::TempDir()) + "/" + c.name;
		EXPECT_EQ(uxt_theme_load_color_table(path.c_str()), nullptr);
		EXPECT_EQ(uxt_theme_add_font_table(path.c_str()), nullptr);
		// One line from each loader: a failed load is reported once, not once per layer.
		EXPECT_EQ(log.count("TUNELOX_UXT"), 2);
	}
	// BAD1 went through both loaders, so it is looked up both as a colour class and as a text
	// class.
	Color got;
	EXPECT_EQ(color("BAD1", &got), UXT_THEME_ERROR_FAILED);
	const char *font = nullptr;
	Evas_Font_Size size = 0;
	EXPECT_FALSE(edje_text_class_get("BAD1", &font, &size));
	EXPECT_EQ(uxt_theme_load_color_table(nullptr), nullptr);
	EXPECT_EQ(uxt_theme_add_font_table(nullptr), nullptr);
	EXPECT_TRUE(log.has("file path is NULL."));
}

// A file that breaks off or goes wrong part-way is logged, and the rules
// read before the fault are used.
TEST_F(ThemeTables, PartlyReadTablesAreUsed)
{
	// The rows break in different ways: the text ends with elements open, a closing tag does not
	// match, or an attribute value lacks its quotes. Each row has its own id, so a class left over
	// from an earlier row cannot satisfy the lookup.
	struct Case {
		const char *name, *colors, *fonts;
		const char *id; // the rule read before the fault
	} cases[] = {
		{"unclosed", "<ChangeableColorTables><ChangeableColorTable><Theme style=\"Dark\">"
			     "<ChangeableColorInfo id=\"PART1\" inputColor=\"W\"/></Theme>",
		 "<FontInfos><FontInfo id=\"PART1\" size=\"31\"/>", "PART1"},
		{"mismatched", "<ChangeableColorTables><ChangeableColorTable><Theme style=\"Dark\">"
			       "<ChangeableColorInfo id=\"PART2\" inputColor=\"W\"/></ChangeableColorTable>",
		 "<FontInfos><FontInfo id=\"PART2\" size=\"31\"/></Other></FontInfos>", "PART2"},
		{"bad-attribute", "<ChangeableColorTables><ChangeableColorTable><Theme style=\"Dark\">"
				  "<ChangeableColorInfo id=\"PART3\" inputColor=\"W\"/>"
				  "<ChangeableColorInfo id=\"LOST3\" value=-20/></Theme>",
		 "<FontInfos><FontInfo id=\"PART3\" size=\"31\"/><FontInfo id=\"LOST3\" size=30/></FontInfos>",
		 "PART3"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		log.clear();
		uxt_theme_color_table *colors = uxt_theme_load_color_table(writeFile("c.xml", c.colors).c_str());
		uxt_theme_font_table *fonts = uxt_theme_add_font_table(writeFile("f.xml", c.fonts).c_str());
		// Each loader reports its fault once, yet both return a table below.
		EXPECT_EQ(log.count("failed to parse table file"), 2);
		ASSERT_NE(colors, nullptr);
		ASSERT_NE(fonts, nullptr);
		EXPECT_EQ(uxt_theme_set_color_table(colors), 0);
		EXPECT_EQ(uxt_theme_set_font_table(fonts), 0);
		Color got;
		ASSERT_EQ(color(c.id, &got), 0);
		// An input of W with no adjustments stays opaque white, which tells a rule that was really
		// applied from a black default.
		EXPECT_EQ((std::vector<int>{got.r, got.g, got.b, got.a}), (std::vector<int>{255, 255, 255, 255}));
		const char *font = nullptr;
		Evas_Font_Size size = 0;
		ASSERT_TRUE(edje_text_class_get(c.id, &font, &size));
		EXPECT_EQ(size, 31);
		// LOST3 follows the good rule in the last row and holds the fault itself, so it must not
		// be defined. Only in that row does this check have something to catch.
		EXPECT_EQ(color("LOST3", &got), UXT_THEME_ERROR_FAILED);
		uxt_theme_delete_color_table(colors);
		uxt_theme_delete_font_table(fonts);
	}
}

TEST_F(ThemeTables, FontRulesBecomeTextClasses)
{
	// T8 is nested in an unknown element and is still expected to be read. The rule without an id
	// has no class to define, and it must not make the load or the set fail.
	uxt_theme_font_table *table = uxt_theme_add_font_table(
		writeFile("fonts.xml",
			  "<FontInfos>"
			  "<FontInfo id=\"T1\" typeface=\"Condensed\" style=\"B\" size=\"30\"/>"
			  "<FontInfo id=\"T2\" typeface=\"Condensed\" style=\"B\" size=\"30\" giant=\"true\"/>"
			  "<FontInfo id=\"T3\" typeface=\"Foo Sans\" size=\"24\"/>"
			  "<FontInfo id=\"T4\" style=\"L\" size=\"22\"/>"
			  "<FontInfo id=\"T5\" typeface=\"Norvale Condensed\" style=\"ExB\" size=\"26\"/>"
			  "<FontInfo id=\"T6\" style=\"T\" size=\"18\"/>"
			  "<FontInfo id=\"T7\" style=\"M\" size=\"33\" giant=\"true\"/>"
			  "<Other><FontInfo id=\"T8\" style=\"X\" size=\"10\"/></Other>"
			  "<FontInfo typeface=\"NoId\" size=\"10\"/>"
			  "</FontInfos>")
			.c_str());
	ASSERT_NE(table, nullptr);
	ASSERT_EQ(uxt_theme_set_font_table(table), 0);

	// A rule without a typeface (T4) gets the condensed family with a plain style name, while
	// "Condensed" or the full family name (T1, T5) spells out width and weight. A missing or
	// unknown style (T3, T8) becomes Regular, and M (T7) becomes Bold. The giant rows T2 and T7
	// ask for 30 and 33 but both end at -6, so there the result does not follow the size in the
	// rule.
	struct Case {
		const char *id, *font;
		int size;
	} cases[] = {
		{"T1", "Norvale Condensed:style=normal:width=condensed:weight=Bold", 30},
		{"T2", "Norvale Condensed:style=normal:width=condensed:weight=Bold", -6},
		{"T3", "Foo Sans:style=Regular", 24},
		{"T4", "Norvale Condensed:style=Light", 22},
		{"T5", "Norvale Condensed:style=normal:width=condensed:weight=ExtraBold", 26},
		{"T6", "Norvale Condensed:style=Thin", 18},
		{"T7", "Norvale Condensed:style=Bold", -6},
		{"T8", "Norvale Condensed:style=Regular", 10},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.id);
		const char *font = nullptr;
		Evas_Font_Size size = 0;
		ASSERT_TRUE(edje_text_class_get(c.id, &font, &size));
		EXPECT_STREQ(font, c.font);
		EXPECT_EQ(size, c.size);
	}

	// Over a family that is not the condensed one, "Condensed" keeps it plain.
	const uxt_theme_config_font other = {"Foo Serif", 20};
	// Applying the same table again with another config font redefines its classes: T1 moves to
	// the new family and loses the width and weight parts, keeping only style=Bold.
	uxt_theme_set_font_overlays(table, &other, EINA_FALSE, nullptr);
	const char *font = nullptr;
	Evas_Font_Size size = 0;
	ASSERT_TRUE(edje_text_class_get("T1", &font, &size));
	EXPECT_STREQ(font, "Foo Serif:style=Bold");

	// Without a config font the call has no family to build from; it logs this and returns.
	uxt_theme_set_font_overlays(table, nullptr, EINA_FALSE, nullptr);
	EXPECT_TRUE(log.has("failed to get config font."));
	EXPECT_EQ(uxt_theme_set_font_table(nullptr), UXT_THEME_ERROR_INVALID_PARAMETER);
	EXPECT_EQ(uxt_theme_delete_font_table(nullptr), UXT_THEME_ERROR_INVALID_PARAMETER);
	EXPECT_EQ(uxt_theme_delete_font_table(table), 0);
}

TEST_F(ThemeTables, ShippedTablesDefineTheFrameworkColourCodes)
{
	uxt_theme_color_table *colors = uxt_theme_load_color_table(UIF_THEME_TABLES_DIR "/TnChangeableColorInfo.xml");
	uxt_theme_font_table *fonts = uxt_theme_add_font_table(UIF_THEME_TABLES_DIR "/TnChangeableFontInfo.xml");
	ASSERT_NE(colors, nullptr);
	ASSERT_NE(fonts, nullptr);
	EXPECT_EQ(uxt_theme_set_color_table(colors), 0);
	EXPECT_EQ(uxt_theme_set_font_table(fonts), 0);
	// Only the presence of these codes is checked, not their colours, so the shipped values can
	// change without breaking this test.
	for (const char *code : {"ATO001", "AO019", "B012L4", "B065L6", "T0222L1", "T0222L2", "T0222L3", "T0222L4",
				 "B0511D"}) {
		Color c;
		EXPECT_EQ(color(code, &c), 0) << code;
	}
	// Each table is recorded once as applied, however often it is set,
	// until it is deleted.
	EXPECT_EQ(uxt_theme_set_color_table(colors), 0);
	EXPECT_EQ(uxt_theme_set_font_table(fonts), 0);
	EXPECT_EQ(eina_list_count(uxt_theme_get_applied_color_tables()), 1u);
	// The list holds the table pointer itself, not a copy, so a deleted table has to leave the
	// list as well.
	EXPECT_EQ(eina_list_data_get(uxt_theme_get_applied_color_tables()), colors);
	EXPECT_EQ(eina_list_count(uxt_theme_get_applied_font_tables()), 1u);
	uxt_theme_delete_color_table(colors);
	uxt_theme_delete_font_table(fonts);
	// An empty Eina list is a null pointer, so this means no entries are left.
	EXPECT_EQ(uxt_theme_get_applied_color_tables(), nullptr);
	EXPECT_EQ(uxt_theme_get_applied_font_tables(), nullptr);
}

TEST_F(ThemeTables, ColourCodesOnWidgets)
{
	// The class is defined directly in edje, so this test needs no table. The twelve values are
	// distinct, which makes a swapped argument visible.
	edje_color_class_set("UXT_TEST_CODE", 10, 20, 30, 128, 1, 2, 3, 4, 5, 6, 7, 8);
	Evas_Object *win = elm_win_add(nullptr, "uxt", ELM_WIN_BASIC);
	Evas_Object *image = elm_image_add(win);
	Evas_Object *layout = elm_layout_add(win);
	Evas_Object *rect = evas_object_rectangle_add(evas_object_evas_get(win));

	// An image has no edje object to hold a colour class, so it is refused with the same code as a
	// null object.
	EXPECT_EQ(uxt_theme_object_replace_color(image, "CLS", "UXT_TEST_CODE"), UXT_THEME_ERROR_INVALID_PARAMETER);
	EXPECT_TRUE(log.has("failed to get layout from object"));
	EXPECT_EQ(uxt_theme_object_replace_color(nullptr, "CLS", "UXT_TEST_CODE"), UXT_THEME_ERROR_INVALID_PARAMETER);

	// A layout's edje object takes the code's colour under the class name.
	ASSERT_EQ(uxt_theme_object_replace_color(layout, "CLS", "UXT_TEST_CODE"), 0);
	int r, g, b, a, r2, g2, b2, a2, r3, g3, b3, a3;
	ASSERT_TRUE(edje_object_color_class_get(elm_layout_edje_get(layout), "CLS", &r, &g, &b, &a, &r2, &g2, &b2,
						&a2, &r3, &g3, &b3, &a3));
	// The first value of the outline and the last of the shadow stand for the two extra colours.
	EXPECT_EQ((std::vector<int>{r, g, b, a, r2, a3}), (std::vector<int>{10, 20, 30, 128, 1, 8}));
	EXPECT_EQ(uxt_theme_object_replace_color(layout, "CLS", "no_such_code"), UXT_THEME_ERROR_FAILED);

	// A plain object is not a layout: the colour can't be read through it.
	EXPECT_EQ(uxt_theme_object_set_color(rect, "UXT_TEST_CODE"), UXT_THEME_ERROR_FAILED);
	EXPECT_EQ(uxt_theme_object_set_color(nullptr, "UXT_TEST_CODE"), UXT_THEME_ERROR_INVALID_PARAMETER);
	// A layout is coloured with the code, premultiplied.
	ASSERT_EQ(uxt_theme_object_set_color(layout, "UXT_TEST_CODE"), 0);
	evas_object_color_get(layout, &r, &g, &b, &a);
	// Each channel is scaled by alpha / 255, as Evas expects: 10 * 128 / 255 is 5, 20 gives 10 and
	// 30 gives 15.
	EXPECT_EQ((std::vector<int>{r, g, b, a}), (std::vector<int>{5, 10, 15, 128}));

	EXPECT_EQ(uxt_theme_object_set_color_class(layout, "CLS", "X"), 0);
	EXPECT_EQ(uxt_genlist_set_extension_enabled(layout, EINA_TRUE), 0);

	// Every successful colouring is recorded (the failed ones are not)
	// until its object goes.
	EXPECT_EQ(eina_list_count(uxt_theme_get_colored_objects()), 2u);
	Evas_Object *second = elm_layout_add(win);
	ASSERT_EQ(uxt_theme_object_set_color(second, "UXT_TEST_CODE"), 0);
	EXPECT_EQ(eina_list_count(uxt_theme_get_colored_objects()), 3u);
	evas_object_del(second);
	// Deleting the object is enough to drop its entry; no separate call is made, and the layout's
	// entries stay.
	EXPECT_EQ(eina_list_count(uxt_theme_get_colored_objects()), 2u);
	// Deleting the window takes its child layout along, and with it the remaining entries.
	evas_object_del(win);
	EXPECT_EQ(uxt_theme_get_colored_objects(), nullptr);
}

} // namespace
