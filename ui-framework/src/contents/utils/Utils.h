/* Contents::Utils: the framework's static utilities. Translation, resource
 * paths and small widget factories, the stored main window, launches of
 * platform applications, the preference-backed small settings, file, path
 * and storage helpers, size and time texts, message-port sends.
 *
 * "Fresh" texts are allocated with malloc and freed by the caller; texts
 * of getString belong to the catalogue. Main loop only; launch reply
 * handlers run on the main loop. */
#ifndef CONTENTS_UTILS_H
#define CONTENTS_UTILS_H

#include <Elementary.h>
#include <app_control.h>
#include <bundle.h>
#include <gio/gio.h>
#include <message_port.h>
#include <ui_extension_public.h>

#include <cstdint>
#include <string>

namespace app_assist {
class WApp;
class WWindowController;
} // namespace app_assist

namespace Contents {

class ItemInfo;

/* The list loader's filter: owned by the list that holds it (free()). */
struct ItemFilter {
	int32_t listType;
	int32_t startIndex;
	int32_t itemCount;
};

class Utils {
public:
	Utils() = delete;

	/* Storage kinds of getStorageType. */
	enum StorageType {
		STORAGE_NONE = 0,
		STORAGE_DEVICE = 1,
		STORAGE_CLOUD_CACHE = 2,
		STORAGE_SD_CARD = 3,
		STORAGE_USB = 4,
		STORAGE_PRIVATE = 5,
	};

	// ---- texts and translation
	static const char *getString(const char *msgId);
	static void getStorageSizeText(uint32_t size, char **out);
	static char *getSizeText(uint64_t size);
	static int getAvailableStorage(char **out);
	/* buffer: 4096 bytes. Gives the text's length (ms when buffer is null). */
	static int getTimeText(int ms, char *buffer, bool shortForm, bool hourPrefix);
	static char *getPlayTimeText(int duration, int position);
	static char *convertTimeToDate(time_t seconds, char **out);
	static unsigned int getUtf8InitialValue(const char *text);
	static char *replaceStr(const char *text, const char *from, const char *to);
	/* Trims text in place; true when nothing but white space is left. */
	static bool checkWhiteSpace(char *text);
	static bool hasNonSpaceChar(const char *text);
	static const char *findStringIgnoreCase(const char *text, const char *sought);
	/* For single-quoted SQL literals only. */
	static void appendSqlQuoted(std::string &out, const char *text);

	// ---- resources and widgets
	static char *appResourceManagerGetPath(const char *relativePath);
	static Evas_Object *loadEdj(Evas_Object *parent, const char *file, const char *group);
	static Evas_Object *createIcon(Evas_Object *parent, const char *file, const char *group);
	static Evas_Object *createImage(Evas_Object *parent, const char *file, int width, int height,
					const char *key);
	/* A canvas image of the file in which pure black is transparent. */
	static Evas_Object *createTransparentImage(Evas_Object *parent, const char *file, int width, int height);
	static Evas_Object *createThumbIcon(Evas_Object *parent, const char *path, int width, int height);
	static void createThumbIconResultCB(Evas_Object *image, int error);
	static Evas_Object *createPrivateIcon(Evas_Object *parent, ItemInfo *item, const char *file,
					      const char *group);
	static Evas_Object *createProgressbar(Evas_Object *parent, const char *style, double value);
	/* Makes a bar pulse wherever a person sees it, until stopPulse or its
	 * deletion: after each frame of its canvas it rests when it is drawn
	 * nowhere (hidden, or a smart object holding it is: a page under the
	 * top of a naviframe, a list row parked by its list), out of the
	 * screen or clipped away (a closed panel's page), or under an opaque
	 * rectangle stacked above it (the open now-playing panel), and pulses
	 * again once shown. A bar animating unseen keeps its screen from ever
	 * settling. */
	static void pulseWhileShown(Evas_Object *bar);
	/* Stops a bar for good, pulseWhileShown or not. */
	static void stopPulse(Evas_Object *bar);
	static Evas_Object *createBox(Evas_Object *parent);
	static Evas_Object *createScroller(Evas_Object *parent);
	static Evas_Object *createSliderText(Evas_Object *parent, const char *style, const char *text);
	/* Icon and tile sizes are given for the base scale. */
	static int scaledSize(int baseSize);

