#!/usr/bin/python3
"""The simulated phone: the streaming app's end of the companion link.

Listens on the RFCOMM socket of the host layer
(<root>/run/bt/<address without ':'>-<uuid lower case>.sock), speaks link
frames with ACKs, MessagePack and WAMP as router (HELLO -> CHALLENGE ->
AUTHENTICATE -> WELCOME) and as callee/publisher (messages a test asks it to
send). Its wire code is written from the frame and MessagePack rules alone,
independent of the watch's, so the two check each other.

Everything it sees is appended to the record file as JSON lines:
  {"event": "listening"} / "connected" / "disconnected"
  {"event": "frame", "type": 0, "seq": s, "hex": "...", "msg": ...}
  {"event": "ack", "seq": s, "hex": "..."}
  {"event": "bad_frame", "why": "...", "hex": "..."}
  {"event": "auth", "ok": true, "signature": "..."}
  {"event": "launch", "request": {...}}
  {"event": "sent", "what": "...", "hex": "..."}

The script file (JSON) sets the router's answers:
  secret      the client secret that AUTHENTICATE must be signed with
  challenge   text of the CHALLENGE sent in answer to HELLO (none: WELCOME
              follows HELLO directly)
  welcome     the WELCOME message (default [2, 1, {"app_version": "8.5.0.1",
              "date_time": "x"}]); null sends none
  withhold_acks  how many data frames get no ACK
  wait_launch    listen on the RFCOMM socket only after a remote launch
  procedures  the callee's answers by procedure name: {"result": obj} sends
              [50, id, {}, obj], {"result_raw": [..]} sends [50, id] and
              the rest as given, {"error": uri} sends [8, 48, id, {}, uri];
              a list of such answers is used one per call, the last one for
              every later call; a procedure not named is not answered
  images      the pictures get_image and get_thumbnail_image serve, by the
              id asked for: {"size": n, "seed": k} (n bytes, byte i being
              (i * 7 + k) % 256) or {"base64": text}; the RESULT is
              [50, id, {}, {"image_id": id, "image_data": <base64>}], an id
              not named gets [8, 48, id, {}, "com.tunelox.error.not_found"]
              (a "procedures" entry for these procedures takes precedence)
  subscribe_error  topics whose SUBSCRIBE gets [8, 32, id, {}, uri]
  companion   answers to companion-request messages by the msgId of the
              message's JSON text: a JSON value is sent back as its compact
              text, {"raw": text} as the text itself; a message whose msgId
              is not named is not answered
  accessory   the same for accessory-protocol data (sent back as bytes)

The phone's message channels: the watch hands companion-request messages
to run/bt/<address>-companion.sock and accessory-protocol data to
run/bt/<address>-accessory.sock (a JSON line each, as the host layer
records them); answers go to the sending program's control socket
(run/apps/<app id>.ctl) as the host layer's frame {"type": "companion",
"answer_id", "text"} or {"type": "accessory", "service", "data": bytes}.
Records: {"event": "companion" | "accessory", "request": {...}},
{"event": "answered", "channel", "app", "text"}.

Tests steer it at run time through the control socket (one JSON command a
line): {"send": msg}, {"send_msgpack_hex": h}, {"send_raw_hex": h},
{"send_bad_checksum": msg}, {"send_after_garbage": msg, "garbage": h},
{"send_oversized": n}, {"send_split": msg,
"parts": n}, {"send_two": [m1, m2]}, {"withhold_acks": n}, {"close": true},
{"publish": topic, "payload": obj, "publication": n} (an EVENT for the
watch's subscription of the topic; recorded as "no_subscription" when
there is none; "subscription" names the id then), {"procedures": {...}}
and {"images": {...}} (answers from now on, merged into the script's),
{"welcome": msg} (the WELCOME of later sessions; null sends none),
{"companion": {...}} and {"accessory": {...}} (answers from now on),
{"companion_answer": {"app", "answer_id", "text"}} and
{"accessory_data": {"app", "service", "text" or "hex"}} (sent at once).

SUBSCRIBE is answered [33, id, subscription] with subscriptions numbered
from 101; UNSUBSCRIBE with [35, id]. Records: {"event": "call", "msg"},
{"event": "subscribe", "topic", "subscription"}, {"event": "unsubscribe"}.
"""

