"""Dropbox HTTP API v2 for the fake cloud server (registered by Fakecloudserver.py).

Accounts are known by their bearer token; each has an in-memory tree of
folders and files keyed by the lower-case path. Listings come in pages of
PAGE_SIZE entries linked by cursors.

Control (never logged):
  POST /__fake/dropbox/account  JSON {"token","account_id","email","display_name","used","allocated"}
  POST /__fake/dropbox/put      JSON {"token","path","folder"?,"data"?(latin-1 text),"size"?,
                                      "client_modified"?,"id"?,"content_hash"?,"raw_entry"?}
  POST /__fake/dropbox/pages    JSON {"size": n, "fail_page": k?, "endless": b?, "hold_page": k?, "raw_utf8": b?}
                                page size; page k (1-based) fails with 500; endless: every page says
                                has_more (one new file each, at most 300 pages); hold_page: that page
                                is answered only after /__fake/dropbox/release or 60 s; raw_utf8:
                                replies carry names as raw UTF-8, not escapes
  GET  /__fake/dropbox/held     JSON {"held": n, "answered": n} of the held pages
  POST /__fake/dropbox/release  the held page is answered now
  POST /__fake/dropbox/tree     JSON {"token"}: every item as {"path","folder","data"}
  POST /__fake/dropbox/signin   JSON {"code"?, "token_reply"?}: the next code issued and the
                                token reply (default: a new account's token)
Sign-in: GET /oauth2/authorize answers 302 to the redirect address with code and
state; POST /oauth2/token checks the app, the redirect address and the PKCE verifier.
"""
import base64
import hashlib
import json
import threading
import time
import urllib.parse

LOCK = threading.Lock()
ACCOUNTS = {}
SESSIONS = {}
PAGING = {"size": 1000, "fail_page": 0, "endless": False, "hold_page": 0, "raw_utf8": False}
CURSORS = {}
HOLD = {"held": 0, "answered": 0, "release": threading.Event()}
ENDLESS_LIMIT = 300


def reset():
    with LOCK:
        ACCOUNTS.clear()
        SESSIONS.clear()
        CURSORS.clear()
        PAGING.update({"size": 1000, "fail_page": 0, "endless": False, "hold_page": 0, "raw_utf8": False})
        HOLD.update({"held": 0, "answered": 0})
        HOLD["release"].set()
        HOLD["release"] = threading.Event()
        reset_signin()


def new_account(spec):
    return {
        "account_id": spec.get("account_id", "dbid:AAAAAfakeaccount"),
        "email": spec.get("email", "user@example.com"),
        "display_name": spec.get("display_name", "Fake User"),
        "used": spec.get("used", 0),
        "allocated": spec.get("allocated", 2147483648),
        "items": {},
        "next_id": 1,
    }


def parent_of(path):
    return path.rsplit("/", 1)[0] if "/" in path else ""


def put_item(account, path, folder, data=b"", extra=None):
    key = path.lower()
    item = {
        "path": path,
        "name": path.rsplit("/", 1)[-1],
        "folder": folder,
        "data": data,
        "id": "id:%04d" % account["next_id"],
        "client_modified": "2021-03-05T09:07:03Z",
        "content_hash": "hash%04d" % account["next_id"],
    }
    item.update(extra or {})
    account["next_id"] += 1
    account["items"][key] = item
    parent = parent_of(path)
    while parent and parent.lower() not in account["items"]:
        put_item(account, parent, True)
        parent = parent_of(parent)
    return item


def entry(item):
    if "raw_entry" in item:
        return item["raw_entry"]
    value = {".tag": "folder" if item["folder"] else "file", "name": item["name"], "path_display": item["path"],
             "path_lower": item["path"].lower()}
    if item.get("id"):
        value["id"] = item["id"]
    if not item["folder"]:
        value["size"] = item.get("size", len(item["data"]))
        if item.get("client_modified"):
            value["client_modified"] = item["client_modified"]
        if item.get("content_hash"):
            value["content_hash"] = item["content_hash"]
    return value


def account_of(h):
    auth = h.headers.get("Authorization", "")
    if not auth.startswith("Bearer "):
        return None
    return ACCOUNTS.get(auth[len("Bearer "):])


def not_found(h):
    h.json_reply(409, {"error_summary": "path/not_found/", "error": {".tag": "path", "path": {".tag": "not_found"}}})


def api_arg(h):
    return json.loads(h.headers.get("Dropbox-API-Arg", "null"))


def reply_json(h, status, value):
    """Raw UTF-8 names when asked for, as a service may send them."""
    raw = PAGING["raw_utf8"]
    h.reply(status, json.dumps(value, ensure_ascii=not raw).encode("utf-8"), "application/json")


