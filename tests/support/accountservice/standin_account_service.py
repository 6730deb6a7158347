#!/usr/bin/python3
"""A stand-in for the maker's account service, for tests only.

Serves HTTPS on 127.0.0.1 with a certificate made here by a test CA of its own, and speaks
the service's contract: the browser login page, the code exchange with its PKCE check,
refresh, logout, profile, telemetry and feedback, plus the release document of the download
store. It counts every request and can be told to fail.

Usage: standin_account_service.py WORK_DIR
WORK_DIR receives ca.pem, server.pem and server.key. The first line on standard output is
{"port": N, "ca": PATH, "spki": BASE64}; then each line read on standard input is one JSON
command and gets one JSON line in answer (see Control below). End of input stops the server.
"""

import base64
import datetime
import hashlib
import html
import json
import os
import re
import secrets
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse
import uuid
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

DEFAULT_USERS = {"user@example.test": "s3cret!"}


def make_certificates(work):
    """A test CA and a server certificate for 127.0.0.1 signed by it."""
    def openssl(*args):
        subprocess.run(["openssl", *args], cwd=work, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2",
            "-subj", "/CN=Quillon Test CA", "-keyout", "ca.key", "-out", "ca.pem",
            "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    openssl("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-subj", "/CN=127.0.0.1",
            "-keyout", "server.key", "-out", "server.csr")
    with open(os.path.join(work, "ext.cnf"), "w") as ext:
        ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
                  "keyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n")
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-days", "2",
            "-extfile", "ext.cnf", "-out", "server.pem")
    # The server key's SPKI hash lets a browser trust exactly this server and nothing else.
    pubkey = subprocess.run(["openssl", "x509", "-in", "server.pem", "-pubkey", "-noout"], cwd=work, check=True,
                            capture_output=True).stdout
    der = subprocess.run(["openssl", "pkey", "-pubin", "-outform", "der"], input=pubkey, check=True,
                         capture_output=True).stdout
    return base64.b64encode(hashlib.sha256(der).digest()).decode()


