#!/usr/bin/python3
"""The demo backend on 127.0.0.1: the streaming engine stand-in (login,
catalogue, track audio metadata, access tokens), downloads (images, a gzip
body), the Web API (webapi.py) and, when accounts.py is present beside
this file, the accounts endpoints; faults scripted per path.

  backend.py --port-file FILE [--log FILE]

Two listeners serve the same routes: plain HTTP (the engine stand-in and
downloads) and HTTPS with a test CA made at start in a temporary folder.
Images (/images/<id>.jpg) are on both: the engine stand-in names the plain
one, the Web API catalogue https://127.0.0.1:<https port>/images/. The
catalogue's pictures are PNGs with their names drawn on them
(pictures.py), the others small JPEG-looking fixtures.
Once both listen, FILE.https holds the HTTPS port, FILE.ca.pem the CA
certificate (to provision as the trusted CA), and FILE the HTTP port;
FILE is written last, so a reader that sees it finds the others. The CA
key never leaves the temporary folder, which is removed at exit.

Connections stay open between requests, as HTTP/1.1 has it, unless the
client asks to close (or a fault truncates the reply); an idle one is
closed after 30 s. POST /_control/drop_connections closes every other
open connection at once, as a server does that closes idle ones.

Every request is appended to --log as a JSON line {"method", "path",
"status", "scheme", "query", "auth", "connection"} ("connection": the
serial of the connection it came on); Web API requests (/v1/...) add
"if_none_match", "content_type", "accept_encoding" and "body". "auth" is
"none", "token:<serial>" for a token this backend issued, or "unknown";
tokens themselves and the bodies of other paths (credentials) are never
logged.

Access tokens: issue_token() hands out a new token (the engine stand-in's
/engine/token and accounts.py use it); the Web API accepts only issued
tokens that were not revoked. POST /_control/revoke_tokens revokes them.
A route module may add control paths of its own (CONTROLS).

Faults: POST /_control/fault with a JSON body
  {"path": "/engine/login", "status": 500, "delay_ms": 0, "truncate": false,
   "count": 0, "body": null, "content_type": null, "body_bytes": 0,
   "location": null}
applies to later requests of that path (exact path, query ignored): every
one, or the next "count" ones. "body" replaces the reply body, with
"content_type" its type; "body_bytes" pads a JSON reply to that size;
"location" answers 302 with that Location instead; "truncate": true promises
the whole body in Content-Length, sends half of it and closes; "raw" sends
its text as the whole answer, status line and header included (or not),
one byte per character (U+0000 to U+00FF), then closes; "hold": true keeps
the request unanswered until POST /_control/release. A
Web API fault with an error status and no "body" answers the API's error
object {"error": {"status", "message"}}. POST /_control/clear removes them
all.

Routes live in ROUTES: (method, path prefix) -> handler(req, path, query,
body) returning (status, content type, bytes[, headers]). webapi.py and
accounts.py add theirs through register(ROUTES); they reach these helpers
with "import backend"."""
import argparse
import gzip
import importlib
import json
import os
import secrets
import shutil
import signal
import socket
import ssl
import subprocess
import struct
import sys
import tempfile
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

# The route modules import this file as "backend", also when it runs as
# the program.
sys.modules.setdefault("backend", sys.modules[__name__])

USERS = {"demo": {"password": "demo-pass", "blob": "demo-blob-0001", "canonical": "demo"}}

CATALOGUE = [
    # uri, name, artist, album, image id, duration ms
    ("tunelox:track:0001", "First Light", "Demo Artist", "Demo Album", "img0001", 180000),
    ("tunelox:track:0002", "Second Wind", "Demo Artist", "Demo Album", "img0002", 200000),
    ("tunelox:track:0003", "Third Time", "Other Artist", "Other Album", "img0003", 150000),
]

# Tracks the engine plays only within their own context (a show's
# episodes): uri, name, artist, album, image id, duration ms, context uri.
# The Web API's module adds its shows' episodes.
CONTEXT_TRACKS = []

# Named contexts of the engine stand-in and what each forbids: its
# restriction masks by name (the rest are 0); any other context plays the
# catalogue unnamed and unrestricted. The radio is an ad-supported station:
# shuffle and repeat cannot be toggled there.
RESTRICTIONS = ["pausing", "resuming", "seeking", "peeking_prev", "peeking_next", "skipping_prev",
                "skipping_next", "toggling_repeat_context", "toggling_repeat_track", "toggling_shuffle"]