def endless_page(h, folder, offset):
    page_number = offset + 1
    entries = [] if page_number > ENDLESS_LIMIT else [
        {".tag": "file", "name": "endless-%05d.txt" % page_number, "path_display": folder + "/endless-%05d.txt" % page_number,
         "id": "id:e%d" % page_number, "size": 1, "client_modified": "2021-03-05T09:07:03Z"}]
    with LOCK:
        cursor = "cursor-%d" % len(CURSORS)
        CURSORS[cursor] = (folder, offset + 1)
    reply_json(h, 200, {"entries": entries, "cursor": cursor, "has_more": page_number < ENDLESS_LIMIT})


def hold_if_asked(page_number):
    with LOCK:
        wanted = PAGING["hold_page"] and page_number == PAGING["hold_page"]
        release = HOLD["release"]
        if wanted:
            HOLD["held"] += 1
    if wanted:
        release.wait(60)
        with LOCK:
            HOLD["answered"] += 1


def list_page(h, account, folder, offset):
    if PAGING["endless"]:
        hold_if_asked(offset + 1)
        return endless_page(h, folder, offset)
    with LOCK:
        children = sorted((i for k, i in account["items"].items() if parent_of(k) == folder.lower()),
                          key=lambda i: i["path"].lower())
        size = PAGING["size"]
        page_number = offset // size + 1
        if PAGING["fail_page"] and page_number == PAGING["fail_page"]:
            return h.json_reply(500, {"error_summary": "internal/"})
        page = children[offset:offset + size]
        more = offset + size < len(children)
        cursor = "cursor-%d" % len(CURSORS)
        CURSORS[cursor] = (folder, offset + size)
    hold_if_asked(page_number)
    reply_json(h, 200, {"entries": [entry(i) for i in page], "cursor": cursor, "has_more": more})


def upload(h, account, path, data):
    with LOCK:
        item = put_item(account, path, False, data)
    h.json_reply(200, entry(item))


def rpc(h, account, path, args):
    if path == "/2/users/get_current_account":
        return reply_json(h, 200, {"account_id": account["account_id"], "email": account["email"],
                                   "name": {"display_name": account["display_name"]}})
    if path == "/2/users/get_space_usage":
        return h.json_reply(200, {"used": account["used"],
                                  "allocation": {".tag": "individual", "allocated": account["allocated"]}})
    if path == "/2/files/list_folder":
        return list_page(h, account, args["path"], 0)
    if path == "/2/files/list_folder/continue":
        folder, offset = CURSORS.get(args["cursor"], ("", 0))
        return list_page(h, account, folder, offset)
    item = account["items"].get(args.get("path", "").lower())
    if path == "/2/files/get_metadata":
        return reply_json(h, 200, entry(item)) if item else not_found(h)
    if path == "/2/files/create_folder_v2":
        with LOCK:
            made = put_item(account, args["path"], True)
        return h.json_reply(200, {"metadata": entry(made)})
    if path == "/2/files/delete_v2":
        if not item:
            return not_found(h)
        with LOCK:
            for key in [k for k in account["items"] if k == item["path"].lower() or
                        k.startswith(item["path"].lower() + "/")]:
                del account["items"][key]
        return h.json_reply(200, {"metadata": entry(item)})
    return False


def download(h, account):
    item = account["items"].get(api_arg(h)["path"].lower())
    if not item or item["folder"]:
        return not_found(h)
    data = item["data"]
    wanted = h.headers.get("Range")
    if wanted and wanted.startswith("bytes="):
        first, last = wanted[len("bytes="):].split("-")
        part = data[int(first):int(last) + 1]
        extra = {"Content-Range": "bytes %s-%d/%d" % (first, int(first) + len(part) - 1, len(data))}
        return h.reply(206, part, extra=extra)
    return h.reply(200, data)


def session(h, account, path, body):
    arg = api_arg(h)
    if path.endswith("/start"):
        with LOCK:
            sid = "session-%d" % len(SESSIONS)
            SESSIONS[sid] = bytearray(body)
        return h.json_reply(200, {"session_id": sid})
    cursor = arg["cursor"]
    with LOCK:
        held = SESSIONS.get(cursor["session_id"])
    if held is None or cursor["offset"] != len(held):
        return h.json_reply(409, {"error_summary": "incorrect_offset/"})
    held += body
    if path.endswith("/append_v2"):
        return h.json_reply(200, None)
    return upload(h, account, arg["commit"]["path"], bytes(held))


