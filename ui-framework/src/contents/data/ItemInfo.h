/* One entry of a list page: an album, playlist, artist, track, show... as
 * the service's page file describes it.
 *
 * Text getters hand out a fresh copy (free it with g_free/free) through
 * their out-parameter, or null when the field is empty, and return true
 * unless noted. Setters take a copy; null stores an empty text. Items are
 * made with new and owned by the page (ListItemInfo) that holds them. */
#ifndef CONTENTS_ITEM_INFO_H
#define CONTENTS_ITEM_INFO_H

#include <string>

namespace Contents {

class ItemInfo {
public:
	/* Item type codes; a page counts its items per code. */
	enum Type {
		TYPE_NONE = 0,
		TYPE_TRACK = 1,
		TYPE_ARTIST = 2,
		TYPE_ALBUM = 3,
		TYPE_PLAYLIST = 4,
		TYPE_FOLDER = 5,
		TYPE_RADIO = 6,
		TYPE_LINK = 7,
		TYPE_SHOW = 8,
		TYPE_EPISODE = 9,
		TYPE_COUNT = 10,
	};

	ItemInfo() = default;
	virtual bool getSubTitle(char **subTitle);
	virtual ~ItemInfo() = default;

	bool getId(char **out);
	bool getUri(char **out);
	/* The title through the package's message catalogue. */
	bool getTitle(char **out);
	/* A show's web address leads to its episode list. */
	bool getUrl(char **out);
	bool getImageUrl(char **out);
	bool getDescription(char **out);
	/* The item's own text (not a copy): sourceType, else typeName, else
	 * null. */
	const char *getSourceType();

	void setId(const char *text);
	void setUri(const char *text);
	void setTitle(const char *text);
	void setSubTitle(const char *text);
	void setUrl(const char *text);
	void setImageUrl(const char *text);
	void setDescription(const char *text);

	int type = TYPE_NONE;
	std::string typeName;
	bool playable = false;
	bool hasChildren = false;
	int index = 0;
	std::string sourceType;

protected:
	ItemInfo(const ItemInfo &) = default;
	ItemInfo &operator=(const ItemInfo &) = delete;

	std::string id;
	std::string uri;
	std::string title;
	std::string subtitle;
	std::string url;
	std::string imageUrl;
	std::string description;
};

/* An entry of a list page as the page reader makes it. */
class GroupListInfo : public ItemInfo {
public:
	GroupListInfo() = default;
	/* Copies the entry and its state; name and radio name start empty. */
	GroupListInfo(const GroupListInfo &other);
	~GroupListInfo() override = default;

	/* A radio item: its radio name (null when empty) and true. Any other
	 * item: its subtitle and true, or, without one, a fresh "BY TUNELOX"
	 * and false; free the text in both cases. */
	bool getSubTitle(char **subTitle) override;

	void setName(const char *text);
	bool getName(char **out);
	void setRadioName(const char *text);

	int state = 0;

private:
	std::string name;
	std::string radioName;
};

/* An entry of a track list. */
class TrackInfo : public ItemInfo {
public:
	TrackInfo() = default;
	/* Copies the entry and its state; the track's own texts start empty. */
	TrackInfo(const TrackInfo &other);
	~TrackInfo() override = default;

	void setTrackSubtitle(const char *text);
	bool getTrackSubtitle(char **out);
	/* A spare text: nothing fills it yet. */
	void setTrackExtra(const char *text);
	bool getTrackExtra(char **out);

	/* Spare, as the entry's record has it; nothing writes it yet. */
	int trackState = 0;

private:
	std::string trackSubtitle;
	/* Spare texts of the entry's record: only trackExtra has accessors,
	 * and nothing writes the others. */
	std::string trackArtists;
	std::string trackAlbum;
	std::string trackExtra;
	std::string trackPreview;
};

} // namespace Contents

#endif