import argparse
import base64
import hashlib
import hmac
import json
import os
import selectors
import socket
import struct
import sys
import time

import msgpack

START, END, ESC = 0x7E, 0x7C, 0x7D
SERVICE_UUID = "7FBE865E-518B-462A-B31B-90ACF6A472FC"
IMAGE_PROCEDURES = ("com.tunelox.get_image", "com.tunelox.get_thumbnail_image")


def crc16(data):
    """CRC-16/CCITT-FALSE, bit by bit."""
    crc = 0xFFFF
    for b in data:
        crc ^= b << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021) if crc & 0x8000 else (crc << 1)
            crc &= 0xFFFF
    return crc


def escape(data):
    out = bytearray()
    for b in data:
        if b in (START, END, ESC):
            out += bytes((ESC, b ^ 0x20))
        else:
            out.append(b)
    return bytes(out)


def frame(payload, ftype, seq, corrupt=False):
    length = len(payload).to_bytes(4, "little")
    crc = crc16(bytes((ftype, seq)) + length + payload)
    if corrupt:
        crc ^= 0x0001
    return (bytes((START, ftype, seq)) + escape(length + payload) + escape(crc.to_bytes(2, "big"))
            + bytes((END,)))


def unframe(raw):
    """(type, seq, payload) or raises ValueError."""
    i = raw.find(bytes((START,)))
    if i < 0:
        raise ValueError("no start byte")
    body = raw[i + 1:]
    if len(body) < 3 or body[-1] != END:
        raise ValueError("short frame")
    ftype, seq = body[0], body[1]
    decoded = bytearray()
    it = iter(body[2:-1])
    for b in it:
        if b == ESC:
            decoded.append(next(it) ^ 0x20)
        else:
            decoded.append(b)
    if len(decoded) < 6:
        raise ValueError("short frame")
    covered, received = bytes(decoded[:-2]), int.from_bytes(decoded[-2:], "big")
    if crc16(bytes((ftype, seq)) + covered) != received:
        raise ValueError("checksum")
    return ftype, seq, covered[4:]


