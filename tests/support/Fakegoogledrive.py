"""The Google Drive side of the fake cloud server: sign-in, tokens and a
Drive tree keyed by item id.

Service endpoints (all under the fake's one host and port):
  GET    /o/oauth2/v2/auth          checks the sign-in parameters, 302 to the
                                    redirect address with state and a code
  POST   /oauth2/v4/token           code exchange; checks the verifier against
                                    the S256 challenge and the redirect address
  POST   /token                     refresh: a new access token
  GET    /drive/v3/about            user / storageQuota
  GET    /drive/v3/files            the query shapes of the drive client, pages
  GET    /drive/v3/files/<id>       item, or its content with alt=media (Range)
  POST   /drive/v3/files            create
  DELETE /drive/v3/files/<id>       204
  PATCH  /upload/drive/v3/files/<id>?uploadType=media      new content
  POST   /upload/drive/v3/files?uploadType=resumable       session (Location)
  PUT    <session address>          chunks: 308 until the last, then 200
Every Drive request needs "Authorization: Bearer <valid access token>".

Control (JSON bodies; never logged):
  POST /__fake/google/tokens  {"access", "refresh"}: a valid pair
  POST /__fake/google/expire  {"access"}: that access token stops working
  POST /__fake/google/item    {"parent", "name", "folder", "content", "trashed", "size", "id", "parents"}
                              -> the new item's id (parent: an id, default root; size:
                              the size the listing states instead of the content's; id: the
                              item's id instead of a new one; parents: every parent's id,
                              instead of parent, which may name ids not made yet)
  POST /__fake/google/config  {"page_size", "omit_refresh", "location_host",
                               "fail_chunk", "fail_status", "endless", "fail_parent"}
                              (endless: every listing page names a next one, at most 2000;
                              fail_parent: a listing of that id's children answers 500)
  GET  /__fake/google/items   every item as JSON (with "content" as latin-1)
  GET  /__fake/google/content?name=N  the content of the first item named N
  GET  /__fake/google/signin  the last authorize request's parameters
"""
import base64
import hashlib
import json
import re
import threading
import urllib.parse

FOLDER = "application/vnd.google-apps.folder"
ALL_FIELDS = ["id", "name", "parents", "mimeType", "version", "createdTime", "modifiedTime", "md5Checksum", "size"]
LOCK = threading.Lock()

QUERY = re.compile(
    r"^trashed = false and '(?P<parent>(?:[^'\\]|\\.)*)' in parents"
    r"(?: and name = '(?P<name>(?:[^'\\]|\\.)*)')?"
    r"(?: and mimeType (?P<op>=|!=) '" + re.escape(FOLDER) + r"')?$"
)


def fresh_state():
    return {
        "items": {},
        "clock": 0,
        "next_id": 0,
        "access": set(),
        "refresh": {},
        "codes": {},
        "sessions": {},
        "signin": {},
        "config": {"page_size": 100},
    }


STATE = fresh_state()


def reset():
    with LOCK:
        STATE.clear()
        STATE.update(fresh_state())


def unescape(text):
    return re.sub(r"\\(.)", r"\1", text)