AD_DISALLOW, ENDLESS_CONTEXT = 8, 128
CONTEXTS = [
    ("tunelox:album:demo", "Demo Album", {}),
    ("tunelox:station:demo", "Demo Radio", {"toggling_shuffle": AD_DISALLOW,
                                            "toggling_repeat_context": ENDLESS_CONTEXT,
                                            "toggling_repeat_track": AD_DISALLOW}),
]

# A small JPEG per image id: an 8x8 green picture (cover.jpg) whose
# comment segment, after its JFIF header, holds the id, so that each id's
# bytes differ and still decode as the album art a program shows.
COVER = open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "cover.jpg"), "rb").read()


def image_bytes(image_id):
    comment = image_id.encode() * 64
    return COVER[:20] + b"\xff\xfe" + struct.pack(">H", len(comment) + 2) + comment + COVER[20:]

# The pictures a person sees (the Web API catalogue's covers and category
# icons) are real PNGs with their names on them (pictures.py): functions
# image id -> (colour key, label, size) or None, added by webapi.py.
PICTURE_LABELS = []
# Control paths a route module adds: path -> handler(body) returning a
# status.
CONTROLS = {}

PLAIN = b"plain body of the demo backend\n" * 32
GZIP_PAYLOAD = b"unpacked body of the gzip fixture\n" * 64


class State:
    lock = threading.Lock()
    faults = {}
    log_path = None
    tokens = {}  # token -> serial
    token_serial = 0
    http_port = 0  # the plain listener
    https_port = 0  # the HTTPS listener, where the Web API's images are
    released = threading.Event()  # ends the held requests' wait
    connection_serial = 0
    connections = {}  # serial -> socket, while the connection is open


def issue_token():
    """A new access token, accepted by the Web API until revoked."""
    with State.lock:
        State.token_serial += 1
        token = "demo-at-%d-%s" % (State.token_serial, secrets.token_hex(8))
        State.tokens[token] = State.token_serial
    return token


def token_serial(req):
    """The serial of the request's bearer token, "none" or "unknown"."""
    auth = req.headers.get("Authorization")
    if not auth:
        return "none"
    if not auth.startswith("Bearer "):
        return "unknown"
    with State.lock:
        serial = State.tokens.get(auth[len("Bearer "):])
    return "token:%d" % serial if serial else "unknown"


def log_request(method, path, status, extra=None):
    if not State.log_path:
        return
    entry = {"method": method, "path": path, "status": status}
    entry.update(extra or {})
    line = json.dumps(entry)
    with State.lock:
        with open(State.log_path, "a") as f:
            f.write(line + "\n")


def form(body):
    return {k: v[0] for k, v in urllib.parse.parse_qs(body.decode("utf-8", "replace")).items()}


def engine_login(req, path, query, body):
    f = form(body)
    user = USERS.get(f.get("user", ""))
    if "token" in f and f["token"] == "demo-oauth":
        user = USERS["demo"]
    ok = user and (f.get("blob") == user["blob"] or f.get("password") == user["password"] or "token" in f)
    if not ok:
        return 403, "text/plain", b"login refused\n"
    return 200, "text/plain", (user["canonical"] + "\n" + user["blob"] + "\n").encode()


def engine_catalogue(req, path, query, body):
    lines = ["\t".join([u, n, a, al, i, str(d)]) for (u, n, a, al, i, d) in CATALOGUE]
    lines += ["\t".join([u, n, a, al, i, str(d), c]) for (u, n, a, al, i, d, c) in CONTEXT_TRACKS]
    lines += ["\t".join(["context", u, n] + [str(masks.get(r, 0)) for r in RESTRICTIONS])
              for (u, n, masks) in CONTEXTS]
    return 200, "text/plain", ("\n".join(lines) + "\n").encode()


def engine_track(req, path, query, body):
    uri = urllib.parse.unquote(path[len("/engine/track/"):])
    for (u, n, a, al, i, d) in CATALOGUE + [t[:6] for t in CONTEXT_TRACKS]:
        if u == uri:
            return 200, "text/plain", ("%d\t44100\t2\n" % d).encode()
    return 404, "text/plain", b"unknown track\n"


def engine_token(req, path, query, body):
    return 200, "application/json", json.dumps({"accessToken": issue_token()}).encode()


def images(req, path, query, body):
    name = path[len("/images/"):]
    if not name.endswith(".jpg") or "/" in name:
        return 404, "text/plain", b"no image\n"
    for label_of in PICTURE_LABELS:
        found = label_of(name[:-4])
        if found:
            import pictures
            return 200, "image/png", pictures.picture(*found)
    return 200, "image/jpeg", image_bytes(name[:-4])


