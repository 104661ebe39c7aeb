"""The Web API of the demo backend: a small fixture catalogue under /v1/,
in the JSON shapes the service reads (paging objects with "href",
"items", "offset", "limit", "total"; tracks, albums, artists, playlists,
categories and views with their "images"), the user's saved and followed
items, and the profile.

Every request needs a bearer token that the backend issued (else 401 with
the API's error object). GET replies carry an ETag; a request whose
If-None-Match names the current one is answered 304 without a body.
Saved and followed state lives as long as the backend process."""
import hashlib
import json
import threading
import urllib.parse

import backend

USER = {"id": "demo", "display_name": "Demo User", "country": "SE", "product": "premium"}

ARTISTS = {"ar01": "Demo Artist", "ar02": "Other Artist"}
# id: name, artist id, track ids
ALBUMS = {"al01": ("Demo Album", "ar01", ["0001", "0002"]), "al02": ("Other Album", "ar02", ["0003"])}
ALBUM_OF = {"Demo Album": "al01", "Other Album": "al02"}
ARTIST_OF = {"Demo Artist": "ar01", "Other Artist": "ar02"}
TRACKS = {u.split(":")[2]: (n, ARTIST_OF[a], ALBUM_OF[al], img, d)
          for (u, n, a, al, img, d) in backend.CATALOGUE}
# id: name, owner id, owner name, track ids (ids repeat in a long list)
PLAYLISTS = {
    "pl01": ("Morning Mix", "demo", "Demo User", ["0001", "0002", "0003"]),
    "pl02": ("Long Run", "tunelox", "Tunelox", [("0001", "0002", "0003")[i % 3] for i in range(45)]),
    "pl03": ("Top 50 Demo", "tunelox", "Tunelox", ["0003", "0001"]),
    "pl04": ("Quiet Hours", "someone", "Someone Else", ["0002"]),
}
CATEGORIES = [
    ("toplists", "Top Lists", ["pl03"]),
    ("workout", "Workout", ["pl02"]),
    ("chill", "Chill", ["pl01", "pl04"]),
    ("focus", "Focus", ["pl04"]),
]
# view id: name, rendering, entries (kind, id)
VIEWS = {
    "norvale-vrel-t-page": ("Home", "LIST", [("link", "made-for-you"), ("playlist", "pl01"),
                                            ("album", "al01"), ("artist", "ar02"), ("track", "0003")]),
    "norvale-vrel-pace-page": ("Home", "LIST", [("link", "made-for-you"), ("playlist", "pl02")]),
    "made-for-you": ("Made for you", "GRID", [("playlist", "pl02"), ("playlist", "pl03"), ("playlist", "pl04")]),
}
VIEW_TIMESTAMP = "2026-12-17T00:00:00"

# ---- the lists' fixtures: a search whose results fill several groups, one
# of them with more than five results (a see-all row). Owned by a user no
# other fixture names.
ARTISTS.update({"ar03": "Night Owls", "ar04": "Nightingale"})
ALBUMS.update({"al03": ("Night Sessions", "ar03", ["0003"])})
PLAYLISTS.update({"pl1%d" % n: ("Night Drive %d" % n, "nocturne", "Nocturne", ["0001", "0002"])
                  for n in range(1, 8)})

# ---- list screens: a show with episodes and a server view of each
# rendering, reached from the home page's last link ("More to explore").
# A rendering of None leaves "rendering" out of the view (the plain shape).
SHOWS = {"sh01": ("Demo Talks", "Demo Studio", ["ep01", "ep02"])}
# id: name, show id, release date, duration ms, description
EPISODES = {
    "ep01": ("Pilot Episode", "sh01", "2026-12-01", 1800000, "How the demo began: <tags> & all."),
    "ep02": ("Second Episode", "sh01", "2026-12-08", 2400000, "More of the same."),
}
# The engine plays a show's episodes within the show.
backend.CONTEXT_TRACKS.extend(
    ("tunelox:episode:" + eid, name, SHOWS[sid][1], SHOWS[sid][0], "img-" + sid, duration, "tunelox:show:" + sid)
    for sid in SHOWS for eid in SHOWS[sid][2] for (name, _sid, _date, duration, _text) in [EPISODES[eid]])