def tick():
    STATE["clock"] += 1
    seconds = STATE["clock"]
    return "2021-03-05T%02d:%02d:%02d.%03dZ" % (seconds // 3600 % 24, seconds // 60 % 60, seconds % 60, seconds % 1000)


def new_item(parent, name, mime, content=b"", trashed=False):
    STATE["next_id"] += 1
    item_id = "id%04d" % STATE["next_id"]
    stamp = tick()
    STATE["items"][item_id] = {
        "id": item_id,
        "name": name,
        "mimeType": mime,
        "parents": [parent],
        "createdTime": stamp,
        "modifiedTime": stamp,
        "version": "1",
        "content": content,
        "trashed": trashed,
    }
    return STATE["items"][item_id]


def view(item, fields):
    full = dict(item)
    if item["mimeType"] != FOLDER:
        full["size"] = item.get("listed_size", str(len(item["content"])))
        full["md5Checksum"] = hashlib.md5(item["content"]).hexdigest()
    return {key: full[key] for key in fields if key in full}


def field_list(text):
    """The item fields of a fields parameter, flat or inside files(...)."""
    inner = re.search(r"files\(([^)]*)\)", text or "")
    names = (inner.group(1) if inner else (text or "")).split(",")
    return [name for name in names if name in ALL_FIELDS] or ["kind", "id", "name", "mimeType"]


def challenge_of(verifier):
    digest = hashlib.sha256(verifier.encode("latin-1")).digest()
    return base64.urlsafe_b64encode(digest).decode().rstrip("=")


class GoogleFake:
    """One request: the handler of the main server, its parsed address and body."""

    def __init__(self, handler, parsed, body):
        self.handler = handler
        self.path = parsed.path
        self.query = dict(urllib.parse.parse_qsl(parsed.query, keep_blank_values=True))
        self.body = body
        self.method = handler.command

    def json_reply(self, status, value, extra=None):
        self.handler.reply(status, json.dumps(value, ensure_ascii=False).encode("utf-8"), "application/json", extra)
        return True

    def error(self, status, reason):
        return self.json_reply(status, {"error": {"code": status, "message": reason}})

    # ---- sign-in and tokens ----

    def authorize(self):
        q = self.query
        with LOCK:
            STATE["signin"] = dict(q)
        wanted = ("response_type", "access_type", "scope", "redirect_uri", "client_id", "state", "code_challenge")
        if any(not q.get(key) for key in wanted) or q.get("code_challenge_method") != "S256":
            return self.error(400, "invalid_request")
        with LOCK:
            code = "4/0AbC%d" % (len(STATE["codes"]) + 1)
            STATE["codes"][code] = {"challenge": q["code_challenge"], "redirect_uri": q["redirect_uri"]}
        target = "%s?state=%s&code=%s&scope=%s" % (
            q["redirect_uri"],
            q["state"],
            urllib.parse.quote(code, safe=""),
            urllib.parse.quote(q["scope"], safe=""),
        )
        self.handler.reply(302, b"", extra={"Location": target})
        return True

    def issue(self, refresh):
        access = "ya29.A%d" % (len(STATE["access"]) + 1)
        STATE["access"].add(access)
        STATE["refresh"][refresh] = access
        return access

    def exchange(self):
        form = dict(urllib.parse.parse_qsl(self.body.decode("latin-1"), keep_blank_values=True))
        with LOCK:
            grant = STATE["codes"].pop(form.get("code", ""), None)
            if grant is None or form.get("grant_type") != "authorization_code" or not form.get("client_secret"):
                return self.error(400, "invalid_grant")
            if form.get("redirect_uri") != grant["redirect_uri"]:
                return self.error(400, "redirect_uri_mismatch")
            if challenge_of(form.get("code_verifier", "")) != grant["challenge"]:
                return self.error(400, "invalid_grant: code_verifier")
            refresh = "1//R%d" % (len(STATE["refresh"]) + 1)
            reply = {"access_token": self.issue(refresh), "expires_in": 3599, "token_type": "Bearer"}
            if not STATE["config"].get("omit_refresh"):
                reply["refresh_token"] = refresh
        return self.json_reply(200, reply)

    def refresh(self):
        form = dict(urllib.parse.parse_qsl(self.body.decode("latin-1")))
        with LOCK:
            if form.get("grant_type") != "refresh_token" or form.get("refresh_token") not in STATE["refresh"]:
                return self.error(400, "invalid_grant")
            access = self.issue(form["refresh_token"])
        return self.json_reply(200, {"access_token": access, "expires_in": 3599, "token_type": "Bearer"})

    def authorized(self):
        header = self.handler.headers.get("Authorization", "")
        with LOCK:
            return header.startswith("Bearer ") and header[7:] in STATE["access"]

    # ---- Drive ----

    def about(self):
        fields = self.query.get("fields")
        if fields == "user":
            return self.json_reply(
                200,
                {"user": {"displayName": "Zo\u00eb Tester", "emailAddress": "zoe@example.com", "permissionId": "0123"}},
            )
        if fields == "storageQuota":
            return self.json_reply(200, {"storageQuota": {"limit": "16106127360", "usage": "5368709120"}})
        return self.error(400, "fields")

    def listing(self):
        match = QUERY.match(self.query.get("q", ""))
        if not match or self.query.get("orderBy") != "name,createdTime":
            return self.error(400, "invalid query")
        parent, name, op = unescape(match.group("parent")), match.group("name"), match.group("op")
        if name is None and parent == STATE["config"].get("fail_parent"):
            return self.error(500, "backendError")
        with LOCK:
            found = [
                i
                for i in STATE["items"].values()
                if parent in i["parents"]
                and not i["trashed"]
                and (name is None or i["name"] == unescape(name))
                and (op is None or (i["mimeType"] == FOLDER) == (op == "="))
            ]
            size = STATE["config"]["page_size"]
        found.sort(key=lambda i: (i["name"], i["createdTime"]))
        start = int(self.query.get("pageToken") or 0)
        fields = self.query.get("fields", "")
        reply = {"files": [view(i, field_list(fields)) for i in found[start : start + size]]}
        endless = STATE["config"].get("endless") and name is None and start < 2000
        if (endless or start + size < len(found)) and "nextPageToken" in fields:
            reply["nextPageToken"] = str(start + size)
        return self.json_reply(200, reply)

    def item_of(self, item_id):
        with LOCK:
            return STATE["items"].get(item_id)

    def get(self, item_id):
        item = self.item_of(item_id)
        if item is None:
            return self.error(404, "notFound")
        if self.query.get("alt") != "media":
            return self.json_reply(200, view(item, field_list(self.query.get("fields"))))
        content = item["content"]
        match = re.match(r"bytes=(\d+)-(\d+)$", self.handler.headers.get("Range", ""))
        if not match:
            return self.handler.reply(200, content) or True
        first, last = int(match.group(1)), min(int(match.group(2)), len(content) - 1)
        extra = {"Content-Range": "bytes %d-%d/%d" % (first, last, len(content))}
        self.handler.reply(206, content[first : last + 1], extra=extra)
        return True

    def create(self):
        meta = json.loads(self.body or b"{}")
        with LOCK:
            item = new_item(meta["parents"][0], meta["name"], meta.get("mimeType", "application/octet-stream"))
        return self.json_reply(200, view(item, field_list(self.query.get("fields"))))

    def delete(self, item_id):
        with LOCK:
            gone = STATE["items"].pop(item_id, None)
        if gone is None:
            return self.error(404, "notFound")
        self.handler.reply(204, b"")
        return True

    def media(self, item_id):
        with LOCK:
            item = STATE["items"].get(item_id)
            if item is not None:
                item["content"] = self.body
                item["modifiedTime"] = tick()
        if item is None:
            return self.error(404, "notFound")
        return self.json_reply(200, view(item, field_list(self.query.get("fields"))))

    def start_session(self):
        meta = json.loads(self.body or b"{}")
        total = self.handler.headers.get("X-Upload-Content-Length")
        if total is None or self.handler.headers.get("X-Upload-Content-Type") != "application/octet-stream":
            return self.error(400, "upload headers")
        with LOCK:
            upload_id = "up%d" % (len(STATE["sessions"]) + 1)
            STATE["sessions"][upload_id] = {"meta": meta, "total": int(total), "data": b"", "chunks": 0}
            host = STATE["config"].get("location_host") or "127.0.0.1"
        port = self.handler.server.server_address[1]
        location = "http://%s:%d/upload/drive/v3/files?uploadType=resumable&upload_id=%s" % (host, port, upload_id)
        self.handler.reply(200, b"", extra={"Location": location})
        return True

    def chunk(self):
        match = re.match(r"bytes (\d+)-(\d+)/(\d+)$", self.handler.headers.get("Content-Range", ""))
        with LOCK:
            session = STATE["sessions"].get(self.query.get("upload_id"))
            config = STATE["config"]
            if session is None or not match:
                return self.error(404, "no session")
            session["chunks"] += 1
            if config.get("fail_chunk") == session["chunks"]:
                return self.error(config.get("fail_status", 500), "injected")
            first, last, total = (int(g) for g in match.groups())
            if first != len(session["data"]) or total != session["total"] or last - first + 1 != len(self.body):
                return self.error(400, "bad range")
            session["data"] += self.body
            if len(session["data"]) < total:
                self.handler.reply(308, b"", extra={"Range": "bytes=0-%d" % (len(session["data"]) - 1)})
                return True
            meta = session["meta"]
            item = new_item(meta["parents"][0], meta["name"], meta["mimeType"], session["data"])
        return self.json_reply(200, view(item, ["kind", "id", "name", "mimeType"]))

    def drive(self):
        if not self.authorized():
            return self.error(401, "Invalid Credentials")
        path, method = self.path, self.method
        files = "/drive/v3/files/"
        if path == "/drive/v3/about" and method == "GET":
            return self.about()
        if path == "/drive/v3/files" and method == "GET":
            return self.listing()
        if path == "/drive/v3/files" and method == "POST":
            return self.create()
        if path.startswith(files) and method in ("GET", "DELETE"):
            return self.get(path[len(files) :]) if method == "GET" else self.delete(path[len(files) :])
        if path.startswith("/upload" + files) and method == "PATCH" and self.query.get("uploadType") == "media":
            return self.media(path[len("/upload" + files) :])
        if path == "/upload/drive/v3/files" and self.query.get("uploadType") == "resumable":
            return self.start_session() if method == "POST" else self.chunk()
        return self.error(404, "unknown")

    # ---- control ----

    def control(self):
        name = self.path[len("/__fake/google/") :]
        data = json.loads(self.body or b"{}")
        with LOCK:
            if name == "tokens":
                STATE["access"].add(data["access"])
                STATE["refresh"][data["refresh"]] = data["access"]
            elif name == "expire":
                STATE["access"].discard(data["access"])
            elif name == "config":
                STATE["config"].update(data)
            elif name == "item":
                mime = FOLDER if data.get("folder") else data.get("mime", "application/octet-stream")
                content = data.get("content", "").encode("latin-1")
                item = new_item(data.get("parent", "root"), data["name"], mime, content, data.get("trashed", False))
                if "id" in data:
                    del STATE["items"][item["id"]]
                    item["id"] = data["id"]
                    STATE["items"][item["id"]] = item
                if "parents" in data:
                    item["parents"] = list(data["parents"])
                if "size" in data:
                    item["listed_size"] = str(data["size"])
                return self.handler.reply(200, item["id"].encode()) or True
            elif name == "items":
                dump = [dict(i, content=i["content"].decode("latin-1")) for i in STATE["items"].values()]
                return self.handler.reply(200, json.dumps(dump).encode(), "application/json") or True
            elif name == "content":
                found = [i for i in STATE["items"].values() if i["name"] == self.query.get("name")]
                return self.handler.reply(200 if found else 404, found[0]["content"] if found else b"") or True
            elif name == "signin":
                return self.handler.reply(200, json.dumps(STATE["signin"]).encode(), "application/json") or True
            else:
                return False
        self.handler.reply(200, b"ok")
        return True


def handle(handler, method, path, query, body):
    """True when the request was one of Google's and has been answered."""
    fake = GoogleFake(handler, urllib.parse.urlsplit(handler.path), body)
    if path == "/o/oauth2/v2/auth":
        return fake.authorize()
    if path == "/oauth2/v4/token" and method == "POST":
        return fake.exchange()
    if path == "/token" and method == "POST":
        return fake.refresh()
    if path.startswith("/drive/v3/") or path.startswith("/upload/drive/v3/"):
        return fake.drive()
    return False


def control(handler, path, body):
    """The /__fake/google/... calls."""
    if not path.startswith("/__fake/google/"):
        return False
    return GoogleFake(handler, urllib.parse.urlsplit(handler.path), body).control()