def handle(h, method, path, query, body):
    if path == "/oauth2/authorize":
        authorize(h, query)
        return True
    if path == "/oauth2/token":
        return token(h, body)
    if not path.startswith("/2/"):
        return False
    account = account_of(h)
    if account is None:
        h.json_reply(401, {"error_summary": "invalid_access_token/"})
        return True
    if path == "/2/files/download":
        download(h, account)
    elif path == "/2/files/upload":
        upload(h, account, api_arg(h)["path"], body)
    elif path.startswith("/2/files/upload_session/"):
        session(h, account, path, body)
    elif rpc(h, account, path, json.loads(body or b"null") or {}) is False:
        h.json_reply(404, {"error_summary": "unknown/"})
    return True


def control(h, path, body):
    if not path.startswith("/__fake/dropbox/"):
        return False
    spec = json.loads(body or b"{}")
    verb = path[len("/__fake/dropbox/"):]
    with LOCK:
        if verb == "account":
            ACCOUNTS[spec["token"]] = new_account(spec)
        elif verb == "put":
            extra = {k: spec[k] for k in ("size", "client_modified", "id", "content_hash", "raw_entry") if k in spec}
            put_item(ACCOUNTS[spec["token"]], spec["path"], spec.get("folder", False),
                     spec.get("data", "").encode("latin-1"), extra)
        elif verb == "pages":
            PAGING.update({"size": spec.get("size", 1000), "fail_page": spec.get("fail_page", 0),
                           "endless": spec.get("endless", False), "hold_page": spec.get("hold_page", 0),
                           "raw_utf8": spec.get("raw_utf8", False)})
        elif verb == "held":
            data = json.dumps({"held": HOLD["held"], "answered": HOLD["answered"]}).encode()
            h.reply(200, data, "application/json")
            return True
        elif verb == "release":
            HOLD["release"].set()
        elif verb == "signin":
            SIGNIN["code"] = spec.get("code")
            SIGNIN["token_reply"] = spec.get("token_reply")
        elif verb == "tree":
            items = [{"path": i["path"], "folder": i["folder"], "data": i["data"].decode("latin-1")}
                     for i in ACCOUNTS[spec["token"]]["items"].values()]
            data = json.dumps(items).encode()
            h.reply(200, data, "application/json")
            return True
        else:
            return False
    h.reply(200, b"ok")
    return True


# ---- sign-in ----

SIGNIN = {"codes": {}, "token_reply": None, "code": None, "issued": 0}
APP_KEY = "b2rk7q4m9xw1f3e"
APP_SECRET = "s8n2v5c0h6j1t4p"


def reset_signin():
    SIGNIN.update({"codes": {}, "token_reply": None, "code": None, "issued": 0})


def s256(verifier):
    digest = hashlib.sha256(verifier.encode("ascii")).digest()
    return base64.urlsafe_b64encode(digest).decode("ascii").rstrip("=")


def authorize(h, query):
    """The user agrees at once: a code, and the browser sent back to the app."""
    if query.get("client_id") != APP_KEY or query.get("code_challenge_method") != "S256":
        return h.json_reply(400, {"error": "invalid_request"})
    with LOCK:
        SIGNIN["issued"] += 1
        code = SIGNIN["code"] or "code-%d" % SIGNIN["issued"]
        SIGNIN["codes"][code] = {"challenge": query.get("code_challenge"), "redirect": query.get("redirect_uri")}
    location = "%s/?code=%s&state=%s" % (query.get("redirect_uri"), urllib.parse.quote(code, safe=""),
                                         urllib.parse.quote(query.get("state", ""), safe=""))
    return h.reply(302, b"", extra={"Location": location})


def token(h, body):
    form = dict(urllib.parse.parse_qsl(body.decode("latin-1")))
    with LOCK:
        issued = SIGNIN["codes"].pop(form.get("code", ""), None)
    if issued is None:
        return False
    proved = (form.get("client_id") == APP_KEY and form.get("client_secret") == APP_SECRET and
              form.get("redirect_uri") == issued["redirect"] and
              s256(form.get("code_verifier", "")) == issued["challenge"])
    if not proved:
        h.json_reply(400, {"error": "invalid_grant"})
        return True
    with LOCK:
        reply = SIGNIN["token_reply"]
        if reply is None:
            access = "sl.signed-in-%d" % SIGNIN["issued"]
            ACCOUNTS[access] = new_account({})
            reply = json.dumps({"access_token": access, "token_type": "bearer",
                                "account_id": ACCOUNTS[access]["account_id"]})
    h.reply(200, reply.encode(), "application/json")
    return True