backend.CONTEXTS.extend(("tunelox:show:" + sid, SHOWS[sid][0], {}) for sid in SHOWS)
# The home page's menu entries: the library and browse roots the service
# answers itself, and the link to the views below.
MENUS = {"your-music": ("Your Library", "com.tunelox.your-music"),
         "browse": ("Browse", "content://com.tunelox.mobile.android.media/browse/browse")}
VIEWS["norvale-vrel-t-page"][2].extend([("menu", "your-music"), ("menu", "browse"), ("link", "norvale-more-lists")])
VIEWS.update({
    "norvale-more-lists": ("More to explore", "LIST", [("link", "norvale-your-shows"), ("link", "norvale-jump-back"),
                                                       ("link", "norvale-moods"), ("link", "norvale-your-playlists"),
                                                       ("link", "made-for-you")]),
    "norvale-your-shows": ("Your shows", None, [("show", "sh01")]),
    "norvale-jump-back": ("Jump back in", None, [("track", "0002"), ("track", "0003")]),
    "norvale-moods": ("Moods", "CAROUSEL", [("playlist", "pl01"), ("playlist", "pl04")]),
    "norvale-your-playlists": ("Your playlists", "LIST", [("playlist", "pl01"), ("playlist", "pl02")]),
})


def show_obj(base, sid):
    name, publisher, _episodes = SHOWS[sid]
    # "href" names the show's episode page, the list the service reads for
    # a show.
    return {"id": sid, "name": name, "type": "show", "uri": "tunelox:show:" + sid, "publisher": publisher,
            "href": "%s/v1/shows/%s/episodes" % (base, sid), "images": images(base, "img-" + sid),
            "media_type": "audio", "total_episodes": len(SHOWS[sid][2])}


def episode_obj(base, eid, with_show=False):
    name, sid, date, duration, description = EPISODES[eid]
    obj = {"id": eid, "name": name, "type": "episode", "uri": "tunelox:episode:" + eid,
           "href": "%s/v1/episodes/%s" % (base, eid), "release_date": date, "duration_ms": duration,
           "description": description, "images": images(base, "img-" + eid), "is_playable": True}
    if with_show:
        obj["show"] = show_obj(base, sid)
    return obj


class Library:
    lock = threading.Lock()
    saved = {"tracks": ["0001", "0002"], "albums": ["al01"], "artists": []}
    followed = ["pl01", "pl02"]
    featured = ["pl02", "pl03", "pl04"]


# ---- long lists: a shelf of playlists no list shows until a test puts
# them in the followed or featured playlists (POST /_control/library
# {"followed": [ids], "featured": [ids]}), for lists of several pages.
PLAYLISTS.update({"pl3%02d" % n: ("Shelf %02d" % n, "shelf", "Shelf Keeper", ["0001"]) for n in range(1, 26)})


def control_library(body):
    lists = json.loads(body or b"{}")
    ids = lists.get("followed", []) + lists.get("featured", [])
    if any(i not in PLAYLISTS for i in ids):
        return 400
    with Library.lock:
        if "followed" in lists:
            Library.followed = list(lists["followed"])
        if "featured" in lists:
            Library.featured = list(lists["featured"])
    return 200


# ---- objects -------------------------------------------------------------

def image_url(name):
    # Pictures come from a content host, not the API, and over https as
    # the service fetches thumbnails only that way: here the HTTPS
    # listener's /images/ path (the engine stand-in names its own album
    # art on the plain listener).
    return "https://127.0.0.1:%d/images/%s.jpg" % (backend.State.https_port, name)


def images(base, image_id):
    return [{"url": image_url("%s-%d" % (image_id, w)), "width": w, "height": w} for w in (640, 300, 64)]