def iso(moment):
    return moment.astimezone(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%S.") + \
        "%03dZ" % (moment.microsecond // 1000)


def s256(verifier):
    return base64.urlsafe_b64encode(hashlib.sha256(verifier.encode()).digest()).decode().rstrip("=")


UUID4 = re.compile(r"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")


class Service:
    """Everything the service knows, shared by the request threads and the control loop."""

    def __init__(self):
        self.lock = threading.Lock()
        self.users = dict(DEFAULT_USERS)
        self.token_lifetime = 3600.0
        self.codes = {}           # code -> {email, challenge, redirect_uri, used}
        self.access = {}          # access token -> {email, expires}
        self.refresh = {}         # refresh token -> email
        self.requests = []        # every request, in arrival order
        self.faults = {}          # path -> list of fault dicts, used up one per request (times)
        self.callback = {}        # how the login redirect misbehaves: {"state": "...", "code": "..."}
        self.deny_error = "access_denied"
        self.release = None       # the release document, or None for 404
        self.secrets = []         # every code and token handed out, for tests that look for leaks

    def issue(self, email):
        access, refresh = "at-" + secrets.token_urlsafe(24), "rt-" + secrets.token_urlsafe(24)
        expires = datetime.datetime.now(datetime.timezone.utc) + datetime.timedelta(seconds=self.token_lifetime)
        self.access[access] = {"email": email, "expires": expires}
        self.refresh[refresh] = email
        self.secrets += [access, refresh]
        return {"accessToken": access, "refreshToken": refresh, "expiresAt": iso(expires), "user": {"email": email}}

    def bearer_email(self, headers):
        value = headers.get("Authorization", "")
        if not value.startswith("Bearer "):
            return None
        entry = self.access.get(value[len("Bearer "):])
        if not entry or entry["expires"] <= datetime.datetime.now(datetime.timezone.utc):
            return None
        return entry["email"]

    def take_fault(self, path):
        with self.lock:
            queue = self.faults.get(path)
            if not queue:
                return None
            fault = queue[0]
            if fault.get("times") is not None:
                fault["times"] -= 1
                if fault["times"] <= 0:
                    queue.pop(0)
            return dict(fault)


SERVICE = Service()


def login_page(query, message=""):
    def hidden(name):
        return '<input type="hidden" name="%s" value="%s">' % (name, html.escape(query.get(name, ""), quote=True))

    note = '<p id="message">%s</p>' % html.escape(message) if message else ""
    return ("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Sign in</title></head><body>"
            "<h1>Sign in to Quillon</h1>%s"
            "<form method=\"post\" action=\"/auth/login\">%s%s%s"
            "<label>E-mail <input id=\"email\" name=\"email\" type=\"email\"></label>"
            "<label>Password <input id=\"password\" name=\"password\" type=\"password\"></label>"
            "<button id=\"submit\" type=\"submit\" name=\"action\" value=\"allow\">Sign in</button>"
            "<button id=\"deny\" type=\"submit\" name=\"action\" value=\"deny\">Deny</button>"
            "</form></body></html>") % (note, hidden("code_challenge"), hidden("redirect_uri"), hidden("state"))


def loopback_redirect(uri):
    parts = urllib.parse.urlsplit(uri)
    return parts.scheme == "http" and parts.hostname == "127.0.0.1" and parts.path == "/callback" and parts.port


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    # -- plumbing ---------------------------------------------------------------------------

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def send(self, status, body=b"", content_type="application/json", headers=None):
        if isinstance(body, (dict, list)):
            body = json.dumps(body).encode()
        elif isinstance(body, str):
            body = body.encode()
        self.send_response(status)
        if status != 204:
            self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", "0" if status == 204 else str(len(body)))
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        self.end_headers()
        if status != 204 and self.command != "HEAD":
            self.wfile.write(body)

    def handle_one_request(self):
        try:
            super().handle_one_request()
        except (ConnectionError, ssl.SSLError, TimeoutError):
            self.close_connection = True

    def dispatch(self):
        parts = urllib.parse.urlsplit(self.path)
        body = self.read_body()
        record = {"method": self.command, "path": parts.path, "query": parts.query,
                  "headers": {k: v for k, v in self.headers.items()}, "body": body.decode("utf-8", "replace")}
        with SERVICE.lock:
            SERVICE.requests.append(record)
        fault = SERVICE.take_fault(parts.path)
        if fault:
            if fault.get("delay"):
                time.sleep(fault["delay"])
            if fault["kind"] == "status":
                return self.send(fault["status"], {"error": "Injected failure", "code": "injected"})
            if fault["kind"] == "nonjson":
                return self.send(fault.get("status", 200), "<html>Bad gateway</html>", "text/html")
            if fault["kind"] == "close":
                self.close_connection = True
                return self.connection.close()
            if fault["kind"] == "endless":
                return self.send_endless_body()
            # "slow" only delays the normal answer.
        query = {k: v[0] for k, v in urllib.parse.parse_qs(parts.query, keep_blank_values=True).items()}
        route = ROUTES.get((self.command, parts.path))
        if not route:
            return self.send(404, {"error": "Not found"})
        return route(self, query, body)

    do_GET = do_POST = do_PUT = do_DELETE = dispatch

    def send_endless_body(self):
        # A gigabyte of white space, ended only by the close: a client that reads it whole runs out
        # of memory long before a JSON parser sees a character.
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True
        chunk = b" " * (1 << 20)
        try:
            for _ in range(1024):
                self.wfile.write(chunk)
        except (ConnectionError, ssl.SSLError):
            pass

    def json_body(self, body):
        if self.headers.get("Content-Type", "").split(";")[0].strip() != "application/json":
            return None
        try:
            value = json.loads(body or b"null")
        except ValueError:
            return None
        return value if isinstance(value, dict) else None

    # -- routes -----------------------------------------------------------------------------

    def login_form(self, query, _body):
        if not query.get("code_challenge") or not query.get("state") or not loopback_redirect(
                query.get("redirect_uri", "")):
            return self.send(400, "<p>Bad sign-in request</p>", "text/html")
        return self.send(200, login_page(query), "text/html; charset=utf-8")

    def login_submit(self, _query, body):
        form = {k: v[0] for k, v in urllib.parse.parse_qs(body.decode(), keep_blank_values=True).items()}
        redirect_uri, state = form.get("redirect_uri", ""), form.get("state", "")
        if not loopback_redirect(redirect_uri) or not state or not form.get("code_challenge"):
            return self.send(400, "<p>Bad sign-in request</p>", "text/html")
        with SERVICE.lock:
            misbehave = dict(SERVICE.callback)
            deny_error = SERVICE.deny_error
        state = misbehave.get("state", state)
        if form.get("action") == "deny":
            params = {"error": deny_error, "state": state}
        else:
            email = form.get("email", "")
            with SERVICE.lock:
                known = SERVICE.users.get(email) == form.get("password")
            if not known:
                return self.send(200, login_page(form, "Wrong e-mail or password."), "text/html; charset=utf-8")
            code = "code-" + secrets.token_urlsafe(16)
            with SERVICE.lock:
                SERVICE.codes[code] = {"email": email, "challenge": form["code_challenge"], "used": False}
                SERVICE.secrets.append(code)
            params = {"code": misbehave.get("code", code), "state": state}
        return self.send(302, "", "text/plain",
                         {"Location": redirect_uri + "?" + urllib.parse.urlencode(params)})

    def code_exchange(self, _query, body):
        request = self.json_body(body)
        if request is None:
            return self.send(400, {"error": "Expected a JSON object", "code": "bad_request"})
        if request.get("deviceName") != "Quillon Desktop" or not UUID4.match(str(request.get("deviceId", ""))):
            return self.send(400, {"error": "Unknown device", "code": "bad_device",
                                   "details": {"deviceId": request.get("deviceId")}})
        with SERVICE.lock:
            grant = SERVICE.codes.get(request.get("code"))
            if not grant or grant["used"]:
                return self.send(400, {"error": "Invalid or expired code", "code": "invalid_grant"})
            grant["used"] = True
            if s256(str(request.get("codeVerifier", ""))) != grant["challenge"]:
                return self.send(400, {"error": "Code verifier does not match", "code": "invalid_verifier"})
            return self.send(200, SERVICE.issue(grant["email"]))

    def refresh(self, _query, body):
        request = self.json_body(body)
        if request is None:
            return self.send(400, {"error": "Expected a JSON object", "code": "bad_request"})
        with SERVICE.lock:
            email = SERVICE.refresh.pop(str(request.get("refreshToken")), None)
            if not email or not UUID4.match(str(request.get("deviceId", ""))):
                return self.send(401, {"error": "Invalid refresh token", "code": "invalid_refresh_token"})
            return self.send(200, SERVICE.issue(email))

    def logout(self, _query, _body):
        token = self.headers.get("Authorization", "")[len("Bearer "):]
        with SERVICE.lock:
            entry = SERVICE.access.pop(token, None)
            if entry:
                for refresh in [r for r, e in SERVICE.refresh.items() if e == entry["email"]]:
                    del SERVICE.refresh[refresh]
        return self.send(204)

    def me(self, _query, _body):
        with SERVICE.lock:
            email = SERVICE.bearer_email(self.headers)
        if not email:
            return self.send(401, {"error": "Unauthorized", "code": "unauthorized"})
        return self.send(200, {"email": email, "id": str(uuid.uuid5(uuid.NAMESPACE_URL, email))})

    def signed_in_upload(self, body, check):
        with SERVICE.lock:
            email = SERVICE.bearer_email(self.headers)
        if not email:
            return self.send(401, {"error": "Unauthorized", "code": "unauthorized"})
        if not self.headers.get("X-App-Version") or not self.headers.get("X-Platform"):
            return self.send(400, {"error": "Missing app headers", "code": "bad_request"})
        request = self.json_body(body)
        if request is None or not check(request):
            return self.send(400, {"error": "Invalid body", "code": "bad_request"})
        return self.send(204)

    def telemetry(self, _query, body):
        def valid(request):
            events = request.get("events")
            return isinstance(request.get("sessionId"), str) and isinstance(events, list) and 0 < len(events) <= 50 \
                and all(isinstance(e, dict) and {"name", "timestamp", "sessionId", "properties"} <= e.keys()
                        for e in events)
        return self.signed_in_upload(body, valid)

    def feedback(self, _query, body):
        return self.signed_in_upload(body, lambda r: isinstance(r.get("body"), str) and r.get("appScreen") == "main")

    def release_document(self, _query, _body):
        with SERVICE.lock:
            document = SERVICE.release
        if document is None:
            return self.send(404, {"error": "Not found"})
        return self.send(200, document)


ROUTES = {
    ("GET", "/auth/login"): Handler.login_form,
    ("POST", "/auth/login"): Handler.login_submit,
    ("POST", "/api/auth/code-exchange"): Handler.code_exchange,
    ("POST", "/api/auth/refresh"): Handler.refresh,
    ("POST", "/api/auth/logout"): Handler.logout,
    ("GET", "/api/me"): Handler.me,
    ("POST", "/api/telemetry"): Handler.telemetry,
    ("POST", "/api/feedback"): Handler.feedback,
    ("GET", "/releases/version.json"): Handler.release_document,
}


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, context):
        super().__init__(("127.0.0.1", 0), Handler)
        self.context = context

    def get_request(self):
        sock, address = self.socket.accept()
        # The handshake happens in the request's own thread: a slow client never holds up others.
        return self.context.wrap_socket(sock, server_side=True, do_handshake_on_connect=False), address


