#!/usr/bin/python3
"""The demo backend: one HTTP server on 127.0.0.1 for the streaming
engine stand-in (login, catalogue, track audio metadata, access tokens)
and for downloads (images, a gzip body), with faults scripted per path.

  backend.py --port-file FILE [--log FILE]

The port is chosen at start and written to --port-file once the server
listens. Every request is appended to --log as a JSON line
{"method", "path", "status"} (bodies are never logged: they carry
credentials).

Faults: POST /_control/fault with a JSON body
  {"path": "/engine/login", "status": 500, "delay_ms": 0, "truncate": false}
applies to every later request of that path (exact path, query ignored);
POST /_control/clear removes them all.

Routes live in ROUTES: (method, path prefix) -> handler, so the Web API
and the accounts endpoints can be added beside the engine's."""
import argparse
import gzip
import json
import os
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

USERS = {"demo": {"password": "demo-pass", "blob": "demo-blob-0001", "canonical": "demo"}}

CATALOGUE = [
    # uri, name, artist, album, image id, duration ms
    ("tunelox:track:0001", "First Light", "Demo Artist", "Demo Album", "img0001", 180000),
    ("tunelox:track:0002", "Second Wind", "Demo Artist", "Demo Album", "img0002", 200000),
    ("tunelox:track:0003", "Third Time", "Other Artist", "Other Album", "img0003", 150000),
]

# A small JPEG-looking fixture per image id (the service only stores it).
def image_bytes(image_id):
    return b"\xff\xd8\xff\xe0" + image_id.encode() * 64 + b"\xff\xd9"

PLAIN = b"plain body of the demo backend\n" * 32
GZIP_PAYLOAD = b"unpacked body of the gzip fixture\n" * 64


class State:
    lock = threading.Lock()
    faults = {}
    log_path = None


def log_request(method, path, status):
    if not State.log_path:
        return
    line = json.dumps({"method": method, "path": path, "status": status})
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
    return 200, "text/plain", ("\n".join(lines) + "\n").encode()


def engine_track(req, path, query, body):
    uri = urllib.parse.unquote(path[len("/engine/track/"):])
    for (u, n, a, al, i, d) in CATALOGUE:
        if u == uri:
            return 200, "text/plain", ("%d\t44100\t2\n" % d).encode()
    return 404, "text/plain", b"unknown track\n"


def engine_token(req, path, query, body):
    return 200, "text/plain", b"demo-access-token\n"


def images(req, path, query, body):
    name = path[len("/images/"):]
    if not name.endswith(".jpg") or "/" in name:
        return 404, "text/plain", b"no image\n"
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

class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def _body(self):
        n = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(n) if n > 0 else b""

    def _send(self, status, ctype, data, truncate=False):
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Connection", "close")
        self.end_headers()
        if truncate:
            # Promise the whole body, send part of it, then close.
            self.wfile.write(data[: max(1, len(data) // 2)])
        else:
            self.wfile.write(data)
        self.close_connection = True

    def _control(self, path, body):
        if path == "/_control/fault":
            spec = json.loads(body or b"{}")
            with State.lock:
                State.faults[spec["path"]] = spec
            return 200
        if path == "/_control/clear":
            with State.lock:
                State.faults.clear()
            return 200
        return 404

    def _handle(self, method):
        parsed = urllib.parse.urlsplit(self.path)
        path, query = parsed.path, urllib.parse.parse_qs(parsed.query)
        body = self._body()
        if path.startswith("/_control/"):
            status = self._control(path, body)
            self._send(status, "text/plain", b"")
            return
        with State.lock:
            fault = dict(State.faults.get(path, {}))
        if fault.get("delay_ms"):
            time.sleep(fault["delay_ms"] / 1000.0)
        for (m, prefix, handler) in ROUTES:
            if m == method and (path == prefix or (prefix.endswith("/") and path.startswith(prefix))):
                status, ctype, data = handler(self, path, query, body)
                break
        else:
            status, ctype, data = 404, "text/plain", b"not found\n"
        if fault.get("status"):
            status = fault["status"]
        log_request(method, path, status)
        self._send(status, ctype, data, truncate=bool(fault.get("truncate")))

    def do_GET(self):
        self._handle("GET")

    def do_POST(self):
        self._handle("POST")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port-file", required=True)
    ap.add_argument("--log")
    args = ap.parse_args()
    State.log_path = args.log
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    tmp = args.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(tmp, args.port_file)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