def artist_obj(base, aid):
    return {"id": aid, "name": ARTISTS[aid], "type": "artist", "uri": "tunelox:artist:" + aid,
            "href": "%s/v1/artists/%s" % (base, aid), "images": images(base, "img-" + aid)}


def album_obj(base, aid, full=False):
    name, artist, tracks = ALBUMS[aid]
    obj = {"id": aid, "name": name, "type": "album", "uri": "tunelox:album:" + aid,
           "href": "%s/v1/albums/%s" % (base, aid), "artists": [artist_obj(base, artist)],
           "images": images(base, "img-" + aid), "album_type": "album"}
    if full:
        obj["tracks"] = page(base, "/v1/albums/%s/tracks" % aid, [track_obj(base, t, False) for t in tracks], {})
    return obj


def track_obj(base, tid, with_album=True):
    name, artist, album, _img, duration = TRACKS[tid]
    obj = {"id": tid, "name": name, "type": "track", "uri": "tunelox:track:" + tid,
           "href": "%s/v1/tracks/%s" % (base, tid), "duration_ms": duration, "is_playable": True,
           "artists": [artist_obj(base, artist)]}
    if with_album:
        obj["album"] = album_obj(base, album)
    return obj


def playlist_obj(base, pid):
    name, owner, owner_name, tracks = PLAYLISTS[pid]
    return {"id": pid, "name": name, "type": "playlist", "uri": "tunelox:playlist:" + pid,
            "href": "%s/v1/playlists/%s" % (base, pid), "images": images(base, "img-" + pid),
            "owner": {"id": owner, "display_name": owner_name, "type": "user"},
            "tracks": {"href": "%s/v1/playlists/%s/tracks" % (base, pid), "total": len(tracks)}}


def category_obj(base, cid, name):
    return {"id": cid, "name": name, "href": "%s/v1/browse/categories/%s" % (base, cid),
            "icons": [{"url": image_url("icon-" + cid), "width": 274, "height": 274}]}


def view_item(base, kind, oid):
    if kind == "menu":
        return {"type": "link", "id": oid, "name": MENUS[oid][0], "href": MENUS[oid][1]}
    if kind == "link":
        name = VIEWS[oid][0]
        return {"type": "link", "id": oid, "name": name, "href": "%s/v1/views/%s" % (base, oid),
                "images": images(base, "img-" + oid)}
    return {"playlist": playlist_obj, "album": album_obj, "artist": artist_obj, "track": track_obj,
            "show": show_obj}[kind](base, oid)


def page(base, path, items, query, extra_query=""):
    """A paging object over items, cut by the query's offset and limit."""
    offset = int(query.get("offset", ["0"])[0] or 0)
    limit = min(50, int(query.get("limit", ["20"])[0] or 20))
    href = "%s%s?offset=%d&limit=%d%s" % (base, path, offset, limit, extra_query)
    nxt = None
    if offset + limit < len(items):
        nxt = "%s%s?offset=%d&limit=%d%s" % (base, path, offset + limit, limit, extra_query)
    return {"href": href, "items": items[offset:offset + limit], "limit": limit, "offset": offset,
            "total": len(items), "next": nxt, "previous": None}


# ---- replies -------------------------------------------------------------

def error(status, message):
    return status, "application/json", backend.error_body(status, message)


def reply(req, obj):
    """200 with the object and its ETag, or 304 when the client has it."""
    data = json.dumps(obj).encode()
    etag = '"%s"' % hashlib.sha1(data).hexdigest()[:16]
    if req.command == "GET" and req.headers.get("If-None-Match") == etag:
        return 304, "application/json", b"", {"ETag": etag}
    return 200, "application/json", data, {"ETag": etag}


def authorized(func):
    def handler(req, path, query, body):
        if not backend.token_serial(req).startswith("token:"):
            return error(401, "The access token expired")
        return func(req, req.base_url(), path.rstrip("/").split("/")[1:], query, body)
    return handler


