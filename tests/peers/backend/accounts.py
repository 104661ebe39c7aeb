"""The accounts endpoints of the demo backend: POST /api/token and
POST /api/device/code, form-encoded requests answered in JSON, as the
service's token, refresh and PIN-pairing requests expect them.

register(routes) adds the routes (the backend imports this module).

/api/device/code gives a device code, a user code and the pairing pages.
/api/token answers by grant_type:
  refresh_token        a new access token for a refresh token it issued
                       (Basic client authorization required)
  authorization_code   the tokens for an auth code it issued (the client
                       secret in the form required)
  the device grant     the PIN poll: "authorization_pending" until the
                       scripted outcome says otherwise
  jwt-bearer           effortless login: tokens for an unsigned assertion
                       "<header>.<payload>." whose payload carries the
                       scripted auth code, auth API URL and account-service
                       client id (Basic client authorization required), or
                       for the scripted id token itself as the assertion

The pairing page: GET /pair (a form; ?code= fills it in) and POST /pair
with the form fields code and action ("approve" or "refuse") decide a
pending "approve" pairing whose user code matches; 200 with a page that
says so, 400 for another code.

Scripting: POST /_accounts/script with a JSON object merged into the
script (keys below); POST /_accounts/reset restores the defaults and
forgets the record; GET /_accounts/requests gives the recorded requests
as a JSON array of {"path", "form", "authorization", "content_type"};
GET /_accounts/issued the tokens handed out, {"access": [...],
"refresh": [...]}.
The record holds credentials: it is kept in memory for tests only and
never written to a log.

  client_id, client_secret  the client credentials to accept (None: any)
  pin            "success" (after pending_polls pending answers),
                 "pending" (never authorised, so the code expires),
                 "refused" (400 "access_denied"),
                 "approve" (pending until the user code is approved or
                 refused on the pairing page)
  pending_polls  pending answers before success (default 1)
  expires_in, interval  of the device code answer
  refresh_token  issued by the token grants (the access tokens are new
                 backend tokens, accepted by the Web API and, for an
                 engine login by token, as the demo user)
  verification_url, verification_url_prefilled  the pairing pages the
                 device code answer names; None: this backend's own page
                 (https://127.0.0.1:<port>/pair, ?code=<user code>)
  efl            the jwt-bearer outcome: "success", "not_linked" (400
                 invalid_grant with partner_account_not_found),
                 "invalid_grant" (400 with another description),
                 "server_error" (500)
  efl_auth_code, efl_auth_url, efl_id_token  what the assertion must carry
  account_client_id  the assertion's norvale_client_id (None: any)
  malformed      a path whose next answers are not JSON
  slow_ms        a path -> delay in ms before it answers"""
import base64
import html
import json
import threading
import time
import urllib.parse

import backend

DEVICE_GRANT = "https://accounts.tunelox.test/oauth2/device/1"
JWT_GRANT = "urn:ietf:params:oauth:grant-type:jwt-bearer"

DEFAULTS = {
    "client_id": None,
    "client_secret": None,
    "pin": "success",
    "pending_polls": 1,
    "expires_in": 600,
    "interval": 1,
    "device_code": "demo-device-code-7f3a",
    "user_code": "DEMO-PIN1",
    "auth_code": "demo-auth-code-51c2",
    "verification_url": "https://accounts.tunelox.test/pair",
    "verification_url_prefilled": "https://accounts.tunelox.test/pair?code=DEMO-PIN1",
    "refresh_token": "demo-refresh-token-88e1",
    "efl": "success",
    "efl_auth_code": "demo-efl-code-3b9d",
    "efl_auth_url": "https://auth.norvale.test",
    "efl_id_token": "demo-efl-id-token-6a04",
    "account_client_id": None,
    "malformed": [],
    "slow_ms": {},
}


class Accounts:
    lock = threading.Lock()
    script = {}
    requests = []
    polls = 0
    decision = None  # the pairing page's answer: "approve", "refuse" or None
    refresh_tokens = set()
    issued = []


def _reset():
    with Accounts.lock:
        Accounts.script = json.loads(json.dumps(DEFAULTS))
        Accounts.requests = []
        Accounts.polls = 0
        Accounts.decision = None
        Accounts.refresh_tokens = {DEFAULTS["refresh_token"]}
        Accounts.issued = []


def _issue():
    token = backend.issue_token()
    with Accounts.lock:
        Accounts.issued.append(token)
    return token


_reset()