def files(req, path, query, body):
    name = path[len("/files/"):]
    if name == "plain.bin":
        return 200, "application/octet-stream", PLAIN
    if name == "body.gz":
        return 200, "application/octet-stream", gzip.compress(GZIP_PAYLOAD)
    if name == "sized.bin":
        size = int(query.get("size", ["1024"])[0])
        return 200, "application/octet-stream", bytes((i * 7) & 0xFF for i in range(size))
    return 404, "text/plain", b"no file\n"


ROUTES = [
    ("POST", "/engine/login", engine_login),
    ("GET", "/engine/catalogue", engine_catalogue),
    ("GET", "/engine/track/", engine_track),
    ("GET", "/engine/token", engine_token),
    ("GET", "/images/", images),
    ("GET", "/files/", files),
]


# Bodies that arrive whole but do not unpack: a gzip stream cut in half,
# and one whose output (6 MiB of zeros) is over any sane image size.
def fixtures(req, path, query, body):
    name = path[len("/fixtures/"):]
    if name == "truncated.gz":
        packed = gzip.compress(GZIP_PAYLOAD)
        return 200, "application/octet-stream", packed[: len(packed) // 2]
    if name == "bomb.gz":
        return 200, "application/octet-stream", gzip.compress(bytes(6 * 1024 * 1024))
    return 404, "text/plain", b"no fixture\n"


ROUTES.append(("GET", "/fixtures/", fixtures))

def error_body(status, message):
    """The Web API's error object."""
    return json.dumps({"error": {"status": status, "message": message}}).encode()


def pad_json(data, size):
    """A JSON object of about size bytes: the reply's members, if it is an
    object, and one long padding member."""
    try:
        obj = json.loads(data or b"{}")
    except ValueError:
        obj = {}
    if not isinstance(obj, dict):
        obj = {"items": obj}
    obj["padding"] = ""
    base = len(json.dumps(obj))
    obj["padding"] = " " * max(0, size - base)
    return json.dumps(obj).encode()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def setup(self):
        super().setup()
        with State.lock:
            State.connection_serial += 1
            self.connection_serial = State.connection_serial
            State.connections[self.connection_serial] = self.connection

    def finish(self):
        with State.lock:
            State.connections.pop(self.connection_serial, None)
        super().finish()

    def base_url(self):
        """The address this request came in on, as the Web API names it."""
        scheme = "https" if self.server.tls else "http"
        return "%s://127.0.0.1:%d" % (scheme, self.server.server_address[1])

    def _body(self):
        n = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(n) if n > 0 else b""

    def _send(self, status, ctype, data, truncate=False, headers=None):
        self.send_response(status)
        headers = dict(headers or {})
        if status != 304:
            self.send_header("Content-Type", ctype)
            if headers.pop("gzip", False):
                data = gzip.compress(data, compresslevel=1)
                self.send_header("Content-Encoding", "gzip")
            self.send_header("Content-Length", str(len(data)))
        else:
            data = b""
        for k, v in headers.items():
            self.send_header(k, v)
        if truncate:
            self.send_header("Connection", "close")
        self.end_headers()
        if truncate:
            # Promise the whole body, send part of it, then close.
            self.wfile.write(data[: max(1, len(data) // 2)])
            self.close_connection = True
        else:
            self.wfile.write(data)

    def _control(self, path, body):
        if path == "/_control/fault":
            spec = json.loads(body or b"{}")
            with State.lock:
                State.faults[spec["path"]] = spec
                if spec.get("hold"):
                    State.released.clear()
            return 200
        if path == "/_control/release":
            State.released.set()
            return 200
        if path == "/_control/clear":
            with State.lock:
                State.faults.clear()
            return 200
        if path == "/_control/drop_connections":
            with State.lock:
                others = [c for n, c in State.connections.items() if n != self.connection_serial]
            for c in others:
                try:
                    c.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
            return 200
        if path == "/_control/revoke_tokens":
            with State.lock:
                State.tokens.clear()
            return 200
        if path in CONTROLS:
            return CONTROLS[path](body)
        return 404

    def _fault(self, path):
        with State.lock:
            fault = State.faults.get(path)
            if not fault:
                return {}
            if fault.get("count"):
                fault["count"] -= 1
                if fault["count"] == 0:
                    del State.faults[path]
            return dict(fault)

    def _handle(self, method):
        parsed = urllib.parse.urlsplit(self.path)
        path, query = parsed.path, urllib.parse.parse_qs(parsed.query)
        body = self._body()
        if path.startswith("/_control/"):
            status = self._control(path, body)
            self._send(status, "text/plain", b"")
            return
        fault = self._fault(path)
        if fault.get("delay_ms"):
            time.sleep(fault["delay_ms"] / 1000.0)
        if fault.get("hold"):
            State.released.wait()
        headers = {}
        for (m, prefix, handler) in ROUTES:
            if m == method and (path == prefix or (prefix.endswith("/") and path.startswith(prefix))):
                reply = handler(self, path, query, body)
                status, ctype, data = reply[:3]
                headers = dict(reply[3]) if len(reply) > 3 else {}
                break
        else:
            status, ctype, data = 404, "text/plain", b"not found\n"
        webapi = path.startswith("/v1/")
        if fault.get("status"):
            status = fault["status"]
            if webapi and status >= 400 and "body" not in fault:
                ctype, data = "application/json", error_body(status, "scripted fault")
                headers.pop("ETag", None)
        if fault.get("body") is not None:
            data = fault["body"].encode()
            ctype = "application/json"
        if fault.get("content_type"):
            ctype = fault["content_type"]
        if fault.get("body_bytes"):
            data = pad_json(data, fault["body_bytes"])
        if fault.get("location"):
            status, ctype, data = 302, "text/plain", b""
            headers = {"Location": fault["location"]}
        extra = {"scheme": "https" if self.server.tls else "http", "query": parsed.query,
                 "auth": token_serial(self), "connection": self.connection_serial}
        if webapi:
            extra.update({"if_none_match": self.headers.get("If-None-Match"),
                          "content_type": self.headers.get("Content-Type"),
                          "accept_encoding": self.headers.get("Accept-Encoding"),
                          "body": body.decode("utf-8", "replace")})
            # Compressed when the client takes it, as the real service does.
            if "gzip" in (self.headers.get("Accept-Encoding") or "") and data:
                headers["gzip"] = True
        log_request(method, path, status, extra)
        if fault.get("raw") is not None:
            self.wfile.write(fault["raw"].encode("latin-1"))
            self.close_connection = True
            return
        self._send(status, ctype, data, truncate=bool(fault.get("truncate")), headers=headers)

    def do_GET(self):
        self._handle("GET")

    def do_POST(self):
        self._handle("POST")

    def do_PUT(self):
        self._handle("PUT")

    def do_DELETE(self):
        self._handle("DELETE")


class Server(ThreadingHTTPServer):
    daemon_threads = True
    tls = None  # the server's SSLContext on the HTTPS listener

    def finish_request(self, request, client_address):
        # The TLS handshake runs on the request's own thread, so a client
        # that stalls or refuses the certificate holds up nobody else.
        request.settimeout(30)
        if self.tls:
            try:
                request = self.tls.wrap_socket(request, server_side=True)
            except (ssl.SSLError, OSError):
                return
        super().finish_request(request, client_address)


def make_test_ca(folder):
    """A CA and a server certificate for 127.0.0.1 and localhost, made with
    the openssl tool; returns (CA certificate, server certificate, server
    key) paths."""
    def run(*args):
        subprocess.run(["openssl"] + list(args), cwd=folder, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    run("req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
        "-subj", "/CN=Tunelox demo backend test CA",
        "-addext", "basicConstraints=critical,CA:TRUE",
        "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    run("req", *ec, "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1")
    with open(os.path.join(folder, "server.ext"), "w") as f:
        f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
    run("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
        "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "server.ext")
    return tuple(os.path.join(folder, n) for n in ("ca.pem", "server.pem", "server.key"))


def load_route_modules():
    """webapi.py, and accounts.py when present, add their routes."""
    here = os.path.dirname(os.path.abspath(__file__))
    if here not in sys.path:
        sys.path.insert(0, here)
    for name in ("webapi", "accounts"):
        if os.path.exists(os.path.join(here, name + ".py")):
            importlib.import_module(name).register(ROUTES)


def write_atomic(path, text):
    tmp = path + ".tmp"
    with open(tmp, "w") as f:
        f.write(text)
    os.rename(tmp, path)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port-file", required=True)
    ap.add_argument("--log")
    args = ap.parse_args()
    State.log_path = args.log
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    load_route_modules()
    folder = tempfile.mkdtemp(prefix="tn-backend-ca-")
    try:
        ca, cert, key = make_test_ca(folder)
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(cert, key)
        plain = Server(("127.0.0.1", 0), Handler)
        secure = Server(("127.0.0.1", 0), Handler)
        secure.tls = tls
        State.http_port = plain.server_address[1]
        State.https_port = secure.server_address[1]
        threading.Thread(target=secure.serve_forever, daemon=True).start()
        shutil.copyfile(ca, args.port_file + ".ca.pem")
        write_atomic(args.port_file + ".https", str(secure.server_address[1]))
        write_atomic(args.port_file, str(plain.server_address[1]))
        plain.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