def ids_of(query):
    return [i for i in ",".join(query.get("ids", [""])).split(",") if i]


@authorized
def get_me(req, base, seg, query, body):
    # seg: v1 me [kind [contains]]
    if len(seg) == 2:
        return reply(req, USER)
    kind = seg[2]
    if len(seg) == 4 and seg[3] == "contains" and kind in Library.saved:
        with Library.lock:
            return reply(req, [i in Library.saved[kind] for i in ids_of(query)])
    if len(seg) != 3:
        return error(404, "Service not found")
    with Library.lock:
        saved = list(Library.saved.get(kind, []))
        followed = list(Library.followed)
    if kind == "playlists":
        return reply(req, page(base, "/v1/me/playlists", [playlist_obj(base, p) for p in followed], query))
    if kind == "tracks":
        items = [{"added_at": "2026-12-01T00:00:00Z", "track": track_obj(base, t)} for t in saved]
        return reply(req, page(base, "/v1/me/tracks", items, query))
    if kind == "albums":
        items = [{"added_at": "2026-12-01T00:00:00Z", "album": album_obj(base, a, True)} for a in saved]
        return reply(req, page(base, "/v1/me/albums", items, query))
    return error(404, "Service not found")


def _change_saved(req, path, query, body, save):
    seg = path.rstrip("/").split("/")[1:]
    if len(seg) != 3 or seg[2] not in Library.saved:
        return error(404, "Service not found")
    ids = ids_of(query)
    try:
        ids += [i for i in json.loads(body or b"[]") if isinstance(i, str)]
    except ValueError:
        return error(400, "Malformed JSON")
    known = {"tracks": TRACKS, "albums": ALBUMS, "artists": ARTISTS}[seg[2]]
    if not ids or any(i not in known for i in ids):
        return error(400, "Invalid id")
    with Library.lock:
        lst = Library.saved[seg[2]]
        for i in ids:
            if save and i not in lst:
                lst.append(i)
            if not save and i in lst:
                lst.remove(i)
    return 200, "application/json", b""


@authorized
def put_me(req, base, seg, query, body):
    return _change_saved(req, req.path.split("?")[0], query, body, True)


@authorized
def delete_me(req, base, seg, query, body):
    return _change_saved(req, req.path.split("?")[0], query, body, False)


@authorized
def get_users(req, base, seg, query, body):
    # v1 users <u> playlists [<p> tracks]
    if len(seg) == 4 and seg[3] == "playlists":
        owned = [p for p in PLAYLISTS if PLAYLISTS[p][1] == seg[2]]
        return reply(req, page(base, "/v1/users/%s/playlists" % seg[2], [playlist_obj(base, p) for p in owned], query))
    if len(seg) == 6 and seg[3] == "playlists" and seg[5] == "tracks" and seg[4] in PLAYLISTS:
        return _playlist_tracks(req, base, seg[4], query, "/v1/users/%s/playlists/%s/tracks" % (seg[2], seg[4]))
    return error(404, "Service not found")


def _playlist_tracks(req, base, pid, query, path):
    items = [{"added_at": "2026-12-01T00:00:00Z", "track": track_obj(base, t)} for t in PLAYLISTS[pid][3]]
    extra = "&additional_types=episode" if "additional_types" in query else ""
    return reply(req, page(base, path, items, query, extra))


@authorized
def get_playlists(req, base, seg, query, body):
    # v1 playlists <id> [tracks]
    if len(seg) >= 3 and seg[2] in PLAYLISTS:
        if len(seg) == 3:
            return reply(req, playlist_obj(base, seg[2]))
        if len(seg) == 4 and seg[3] == "tracks":
            return _playlist_tracks(req, base, seg[2], query, "/v1/playlists/%s/tracks" % seg[2])
    return error(404, "Non existing id")


def _follow(req, path, body, follow):
    seg = path.rstrip("/").split("/")[1:]
    if len(seg) != 4 or seg[3] != "followers" or seg[2] not in PLAYLISTS:
        return error(404, "Non existing id")
    with Library.lock:
        if follow and seg[2] not in Library.followed:
            Library.followed.append(seg[2])
        if not follow and seg[2] in Library.followed:
            Library.followed.remove(seg[2])
    return 200, "application/json", b""