# -- Control ----------------------------------------------------------------------------------
# {"cmd": "requests", "path": P?}             -> {"requests": [...]}   (all, or those for path P)
# {"cmd": "count", "path": P?, "method": M?}  -> {"count": N}
# {"cmd": "reset-requests"}                   -> {}
# {"cmd": "secrets"}                          -> {"secrets": [...]}  (every code and token issued)
# {"cmd": "fault", "path": P, "kind": "status"|"nonjson"|"slow"|"close"|"endless", "status": S?, "delay": s?,
#  "times": n?}                               -> {}  (queued per path; without times it stays)
# {"cmd": "clear-faults"}                     -> {}
# {"cmd": "token-lifetime", "seconds": s}     -> {}
# {"cmd": "expire-access-tokens"}             -> {}
# {"cmd": "callback", "state": S?, "code": C?} -> {}  (what the login redirect sends instead)
# {"cmd": "deny-error", "text": T}            -> {}
# {"cmd": "release", "document": {...}|null}  -> {}
# {"cmd": "add-user", "email": E, "password": P} -> {}

def control(command):
    name = command.get("cmd")
    with SERVICE.lock:
        if name == "requests":
            path = command.get("path")
            return {"requests": [r for r in SERVICE.requests if path is None or r["path"] == path]}
        if name == "count":
            return {"count": sum(1 for r in SERVICE.requests
                                 if command.get("path") in (None, r["path"])
                                 and command.get("method") in (None, r["method"]))}
        if name == "secrets":
            return {"secrets": list(SERVICE.secrets)}
        if name == "reset-requests":
            SERVICE.requests.clear()
        elif name == "fault":
            fault = {k: command[k] for k in ("kind", "status", "delay", "times") if k in command}
            SERVICE.faults.setdefault(command["path"], []).append(fault)
        elif name == "clear-faults":
            SERVICE.faults.clear()
        elif name == "token-lifetime":
            SERVICE.token_lifetime = float(command["seconds"])
        elif name == "expire-access-tokens":
            past = datetime.datetime.now(datetime.timezone.utc) - datetime.timedelta(seconds=1)
            for entry in SERVICE.access.values():
                entry["expires"] = past
        elif name == "callback":
            SERVICE.callback = {k: command[k] for k in ("state", "code") if k in command}
        elif name == "deny-error":
            SERVICE.deny_error = command["text"]
        elif name == "release":
            SERVICE.release = command.get("document")
        elif name == "add-user":
            SERVICE.users[command["email"]] = command["password"]
        else:
            return {"error": "unknown command %r" % name}
    return {}


def main():
    work = sys.argv[1]
    spki = make_certificates(work)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(work, "server.pem"), os.path.join(work, "server.key"))
    server = Server(context)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print(json.dumps({"port": server.server_address[1], "ca": os.path.join(work, "ca.pem"), "spki": spki}),
          flush=True)
    for line in sys.stdin:
        if not line.strip():
            continue
        try:
            answer = control(json.loads(line))
        except (ValueError, KeyError, TypeError) as error:
            answer = {"error": str(error)}
        print(json.dumps(answer), flush=True)
    server.shutdown()
    server.server_close()


if __name__ == "__main__":
    main()