	// ---- program start-up steps shared by the package's programs
	/* The toolkit settings every program starts with: the "3d"
	 * acceleration preference, no throttling, base scale 1.3, and the
	 * resource folder's "font" directory on the font path. */
	static void setProgramDefaults();
	/* Adds a theme file of the resource folder ("edje/tn-custom-theme.edj")
	 * to the toolkit's theme; logs "themePath null" without one. */
	static void addThemeExtension(const char *relativePath);
	/* Stores win as the main window; shows the indicator, transparent;
	 * preferred rotation 0. */
	static void setupMainWindow(Evas_Object *win);
	/* Binds the text domain "w-tunelox" to the resource folder's locale
	 * directory when the package ships one (else the host's binding
	 * stays). */
	static void bindTextDomain();
	/* Loads the colour and font tables of the shared resources
	 * ("tables/TnChangeableColorInfo.xml", "tables/TnChangeableFontInfo.xml")
	 * and makes them current; the caller keeps the handles (null when a
	 * table did not load, logged) and deletes them at its end. */
	static void setThemeExtension(uxt_theme_color_table **colorTable, uxt_theme_font_table **fontTable);
	/* The other end of setThemeExtension: deletes each table there is
	 * and clears its handle. */
	static void deleteThemeTables(uxt_theme_color_table **colorTable, uxt_theme_font_table **fontTable);
	/* The start-up language check: reads the system language and the
	 * stored last locale; only when a last locale is stored and differs
	 * from the language, calls changed (stored, current), which logs the
	 * change in the program's own lines and does with it what that
	 * program's start-up does. */
	static void checkLastLocale(void (*changed)(const char *stored, const char *current));
	/* The language handler's last step: reads the system language and,
	 * when there is one, makes it the toolkit's language and, with
	 * storeAsLastLocale, the stored last locale. */
	static void applySystemLanguage(bool storeAsLastLocale);
	/* The program's window: the window controller "tunelox" (a basic
	 * dialog window) attached to app, its base layout named
	 * baseLayoutName when one is given, and the rotary manager started on
	 * that base layout. */
	static app_assist::WWindowController *attachProgramWindow(app_assist::WApp *app,
								  const char *baseLayoutName = nullptr);
	/* The start-up of the one-screen programs (volume, pop-up) after
	 * their language handler, in this order: the theme extension
	 * "edje/tn-custom-theme.edj", then screenTheme; the text domain; the
	 * program's window; the theme tables (the caller keeps the handles);
	 * the view manager as the window's base view controller, with
	 * naviframe items of style "empty" and back on the last view lowering
	 * the main window instead of popping the view; the main window set
	 * up; its "focus,in" and "focus,out" posting EVENT_ECORE_WIN_FOCUS_IN
	 * and EVENT_ECORE_WIN_FOCUS_OUT with the callback's event info. */
	static void startOneScreenProgram(app_assist::WApp *app, const char *screenTheme,
					  uxt_theme_color_table **colorTable, uxt_theme_font_table **fontTable);
	/* Removes the focus callbacks startOneScreenProgram added to the
	 * main window (nothing without a main window). */
	static void removeFocusEvents();

	// ---- window, application and device
	static void setMainWindow(Evas_Object *win);
	static Evas_Object *getMainWindow();
	static bool isLandscape();
	/* Brings the app (null: this program) to the front through the app
	 * manager; when that fails, activates and shows the stored main
	 * window. False only when this program's id can't be read. */
	static bool resumeApp(const char *appId);
	static void updateLangSet();
	static double getSwVersion();
	static char *getDeviceModelName();
	static int getThreadId();

	// ---- launches
	static void showBtPopup();
	static void showBtHeadsetConnectionPopup(app_control_reply_cb reply, void *userData);
	static void launchUnlockPassword();
	static void launchClockSetting();
	/* A status (toast) message of the notification service. */
	static void showNotiToastPopup(const char *text);

	// ---- system services
	/* A method call on the system bus, waiting for the reply (blocks the
	 * caller). The caller unrefs the reply; null on failure (logged).
	 * body: floating or owned reference, consumed. */
	static GDBusMessage *dbusInvokeMethod(const char *busName, const char *path, const char *iface,
					      const char *method, GVariant *body);
	/* The device daemon's display lock and unlock. */
	static void setLockPowerKey();
	static void setUnlockPowerKey();
	static bool messagePortSendMessage(const char *remoteAppId, const char *remotePort, bundle *b);
	static int messagePortRegisterLocalPort(const char *port, message_port_message_cb cb, void *userData);
	static bool isSpeakerAvailable(bool *bluetooth);

	// ---- preference-backed settings
	static int setLastLocale(const char *locale);
	static char *getLastLocale();
	static int setPersonalNoCheckAgain(bool noCheck);
	static bool getPersonalNoCheckAgain();

	// ---- files, paths and storage
	static bool isFileExist(const char *path);
	static int removeFile(const char *path);
	static void unlinkFile(const char *path);
	static bool copyImage(const char *src, const char *dst);
	static bool getFileSizeByPath(const char *path, int64_t *size);
	static bool getFileInfo(const char *path, void *, void *, char *ext, int extSize, char *sizeText,
				int sizeTextSize);
	static char *getFileExtension(const char *path);
	static int getFileExt(const char *fileName, char **ext);
	static char *getTitleFromPath(const char *path);
	static char *getFileNameFromPath(const char *path);
	static char *getFolderPathFromFile(const char *path);
	static bool isVideoFile(const char *path);
	static bool getSubtitlePath(const char *mediaPath, char **out);
	static bool isStreamingPath(const char *uri);
	static bool isInPersonalPage(const char *path);
	static bool isPersonalStorage(const char *path);
	static int getStorageType(const char *path);
	static bool isPrivateStoragePath(const char *path);
	static char *getRelativeStoragePath(const char *path, bool keepFileName);
	static char *getDisplayStoragePath(const char *path, bool keepFileName);
	static int isDuplicatedName(const char *dir, const char *name);
	static void changeFileExtension(const char *path, const char *ext, char **out);
	static void getUniqueName(const char *source, char **out);
	/* Cuts a trailing "_<n>" from name; gives the next counter. */
	static int getUniqueNameIndex(char *name);

	// ---- other
	static ItemFilter *createItemFilter(int listType, int startIndex, int itemCount);
	/* In [min, max); min when max <= min. */
	static int getRandomNumber(int min, int max);
};

} // namespace Contents

#endif