@authorized
def put_playlists(req, base, seg, query, body):
    return _follow(req, req.path.split("?")[0], body, True)


@authorized
def delete_playlists(req, base, seg, query, body):
    return _follow(req, req.path.split("?")[0], body, False)


@authorized
def get_albums(req, base, seg, query, body):
    if len(seg) >= 3 and seg[2] in ALBUMS:
        if len(seg) == 3:
            return reply(req, album_obj(base, seg[2], True))
        if len(seg) == 4 and seg[3] == "tracks":
            items = [track_obj(base, t, False) for t in ALBUMS[seg[2]][2]]
            return reply(req, page(base, "/v1/albums/%s/tracks" % seg[2], items, query))
    return error(404, "Non existing id")


@authorized
def get_artists(req, base, seg, query, body):
    if len(seg) >= 3 and seg[2] in ARTISTS:
        aid = seg[2]
        if len(seg) == 3:
            return reply(req, artist_obj(base, aid))
        if len(seg) == 4 and seg[3] == "top-tracks":
            return reply(req, {"tracks": [track_obj(base, t) for t in TRACKS if TRACKS[t][1] == aid]})
        if len(seg) == 4 and seg[3] == "albums":
            items = [album_obj(base, a) for a in ALBUMS if ALBUMS[a][1] == aid]
            return reply(req, page(base, "/v1/artists/%s/albums" % aid, items, query))
    return error(404, "Non existing id")


@authorized
def get_browse(req, base, seg, query, body):
    # v1 browse (categories [<id> [playlists]] | new-releases | featured-playlists)
    what = seg[2] if len(seg) > 2 else ""
    if what == "new-releases" and len(seg) == 3:
        return reply(req, {"albums": page(base, "/v1/browse/new-releases", [album_obj(base, a) for a in ALBUMS], query)})
    if what == "featured-playlists" and len(seg) == 3:
        with Library.lock:
            items = [playlist_obj(base, p) for p in Library.featured]
        return reply(req, {"message": "Demo picks for today",
                           "playlists": page(base, "/v1/browse/featured-playlists", items, query)})
    if what == "categories":
        if len(seg) == 3:
            items = [category_obj(base, c, n) for (c, n, _p) in CATEGORIES]
            return reply(req, {"categories": page(base, "/v1/browse/categories", items, query)})
        cat = [c for c in CATEGORIES if c[0] == seg[3]]
        if cat and len(seg) == 4:
            return reply(req, category_obj(base, cat[0][0], cat[0][1]))
        if cat and len(seg) == 5 and seg[4] == "playlists":
            items = [playlist_obj(base, p) for p in cat[0][2]]
            path = "/v1/browse/categories/%s/playlists" % cat[0][0]
            return reply(req, {"message": cat[0][1], "playlists": page(base, path, items, query)})
        return error(404, "Specified id doesn't exist")
    return error(404, "Service not found")


@authorized
def get_recommendations(req, base, seg, query, body):
    seeds = ",".join(query.get("seed_tracks", [])).split(",")
    tracks = [track_obj(base, t) for t in TRACKS if t not in seeds]
    return reply(req, {"tracks": tracks, "seeds": [{"id": s, "type": "TRACK"} for s in seeds if s]})


@authorized
def get_search(req, base, seg, query, body):
    q = query.get("q", [""])[0].lower()
    types = [t for t in query.get("type", [""])[0].split(",") if t]
    if not q or not types:
        return error(400, "No search query")
    found = {
        "track": [track_obj(base, t) for t in TRACKS if q in TRACKS[t][0].lower()],
        "artist": [artist_obj(base, a) for a in ARTISTS if q in ARTISTS[a].lower()],
        "album": [album_obj(base, a) for a in ALBUMS if q in ALBUMS[a][0].lower()],
        "playlist": [playlist_obj(base, p) for p in PLAYLISTS if q in PLAYLISTS[p][0].lower()],
    }
    if any(t not in found for t in types):
        return error(400, "Bad search type field")
    extra = "&q=%s&type=%s" % (urllib.parse.quote(q), ",".join(types))
    return reply(req, {t + "s": page(base, "/v1/search", found[t], query, extra) for t in types})