class Phone:
    def __init__(self, args, script):
        self.args = args
        self.script = script
        self.record_path = args.record
        self.sel = selectors.DefaultSelector()
        self.conn = None
        self.inbuf = bytearray()
        self.out_seq = 0
        self.withhold = int(script.get("withhold_acks", 0))
        self.challenge = script.get("challenge")
        self.rfcomm = None
        self.subscriptions = {}
        self.next_subscription = 101
        self.answers_used = {}
        compact = args.address.replace(":", "")
        bt_dir = os.path.join(args.root, "run", "bt")
        os.makedirs(bt_dir, exist_ok=True)
        self.rfcomm_path = os.path.join(bt_dir, "%s-%s.sock" % (compact, args.uuid.lower()))
        self.remote_path = os.path.join(bt_dir, "%s-remote.sock" % compact)
        self.companion_path = os.path.join(bt_dir, "%s-companion.sock" % compact)
        self.accessory_path = os.path.join(bt_dir, "%s-accessory.sock" % compact)
        self.control_path = args.control or os.path.join(bt_dir, "phone-control.sock")

    # ---- records -------------------------------------------------------
    def record(self, **entry):
        with open(self.record_path, "a") as f:
            f.write(json.dumps(entry, separators=(",", ":")) + "\n")

    # ---- sockets -------------------------------------------------------
    def listen(self, path, handler):
        try:
            os.unlink(path)
        except FileNotFoundError:
            pass
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        s.bind(path)
        s.listen(4)
        s.setblocking(False)
        self.sel.register(s, selectors.EVENT_READ, handler)
        return s

    def start_rfcomm(self):
        if self.rfcomm is None:
            self.rfcomm = self.listen(self.rfcomm_path, self.on_accept)
            self.record(event="listening")

    def on_accept(self, sock):
        conn, _ = sock.accept()
        # A reconnecting watch may come back before its old socket's end
        # was read: the newest connection is the link.
        self.drop_conn()
        conn.setblocking(False)
        self.conn = conn
        self.inbuf = bytearray()
        self.sel.register(conn, selectors.EVENT_READ, self.on_data)
        self.record(event="connected")

    def drop_conn(self):
        if self.conn is not None:
            self.sel.unregister(self.conn)
            self.conn.close()
            self.conn = None
            self.record(event="disconnected")

    def write(self, data):
        if self.conn is None:
            return
        self.conn.setblocking(True)
        try:
            self.conn.sendall(data)
        except OSError:
            pass
        self.conn.setblocking(False)

    # ---- frames in -----------------------------------------------------
    def on_data(self, conn):
        try:
            chunk = conn.recv(65536)
        except (BlockingIOError, InterruptedError):
            return
        except OSError:
            chunk = b""
        if not chunk:
            self.drop_conn()
            return
        self.inbuf += chunk
        while True:
            end = self.inbuf.find(bytes((END,)))
            if end < 0:
                return
            raw = bytes(self.inbuf[:end + 1])
            del self.inbuf[:end + 1]
            self.on_frame(raw)

    def on_frame(self, raw):
        try:
            ftype, seq, payload = unframe(raw)
        except (ValueError, StopIteration) as e:
            self.record(event="bad_frame", why=str(e), hex=raw.hex())
            return
        if ftype == 1:
            self.record(event="ack", seq=seq, hex=raw.hex())
            return
        try:
            msg = msgpack.unpackb(payload, raw=False, strict_map_key=False)
        except Exception as e:  # what the watch sent must decode
            self.record(event="bad_frame", why="msgpack: %s" % e, hex=payload.hex())
            msg = None
        self.record(event="frame", type=ftype, seq=seq, hex=payload.hex(), msg=msg)
        if self.withhold > 0:
            self.withhold -= 1
        else:
            self.write(frame(b"", 1, 0 if seq == 1 else 1))
        if isinstance(msg, list) and msg:
            self.route(msg)

    # ---- the router ----------------------------------------------------
    def route(self, msg):
        code = msg[0]
        if code == 1:
            if self.challenge is not None:
                self.send([4, "wampcra", {"challenge": self.challenge}])
            else:
                self.send_welcome()
        elif code == 5:
            secret = self.script.get("secret", "")
            want = hmac.new(secret.encode(), (self.challenge or "").encode(), hashlib.sha256).hexdigest()
            sig = msg[1] if len(msg) > 1 else None
            self.record(event="auth", ok=(sig == want), signature=sig)
            if sig == want:
                self.send_welcome()
        elif code == 48 and len(msg) >= 4:
            self.record(event="call", msg=msg)
            answer = self.answer_for(msg)
            if answer is None:
                return
            if "result" in answer:
                self.send([50, msg[1], {}, answer["result"]])
            elif "result_raw" in answer:
                self.send([50, msg[1]] + list(answer["result_raw"]))
            elif "error" in answer:
                self.send([8, 48, msg[1], {}, answer["error"]])
        elif code == 32 and len(msg) >= 4:
            topic = msg[3]
            if topic in self.script.get("subscribe_error", []):
                self.send([8, 32, msg[1], {}, "wamp.error.not_authorized"])
                return
            sub = self.next_subscription
            self.next_subscription += 1
            self.subscriptions[topic] = sub
            self.record(event="subscribe", topic=topic, subscription=sub)
            self.send([33, msg[1], sub])
        elif code == 34 and len(msg) >= 3:
            for topic, sub in list(self.subscriptions.items()):
                if sub == msg[2]:
                    del self.subscriptions[topic]
            self.record(event="unsubscribe", subscription=msg[2])
            self.send([35, msg[1]])

    def answer_for(self, msg):
        procedure = msg[3]
        answer = self.script.get("procedures", {}).get(procedure)
        if isinstance(answer, list):
            used = self.answers_used.get(procedure, 0)
            self.answers_used[procedure] = used + 1
            answer = answer[min(used, len(answer) - 1)] if answer else None
        if answer is not None or procedure not in IMAGE_PROCEDURES:
            return answer
        kwargs = msg[5] if len(msg) > 5 and isinstance(msg[5], dict) else {}
        image = self.script.get("images", {}).get(kwargs.get("id"))
        if image is None:
            return {"error": "com.tunelox.error.not_found"}
        if "base64" in image:
            data = image["base64"]
        else:
            seed = int(image.get("seed", 0))
            raw = bytes((i * 7 + seed) % 256 for i in range(int(image.get("size", 0))))
            data = base64.b64encode(raw).decode()
        return {"result": {"image_id": kwargs.get("id"), "image_data": data}}

    def send_welcome(self):
        welcome = self.script.get("welcome", [2, 1, {"app_version": "8.5.0.1", "date_time": "x"}])
        if welcome is not None:
            self.send(welcome)

    # ---- frames out ----------------------------------------------------
    def next_seq(self):
        seq = self.out_seq
        self.out_seq ^= 1
        return seq

    def send_bytes(self, payload, what, corrupt=False):
        data = frame(payload, 0, self.next_seq(), corrupt)
        self.record(event="sent", what=what, hex=payload.hex())
        self.write(data)
        return data

    def send(self, msg):
        self.send_bytes(msgpack.packb(msg, use_bin_type=True), "msg")

    # ---- control -------------------------------------------------------
    @staticmethod
    def read_json_lines(sock):
        """Accepts one connection and returns the JSON lines it sent."""
        conn, _ = sock.accept()
        conn.setblocking(True)
        data = b""
        while True:
            part = conn.recv(65536)
            if not part:
                break
            data += part
        conn.close()
        return [json.loads(line) for line in data.decode().splitlines() if line.strip()]

    def on_control_accept(self, sock):
        for cmd in self.read_json_lines(sock):
            self.command(cmd)

    def command(self, cmd):
        if "send" in cmd:
            self.send(cmd["send"])
        if "send_msgpack_hex" in cmd:
            self.send_bytes(bytes.fromhex(cmd["send_msgpack_hex"]), "msgpack")
        if "send_raw_hex" in cmd:
            self.write(bytes.fromhex(cmd["send_raw_hex"]))
        if "send_bad_checksum" in cmd:
            self.send_bytes(msgpack.packb(cmd["send_bad_checksum"]), "bad_checksum", corrupt=True)
        if "send_oversized" in cmd:
            # A frame that never ends within the bound: start, header, then
            # n plain bytes, then the end byte.
            n = int(cmd["send_oversized"])
            self.write(bytes((START, 0, 0)) + b"\x41" * n + bytes((END,)))
        if "send_split" in cmd:
            data = frame(msgpack.packb(cmd["send_split"]), 0, self.next_seq())
            parts = max(1, int(cmd.get("parts", 3)))
            step = max(1, len(data) // parts)
            for i in range(0, len(data), step):
                self.write(data[i:i + step])
                time.sleep(0.05)
        if "send_two" in cmd:
            data = b"".join(frame(msgpack.packb(m), 0, self.next_seq()) for m in cmd["send_two"])
            self.write(data)
        if "send_after_garbage" in cmd:
            noise = bytes.fromhex(cmd.get("garbage", "01027c7d"))
            self.write(noise + frame(msgpack.packb(cmd["send_after_garbage"]), 0, self.next_seq()))
        if "withhold_acks" in cmd:
            self.withhold = int(cmd["withhold_acks"])
        if "welcome" in cmd:
            self.script["welcome"] = cmd["welcome"]
        if "companion_answer" in cmd:
            a = cmd["companion_answer"]
            self.to_watch(a["app"], "companion", {"type": "companion", "answer_id": a["answer_id"], "text": a["text"]})
        if "accessory_data" in cmd:
            a = cmd["accessory_data"]
            data = bytes.fromhex(a["hex"]) if "hex" in a else a["text"].encode()
            self.to_watch(a["app"], "accessory", {"type": "accessory", "service": a["service"], "data": data})
        for key in ("procedures", "images", "companion", "accessory"):
            if key in cmd:
                self.script.setdefault(key, {}).update(cmd[key])
                if key == "procedures":
                    for name in cmd[key]:
                        self.answers_used.pop(name, None)
        if "publish" in cmd:
            sub = self.subscriptions.get(cmd["publish"])
            if sub is None:
                sub = cmd.get("subscription")
            if sub is None:
                self.record(event="no_subscription", topic=cmd["publish"])
            else:
                self.send([36, sub, int(cmd.get("publication", 1)), {}, [], cmd.get("payload", {})])
        if cmd.get("close"):
            self.drop_conn()
        self.record(event="command_done", command=sorted(cmd.keys()))

    def on_remote(self, sock):
        for request in self.read_json_lines(sock):
            self.record(event="launch", request=request)
            self.start_rfcomm()

    # ---- message channels -----------------------------------------------
    def to_watch(self, app, channel, message):
        """One frame to the program's control socket: a 4-byte little-endian
        length and a MessagePack map."""
        payload = msgpack.packb(message, use_bin_type=True)
        path = os.path.join(self.args.root, "run", "apps", app + ".ctl")
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            s.connect(path)
            s.sendall(struct.pack("<I", len(payload)) + payload)
        except OSError as e:
            self.record(event="answer_failed", channel=channel, app=app, why=str(e))
            return
        finally:
            s.close()
        text = message.get("text")
        if text is None:
            text = message["data"].decode(errors="replace")
        self.record(event="answered", channel=channel, app=app, text=text)

    def scripted_answer(self, channel, text):
        """The script's answer to a message whose JSON text names a msgId."""
        try:
            msg_id = json.loads(text).get("msgId")
        except (ValueError, TypeError, AttributeError):
            return None
        answer = self.script.get(channel, {}).get(msg_id)
        if answer is None:
            return None
        if isinstance(answer, dict) and "raw" in answer:
            return answer["raw"]
        return json.dumps(answer, separators=(",", ":"))

    def on_companion(self, sock):
        for request in self.read_json_lines(sock):
            self.record(event="companion", request=request)
            answer = self.scripted_answer("companion", request.get("text") or "")
            if answer is not None:
                self.to_watch(request["from"], "companion",
                              {"type": "companion", "answer_id": request["answer_id"], "text": answer})

    def on_accessory(self, sock):
        for request in self.read_json_lines(sock):
            self.record(event="accessory", request=request)
            text = request.get("text") or bytes.fromhex(request.get("hex", "")).decode(errors="replace")
            answer = self.scripted_answer("accessory", text)
            if answer is not None:
                self.to_watch(request["from"], "accessory",
                              {"type": "accessory", "service": request["service"], "data": answer.encode()})

    def run(self):
        self.listen(self.remote_path, self.on_remote)
        self.listen(self.companion_path, self.on_companion)
        self.listen(self.accessory_path, self.on_accessory)
        self.listen(self.control_path, self.on_control_accept)
        if not self.script.get("wait_launch"):
            self.start_rfcomm()
        else:
            self.record(event="waiting")
        while True:
            for key, _ in self.sel.select():
                key.data(key.fileobj)


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--root", default=os.environ.get("TN_HOST_ROOT"))
    p.add_argument("--address", required=True)
    p.add_argument("--uuid", default=SERVICE_UUID)
    p.add_argument("--record", required=True)
    p.add_argument("--script")
    p.add_argument("--control")
    args = p.parse_args()
    if not args.root:
        p.error("--root or TN_HOST_ROOT is needed")
    script = {}
    if args.script:
        with open(args.script) as f:
            script = json.load(f)
    Phone(args, script).run()


if __name__ == "__main__":
    sys.exit(main())