def _json(status, obj):
    return status, "application/json", json.dumps(obj).encode()


def _form(body):
    return {k: v[0] for k, v in urllib.parse.parse_qs(body.decode("utf-8", "replace"),
                                                     keep_blank_values=True).items()}


def _basic_ok(req, s):
    if s["client_id"] is None:
        return True
    auth = req.headers.get("Authorization") or ""
    if not auth.startswith("Basic "):
        return False
    try:
        pair = base64.b64decode(auth[6:], validate=True).decode()
    except Exception:
        return False
    return pair == "%s:%s" % (s["client_id"], s["client_secret"])


def _client_ok(form, s, secret=False):
    if s["client_id"] is None:
        return True
    if form.get("client_id") != s["client_id"]:
        return False
    return not secret or form.get("client_secret") == s["client_secret"]


def _prologue(req, path, body):
    """Records the request; the script and a scripted early answer."""
    with Accounts.lock:
        Accounts.requests.append({
            "path": path,
            "form": body.decode("utf-8", "replace"),
            "authorization": req.headers.get("Authorization"),
            "content_type": req.headers.get("Content-Type"),
        })
        s = json.loads(json.dumps(Accounts.script))
    delay = s["slow_ms"].get(path)
    if delay:
        time.sleep(delay / 1000.0)
    if path in s["malformed"]:
        return s, (200, "application/json", b'{"access_token": "cut-off')
    return s, None


def device_code(req, path, query, body):
    s, early = _prologue(req, path, body)
    if early:
        return early
    form = _form(body)
    if not _client_ok(form, s) or not form.get("scope"):
        return _json(400, {"error": "invalid_client", "error_description": "unknown client"})
    with Accounts.lock:
        Accounts.polls = 0
        Accounts.decision = None
    page = req.base_url() + "/pair"
    return _json(200, {
        "device_code": s["device_code"],
        "user_code": s["user_code"],
        "expires_in": s["expires_in"],
        "interval": s["interval"],
        "verification_url": s["verification_url"] or page,
        "verification_url_prefilled": (s["verification_url_prefilled"]
                                       or page + "?code=" + urllib.parse.quote(s["user_code"])),
    })