@authorized
def get_views(req, base, seg, query, body):
    if len(seg) != 3 or seg[2] not in VIEWS:
        return error(404, "Non existing id")
    vid = seg[2]
    name, rendering, entries = VIEWS[vid]
    items = [view_item(base, k, i) for (k, i) in entries]
    content = page(base, "/v1/views/" + vid, items, query, "&timestamp=" + VIEW_TIMESTAMP)
    content["href"] = "%s/v1/views/%s?timestamp=%s&offset=%d&limit=%d" % (
        base, vid, VIEW_TIMESTAMP, content["offset"], content["limit"])
    view = {"type": "view", "id": vid, "name": name, "rendering": rendering,
            "href": "%s/v1/views/%s" % (base, vid),
            "custom_fields": {"context_uri": ["tunelox:view:" + vid]}, "content": content}
    if rendering is None:
        del view["rendering"]
    return reply(req, view)


@authorized
def get_shows(req, base, seg, query, body):
    # v1 shows <id> [episodes]
    if len(seg) >= 3 and seg[2] in SHOWS:
        sid = seg[2]
        items = [episode_obj(base, e) for e in SHOWS[sid][2]]
        if len(seg) == 3:
            show = show_obj(base, sid)
            show["episodes"] = page(base, "/v1/shows/%s/episodes" % sid, items, query)
            return reply(req, show)
        if len(seg) == 4 and seg[3] == "episodes":
            return reply(req, page(base, "/v1/shows/%s/episodes" % sid, items, query))
    return error(404, "Non existing id")


@authorized
def get_episodes(req, base, seg, query, body):
    if len(seg) == 3 and seg[2] in EPISODES:
        return reply(req, episode_obj(base, seg[2], True))
    return error(404, "Non existing id")


def picture_label(image_id):
    """(colour key, label, size) of a catalogue picture: a category's icon
    ("icon-<id>") or a cover ("img-<id>-<width>"); None for other ids."""
    if image_id.startswith("icon-"):
        names = [n for (c, n, _p) in CATEGORIES if "icon-" + c == image_id]
        return (image_id, names[0], 274) if names else None
    base, _dash, width = image_id.rpartition("-")
    if not base.startswith("img-") or not width.isdigit():
        return None
    oid = base[len("img-"):]
    for table in (PLAYLISTS, ALBUMS, SHOWS, EPISODES, VIEWS):
        if oid in table:
            return base, table[oid][0], int(width)
    if oid in ARTISTS:
        return base, ARTISTS[oid], int(width)
    return None


def register(routes):
    backend.PICTURE_LABELS.append(picture_label)
    backend.CONTROLS["/_control/library"] = control_library
    routes.extend([
        ("GET", "/v1/shows/", get_shows),
        ("GET", "/v1/episodes/", get_episodes),
        ("GET", "/v1/me", get_me),
        ("GET", "/v1/me/", get_me),
        ("PUT", "/v1/me/", put_me),
        ("DELETE", "/v1/me/", delete_me),
        ("GET", "/v1/users/", get_users),
        ("GET", "/v1/playlists/", get_playlists),
        ("PUT", "/v1/playlists/", put_playlists),
        ("DELETE", "/v1/playlists/", delete_playlists),
        ("GET", "/v1/albums/", get_albums),
        ("GET", "/v1/artists/", get_artists),
        ("GET", "/v1/browse/", get_browse),
        ("GET", "/v1/recommendations", get_recommendations),
        ("GET", "/v1/search", get_search),
        ("GET", "/v1/views/", get_views),
    ])
