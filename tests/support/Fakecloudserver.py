#!/usr/bin/env python3
"""A fake cloud service for the cloud tests, on 127.0.0.1 and an ephemeral port.

Usage: Fakecloudserver.py <state folder>
Writes the port to <folder>/port once listening; runs until killed.

Test endpoints (the cloud layer's own checks):
  GET  /test/bytes?n=N          N body bytes, byte i = i % 251
  GET  /test/slow?n=N&chunk=C&delay=MS   the same, C bytes at a time with a pause
  GET  /test/redirect           302 to /test/bytes?n=5
  GET  /test/endless            a body without a length that does not end (the pattern
                                over and over) until the client goes; at most 1 GiB or 5 minutes
  POST /test/echo               the request body back
Service endpoints:
  POST /oauth2/token            code -> token JSON (codes registered through control)
  Each service lives in its own module beside this file, named Fake<service>.py,
  found and registered at start. A service module defines
    handle(h, method, path, query, body) -> bool   True when it answered
    reset()                                        back to the empty state
  and may define
    control(h, path, body) -> bool                 its own /__fake/... calls
  h is the request's Handler: h.reply(), h.json_reply(), h.take_code(), h.headers.
Control (never logged):
  POST /__fake/reset            empties the log, faults, codes and every service
  POST /__fake/fault            JSON {"path","status","truncate","badjson"}
  POST /__fake/code             JSON {"code","token"}: the token reply for a code
  GET  /__fake/log              every logged request as "<length>\\n<raw bytes>"
  POST /__fake/door             JSON {"prefix","after"}: a second port that answers as this one
                                until it has answered `after` requests whose path starts with
                                prefix, and then stops listening (a service lost part way);
                                the reply is the port. Every reply there closes its connection.
"""
import importlib
import json
import os
import socketserver
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

LOCK = threading.Lock()
STATE = {"log": [], "faults": {}, "codes": {}}
DOORS = []


SERVICES = []


def load_services():
    """Every Fake<service>.py beside this file that can handle requests."""
    here = os.path.dirname(os.path.abspath(__file__))
    if here not in sys.path:
        sys.path.insert(0, here)
    own = os.path.basename(__file__)
    for name in sorted(os.listdir(here)):
        if name.startswith("Fake") and name.endswith(".py") and name != own:
            module = importlib.import_module(name[:-3])
            if hasattr(module, "handle") and hasattr(module, "reset"):
                SERVICES.append(module)


def reset_state():
    with LOCK:
        STATE["log"] = []
        STATE["faults"] = {}
        STATE["codes"] = {}
        doors = DOORS[:]
        del DOORS[:]
    for door in doors:
        close_door(door)
    for service in SERVICES:
        service.reset()


class RecordingReader:
    """Keeps every byte the handler reads, so the log is the request as sent."""

    def __init__(self, inner):
        self.inner = inner
        self.seen = bytearray()

    def readline(self, limit=-1):
        line = self.inner.readline(limit)
        self.seen += line
        return line

    def read(self, n=-1):
        data = self.inner.read(n)
        self.seen += data
        return data

    def __getattr__(self, name):
        return getattr(self.inner, name)