_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Pair a watch</title></head>
<body><h1>Pair a watch</h1><p>%s</p>
<form method="post" action="/pair">
<label>Code shown on the watch <input name="code" value="%s"></label>
<button name="action" value="approve">Approve</button>
<button name="action" value="refuse">Refuse</button>
</form></body></html>
"""


def _page(status, message, code=""):
    return status, "text/html; charset=utf-8", (_PAGE % (html.escape(message), html.escape(code))).encode()


def pair_page(req, path, query, body):
    return _page(200, "Enter the code the watch shows.", (query.get("code") or [""])[0])


def pair_decide(req, path, query, body):
    form = _form(body)
    code = form.get("code", "").strip().upper()
    action = form.get("action", "approve")
    with Accounts.lock:
        expected = Accounts.script["user_code"]
        if code != expected.upper() or action not in ("approve", "refuse"):
            known = False
        else:
            known = True
            Accounts.decision = action
    if not known:
        return _page(400, "That code is not waiting to be paired.", code)
    return _page(200, "The watch is %s." % ("paired" if action == "approve" else "refused"), code)


def _tokens(s):
    with Accounts.lock:
        Accounts.refresh_tokens.add(s["refresh_token"])
    return _json(200, {"access_token": _issue(), "token_type": "Bearer", "expires_in": 3600,
                       "refresh_token": s["refresh_token"], "scope": "streaming"})


def token(req, path, query, body):
    s, early = _prologue(req, path, body)
    if early:
        return early
    form = _form(body)
    grant = form.get("grant_type")
    if grant == "refresh_token":
        if not _basic_ok(req, s):
            return _json(401, {"error": "invalid_client", "error_description": "bad client"})
        with Accounts.lock:
            known = form.get("refresh_token") in Accounts.refresh_tokens
        if not known:
            return _json(400, {"error": "invalid_grant", "error_description": "unknown refresh token"})
        return _json(200, {"access_token": _issue(), "token_type": "Bearer",
                           "expires_in": 3600})
    if grant == "authorization_code":
        if not _client_ok(form, s, secret=True):
            return _json(401, {"error": "invalid_client", "error_description": "bad client"})
        if form.get("code") != s["auth_code"]:
            return _json(400, {"error": "invalid_grant", "error_description": "unknown code"})
        return _tokens(s)
    if grant == DEVICE_GRANT:
        if not _client_ok(form, s) or form.get("code") != s["device_code"]:
            return _json(400, {"error": "invalid_grant", "error_description": "unknown device code"})
        with Accounts.lock:
            Accounts.polls += 1
            polls = Accounts.polls
        if s["pin"] == "approve":
            with Accounts.lock:
                decision = Accounts.decision
            if decision == "approve":
                return _json(200, {"auth_code": s["auth_code"]})
            if decision == "refuse":
                return _json(400, {"error": "access_denied", "error_description": "refused by the user"})
            return _json(400, {"error": "authorization_pending", "error_description": "waiting"})
        if s["pin"] == "refused":
            return _json(400, {"error": "access_denied", "error_description": "refused by the user"})
        if s["pin"] == "success" and polls > s["pending_polls"]:
            return _json(200, {"auth_code": s["auth_code"]})
        return _json(400, {"error": "authorization_pending", "error_description": "waiting"})
    if grant == JWT_GRANT:
        return _jwt_bearer(req, form, s)
    return _json(400, {"error": "unsupported_grant_type", "error_description": "unknown grant"})


def _unbase64(text):
    try:
        return base64.urlsafe_b64decode(text.replace("+", "-").replace("/", "_") + "=" * (-len(text) % 4))
    except Exception:
        return b""


def _assertion_ok(req, assertion, s):
    """The scripted id token, or an unsigned code assertion with Basic
    client authorization."""
    if assertion == s["efl_id_token"]:
        return True
    parts = assertion.split(".")
    if len(parts) != 3 or parts[2] != "" or not _basic_ok(req, s):
        return False
    try:
        header = json.loads(_unbase64(parts[0]))
        payload = json.loads(_unbase64(parts[1]))
    except ValueError:
        return False
    if not isinstance(header, dict) or header.get("alg") != "none" or not isinstance(payload, dict):
        return False
    cid = s["account_client_id"]
    return (payload.get("authcode") == s["efl_auth_code"] and payload.get("auth_api_url") == s["efl_auth_url"]
            and payload.get("iss") == "norvale" and (cid is None or payload.get("norvale_client_id") == cid))


def _jwt_bearer(req, form, s):
    if not _client_ok(form, s) or not _assertion_ok(req, form.get("assertion") or "", s):
        return _json(400, {"error": "invalid_grant", "error_description": "bad assertion"})
    outcome = s["efl"]
    if outcome == "not_linked":
        return _json(400, {"error": "invalid_grant", "error_description": "partner_account_not_found"})
    if outcome == "invalid_grant":
        return _json(400, {"error": "invalid_grant", "error_description": "account_disabled"})
    if outcome == "server_error":
        return _json(500, {"error": "server_error", "error_description": "try later"})
    return _tokens(s)


def control(req, path, query, body):
    if path == "/_accounts/script":
        spec = json.loads(body or b"{}")
        with Accounts.lock:
            Accounts.script.update(spec)
        return 200, "text/plain", b""
    if path == "/_accounts/reset":
        _reset()
        return 200, "text/plain", b""
    return 404, "text/plain", b"no control\n"


def requests(req, path, query, body):
    with Accounts.lock:
        data = json.dumps(Accounts.requests).encode()
    return 200, "application/json", data


def issued(req, path, query, body):
    with Accounts.lock:
        data = json.dumps({"access": Accounts.issued, "refresh": sorted(Accounts.refresh_tokens)}).encode()
    return 200, "application/json", data


def _engine_login_by_issued_token(login):
    """The engine stand-in logs in with the access token PIN pairing got:
    a token this backend issued logs in as the demo user."""
    def handler(req, path, query, body):
        f = _form(body)
        with backend.State.lock:
            known = f.get("token") in backend.State.tokens
        if known:
            body = b"token=demo-oauth"
        return login(req, path, query, body)
    return handler


def register(routes):
    for i, (method, prefix, handler) in enumerate(routes):
        if (method, prefix) == ("POST", "/engine/login"):
            routes[i] = (method, prefix, _engine_login_by_issued_token(handler))
    routes.append(("GET", "/_accounts/issued", issued))
    routes.append(("POST", "/api/device/code", device_code))
    routes.append(("GET", "/pair", pair_page))
    routes.append(("POST", "/pair", pair_decide))
    routes.append(("POST", "/api/token", token))
    routes.append(("POST", "/_accounts/", control))
    routes.append(("GET", "/_accounts/requests", requests))