def pattern(n):
    return bytes(i % 251 for i in range(n))


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):  # quiet: tokens must not reach any output
        pass

    def handle_one_request(self):
        self.rfile = RecordingReader(self.rfile)
        super().handle_one_request()

    def end_headers(self):
        # A door must not keep a connection open past the moment it closes.
        if getattr(self.server, "door", None) is not None:
            self.send_header("Connection", "close")
        super().end_headers()

    def pass_door(self, path):
        """Counts a request through a door; the one that uses it up closes it
        before it is answered, so the next connection is refused."""
        door = getattr(self.server, "door", None)
        if door is None or not path.startswith(door["prefix"]):
            return
        with LOCK:
            door["passed"] += 1
            last = door["passed"] == door["after"]
        if last:
            close_door(self.server)

    def body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def reply(self, status, data, content_type="application/octet-stream", extra=None, announce=None):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data) if announce is None else announce))
        for key, value in (extra or {}).items():
            self.send_header(key, value)
        self.end_headers()
        self.wfile.write(data)

    def json_reply(self, status, value, extra=None):
        self.reply(status, json.dumps(value).encode(), "application/json", extra)

    def take_code(self, code):
        """The token reply registered for a code, once; None when unknown."""
        with LOCK:
            return STATE["codes"].pop(code, None)

    def dispatch(self):
        parsed = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(parsed.query))
        body = self.body()
        if parsed.path.startswith("/__fake/"):
            return self.control(parsed.path, body)
        with LOCK:
            STATE["log"].append(bytes(self.rfile.seen))
            fault = STATE["faults"].get(parsed.path)
        self.pass_door(parsed.path)
        if fault:
            return self.faulty(fault)
        if parsed.path == "/test/bytes":
            return self.reply(200, pattern(int(query.get("n", "0"))))
        if parsed.path == "/test/slow":
            return self.slow(int(query.get("n", "0")), int(query.get("chunk", "1024")), int(query.get("delay", "50")))
        if parsed.path == "/test/endless":
            return self.endless()
        if parsed.path == "/test/redirect":
            return self.reply(302, b"", extra={"Location": "/test/bytes?n=5"})
        if parsed.path == "/test/echo":
            return self.reply(200, body)
        for service in SERVICES:
            if service.handle(self, self.command, parsed.path, query, body):
                return None
        if parsed.path == "/oauth2/token":
            return self.token(body)
        return self.reply(404, b'{"error": "not_found"}', "application/json")

    def faulty(self, fault):
        data = fault.get("body", "").encode()
        if fault.get("badjson"):
            data = b'{"access_token": "unterminated'
        if fault.get("truncate"):
            self.reply(fault.get("status", 200), data[: len(data) // 2], announce=len(data))
            self.close_connection = True
            return
        self.reply(fault.get("status", 500), data, "application/json")

    def slow(self, n, chunk, delay_ms):
        data = pattern(n)
        self.send_response(200)
        self.send_header("Content-Length", str(n))
        self.end_headers()
        for start in range(0, n, chunk):
            try:
                self.wfile.write(data[start : start + chunk])
                self.wfile.flush()
            except OSError:
                return
            time.sleep(delay_ms / 1000.0)

    def endless(self):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True
        block = pattern(251 * 256)
        sent, started = 0, time.monotonic()
        while sent < (1 << 30) and time.monotonic() - started < 300:
            try:
                self.wfile.write(block)
            except OSError:
                return
            sent += len(block)

    def token(self, body):
        form = dict(urllib.parse.parse_qsl(body.decode("latin-1")))
        reply = self.take_code(form.get("code", ""))
        if reply is None:
            return self.reply(400, b'{"error": "invalid_grant"}', "application/json")
        return self.reply(200, reply.encode(), "application/json")

    def control(self, path, body):
        if path == "/__fake/reset":
            reset_state()
            return self.reply(200, b"ok")
        if path == "/__fake/fault":
            fault = json.loads(body or b"{}")
            with LOCK:
                STATE["faults"][fault["path"]] = fault
            return self.reply(200, b"ok")
        if path == "/__fake/code":
            entry = json.loads(body or b"{}")
            with LOCK:
                STATE["codes"][entry["code"]] = entry["token"]
            return self.reply(200, b"ok")
        if path == "/__fake/door":
            spec = json.loads(body or b"{}")
            door = open_door(spec.get("prefix", ""), int(spec.get("after", 1)))
            return self.reply(200, str(door.server_address[1]).encode())
        if path == "/__fake/log":
            with LOCK:
                data = b"".join(b"%d\n" % len(entry) + entry for entry in STATE["log"])
            return self.reply(200, data)
        for service in SERVICES:
            if hasattr(service, "control") and service.control(self, path, body):
                return None
        return self.reply(404, b"")

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = dispatch


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def server_bind(self):
        # The stock bind looks the host's name up, which can hang without DNS.
        socketserver.TCPServer.server_bind(self)
        self.server_name, self.server_port = self.server_address[:2]


def open_door(prefix, after):
    door = Server(("127.0.0.1", 0), Handler)
    door.door = {"prefix": prefix, "after": after, "passed": 0, "closed": False}
    with LOCK:
        DOORS.append(door)
    threading.Thread(target=door.serve_forever, daemon=True).start()
    return door


def close_door(door):
    """Stops the door's loop and closes its listening socket (from any thread but the loop's)."""
    with LOCK:
        if door.door["closed"]:
            return
        door.door["closed"] = True
    door.shutdown()
    socketserver.TCPServer.server_close(door)


def main():
    folder = sys.argv[1]
    load_services()
    server = Server(("127.0.0.1", 0), Handler)
    port_file = os.path.join(folder, "port")
    with open(port_file + ".new", "w") as handle:
        handle.write(str(server.server_address[1]))
    os.replace(port_file + ".new", port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
