"""Helpers for end-to-end tests that run inside tests/e2e/testbed/run-in-netns.sh.

Inside the namespace the maker's host names resolve to the mock services (tests/e2e/mock) and
the system CA bundle trusts them, so plain https requests with Python's default TLS context
reach them as the shell would. `Mock` steers the mock and reads its request log through the
admin host ($MOCK_ADMIN); `FakeBrowserLog` reads what the stand-in system browser was given.

Only the standard library is used (Debian's /usr/bin/python3).
"""
import base64
import hashlib
import http.client
import json
import os
import ssl
import sys
import time
import urllib.parse
from patience import deadline_after

HERE = os.path.dirname(os.path.realpath(__file__))
MOCK_DIR = os.path.join(HERE, "..", "mock")

with open(os.path.join(MOCK_DIR, "fixture.json"), encoding="utf-8") as _f:
    FIXTURE = json.load(_f)

SITE_DOMAIN = FIXTURE["site_domain"]
APPS_DOMAIN = FIXTURE["apps_domain"]


def _host_of_role(role):
    return next(h for h, r in FIXTURE["hosts"].items() if r == role)


API_HOST = _host_of_role("api")
ANALYTICS_HOST = _host_of_role("analytics")
DOWNLOAD_HOST = _host_of_role("download")
# A site that is none of the maker's, whose pages app pages embed.
FOREIGN_HOST = _host_of_role("foreign")
SITE_ORIGIN = f"https://{SITE_DOMAIN}"
API_ORIGIN = f"https://{API_HOST}"
AUTHORIZE_URL = f"{SITE_ORIGIN}/api/auth/oauth2/authorize"
TOKEN_URL = f"{SITE_ORIGIN}/api/auth/oauth2/token"
USERINFO_URL = f"{SITE_ORIGIN}/api/auth/oauth2/userinfo"
SIGN_IN_METHODS_URL = f"{SITE_ORIGIN}/api/auth/sign-in-methods"
SHELL_AUTHORIZE_URL = f"{SITE_ORIGIN}/api/shell/authorize"
TOOL_SESSION_URL = f"{SITE_ORIGIN}/api/shell/tool-session"
DELETE_ACCOUNT_URL = f"{SITE_ORIGIN}/api/shell/delete-account"
CATALOG_URL = f"{API_ORIGIN}/v1/catalog"
PINS_URL = f"{API_ORIGIN}/v1/me/pins"
RECOMMENDATIONS_URL = f"{API_ORIGIN}/v1/me/recommendations"
USER_APPS_URL = f"{API_ORIGIN}/v1/me/apps"
SCHEDULES_URL = f"{API_ORIGIN}/v1/me/shell-schedules"
ANALYTICS_CAPTURE_URL = f"https://{ANALYTICS_HOST}/i/v0/e/"
LAUNCHER_CLIENT_ID = FIXTURE["launcher_client"]["client_id"]
LAUNCHER_REDIRECT_URI = FIXTURE["launcher_client"]["redirect_uri"]
SESSION_COOKIE = "__Secure-corvella.session_token"
USER = FIXTURE["user"]
# Store apps with an origin of their own under the apps domain, and the tools (pages of the site).
APP_SLUGS = [a["slug"] for a in FIXTURE["apps"] if a["installable"] != "web"]
TOOL_SLUGS = [a["slug"] for a in FIXTURE["apps"] if a["installable"] == "web"]
APPS = {a["slug"]: a for a in FIXTURE["apps"]}
DEMO_USER_APPS = {a["slug"]: a for a in FIXTURE["demo"]["user_apps"]}


def in_testbed():
    """True inside run-in-netns.sh."""
    return bool(os.environ.get("MOCK_ADMIN"))


def app_origin(slug):
    return f"https://{slug}.{APPS_DOMAIN}"


def app_callback_url(slug):
    return f"{app_origin(slug)}/auth/callback"


def tool_url(slug):
    return f"{SITE_ORIGIN}/{slug}"


def s256(text):
    """The PKCE S256 challenge (and DPoP ath) of a text: base64url of SHA-256, no padding."""
    digest = hashlib.sha256(text.encode("ascii")).digest()
    return base64.urlsafe_b64encode(digest).rstrip(b"=").decode("ascii")


def app_code_verifier(slug):
    """The PKCE verifier behind the sign-in links of the mock's test app pages."""
    return f"verifier.{slug}.{'x' * 40}"


def app_authorize_url(slug, state=None, prompt=None, **extra):
    """The authorize URL of a test app's sign-in link ("#sign-in" on its page); keyword
    arguments add or replace query members (None leaves one out)."""
    params = {
        "response_type": "code",
        "client_id": slug,
        "redirect_uri": app_callback_url(slug),
        "scope": "openid profile",
        "state": state or f"state-{slug}",
        "code_challenge": s256(app_code_verifier(slug)),
        "code_challenge_method": "S256",
    }
    if prompt is not None:
        params["prompt"] = prompt
    params.update(extra)
    params = {k: v for k, v in params.items() if v is not None}
    return f"{AUTHORIZE_URL}?{urllib.parse.urlencode(params)}"


# ------------------------------------------------------------------------------------------------
# https requests as a client of the mock (system trust store; redirects are never followed)


class HttpAnswer:
    def __init__(self, status, headers, body):
        self.status = status
        self.headers = headers  # list of [lower-case name, value]
        self.body = body  # bytes

    def header(self, name):
        name = name.lower()
        return next((v for n, v in self.headers if n == name), None)

    @property
    def text(self):
        return self.body.decode("utf-8", "replace")

    def json(self):
        return json.loads(self.body)

    def __repr__(self):
        return f"HttpAnswer({self.status}, {len(self.body)} bytes)"


def https_request(method, url, headers=None, body=None, timeout=15):
    """One request over a fresh TLS connection, verified against the system CA bundle."""
    parts = urllib.parse.urlsplit(url)
    if parts.scheme != "https":
        raise ValueError(f"not an https URL: {url}")
    connection = http.client.HTTPSConnection(parts.hostname, parts.port or 443, timeout=timeout,
                                             context=ssl.create_default_context())
    try:
        if isinstance(body, (dict, list)):
            body = json.dumps(body)
            headers = {"content-type": "application/json", **(headers or {})}
        if isinstance(body, str):
            body = body.encode("utf-8")
        target = parts.path or "/"
        if parts.query:
            target += "?" + parts.query
        connection.request(method, target, body=body, headers=headers or {})
        response = connection.getresponse()
        payload = response.read()
        pairs = [[n.lower(), v] for n, v in response.getheaders()]
        return HttpAnswer(response.status, pairs, payload)
    finally:
        connection.close()


def https_get(url, headers=None, timeout=15):
    return https_request("GET", url, headers=headers, timeout=timeout)


# ------------------------------------------------------------------------------------------------
# The mock's admin host


class MockError(Exception):
    pass


class Mock:
    """Client of the mock's admin host ($MOCK_ADMIN)."""

    def __init__(self, admin_url=None):
        self.admin_url = (admin_url or os.environ.get("MOCK_ADMIN", "")).rstrip("/")
        if not self.admin_url:
            raise MockError("MOCK_ADMIN is not set: run the test through run-in-netns.sh")

    def _call(self, method, path, payload=None, query=None):
        url = self.admin_url + path
        if query:
            query = {k: v for k, v in query.items() if v is not None}
            if query:
                url += "?" + urllib.parse.urlencode(query)
        answer = https_request(method, url, body=payload)
        try:
            value = answer.json()
        except ValueError:
            raise MockError(f"{method} {path}: {answer.status} {answer.text!r}") from None
        if answer.status != 200:
            raise MockError(f"{method} {path}: {answer.status} {value}")
        return value

    # Whole state
    def reset(self):
        """Clears knobs and the request log; codes, tokens, tool sessions, user, catalogue and
        browser decision go back to the fixture's."""
        self._call("POST", "/reset")

    def state(self):
        """Issued codes, access and refresh tokens, tool sessions, deleted accounts, the user,
        the browser decision and the catalogue's etag."""
        return self._call("GET", "/state")

    def fixture(self):
        return self._call("GET", "/fixture")

    # Request log
    def requests(self, host=None, path=None, method=None, since=None):
        """Logged requests (oldest first), each a dict: seq, time_ms, method, host, path (with
        query), pathname, query, url, headers ([name, value] as sent), header (lower-case name ->
        value), body (text), body_base64 (only when the body is not UTF-8), status (number, or
        "dropped"), knob (id or None), and where checked: dpop, auth, token, authorize."""
        return self._call("GET", "/requests",
                          query={"host": host, "path": path, "method": method,
                                 "since": since})["requests"]

    def clear_requests(self):
        """Empties the log; returns the last sequence number handed out."""
        return self._call("DELETE", "/requests")["last_seq"]

    def last_seq(self):
        return self._call("GET", "/requests", query={"since": 1 << 53})["last_seq"]

    def wait_for_request(self, host=None, path=None, method=None, since=None, predicate=None,
                         timeout=20, finished=True):
        """The first logged request that matches (and, by default, has been answered)."""
        deadline = deadline_after(timeout)
        while True:
            for entry in self.requests(host=host, path=path, method=method, since=since):
                if finished and entry["status"] is None:
                    continue
                if predicate is None or predicate(entry):
                    return entry
            if time.monotonic() > deadline:
                raise MockError(f"no request for {host or '*'}{path or ''} within {timeout} s")
            time.sleep(0.1)

    # Knobs
    def add_knob(self, **knob):
        """Adds a per-request override; answers its id. The newest matching knob wins.

        Match: path (exact path, no query) or path_prefix, and optionally host, method.
        Effects: delay_ms (before answering), status, body (text), body_base64, json (a value
        sent as JSON), body_size (the body repeated or cut to exactly this many bytes; 'x'
        without a body), content_type, headers ({name: value} or [[name, value], ...], added to
        the normal answer too), redirect (Location; status 302 unless given), body_delay_ms
        (headers first, body after the pause), cut_short (announce the body, send half, drop the
        connection), endless (the body, then bytes without end until the client hangs up),
        bytes_per_second (paces an endless body, or a body of announced length), png ({"width", "height"}: a real PNG stating
        that size, small however large), reset (drop the connection without answering), times
        (apply this often, then remove). A knob with only delay_ms and/or headers lets the
        normal answer through."""
        return self._call("POST", "/knobs", knob)["id"]

    def remove_knob(self, knob_id):
        self._call("DELETE", f"/knobs/{knob_id}")

    def clear_knobs(self):
        self._call("DELETE", "/knobs")

    def knobs(self):
        return self._call("GET", "/knobs")["knobs"]

    # Sign-in
    def set_browser_decision(self, decision):
        """What the site does with authorize requests a browser brings: "approve" (redirect
        with code and state), "deny" (error=access_denied, or login_required for prompt=none)
        or "ignore" (the sign-in page stays open; no redirect)."""
        self._call("PUT", "/browser", {"decision": decision})

    def browser_decision(self):
        return self._call("GET", "/browser")["decision"]

    def authorize(self, url, decision=None):
        """Shows an authorize URL to the site as a browser would. Answers {ok, decision,
        redirect (URL or None), code, state, client_id} or, for a refused request, {ok: False,
        error, error_description, redirect (error redirect or None)}."""
        payload = {"url": url}
        if decision is not None:
            payload["decision"] = decision
        return self._call("POST", "/authorize", payload)

    def set_user(self, user_id, email, name):
        """The account that the next approved authorize requests sign in."""
        self._call("PUT", "/user", {"id": user_id, "email": email, "name": name})

    def user(self):
        return self._call("GET", "/user")

    def expire_tokens(self):
        """Makes every access token issued so far invalid (as if expired); answers how many."""
        return self._call("POST", "/expire-tokens")["expired"]

    def mint_token(self, jkt, client_id=None, scope=None):
        """Issues tokens bound to the DPoP key with this thumbprint without a sign-in."""
        payload = {"jkt": jkt}
        if client_id is not None:
            payload["client_id"] = client_id
        if scope is not None:
            payload["scope"] = scope
        return self._call("POST", "/mint-token", payload)

    # Catalogue
    def catalog(self):
        """(document, etag) that GET /v1/catalog serves."""
        answer = self._call("GET", "/catalog")
        return answer["document"], answer["etag"]

    def set_catalog(self, document):
        """Replaces the catalogue document; answers the new etag."""
        return self._call("PUT", "/catalog", document)["etag"]

    def reset_catalog(self):
        return self._call("DELETE", "/catalog")["etag"]

    # What the services keep per person (user: an id; default the account the next codes sign in)
    def account(self, user=None):
        """{user, pins, apps, schedules, push_forgotten} of one person."""
        return self._call("GET", "/account", query={"user": user})

    def set_pins(self, slugs, user=None):
        return self._call("PUT", "/pins", {"pins": slugs, **_person(user)})["pins"]

    def set_user_apps(self, apps, user=None):
        """The person's own apps as GET /v1/me/apps lists them (objects with slug, name,
        category, themeColor, status and optionally shell {device, presentation})."""
        return self._call("PUT", "/user-apps", {"apps": apps, **_person(user)})["apps"]

    def set_schedules(self, apps, user=None):
        """What GET /v1/me/shell-schedules answers: a list of {app, schedules[, late]}."""
        return self._call("PUT", "/schedules", {"apps": apps, **_person(user)})["apps"]

    def seed_demo(self, tz="UTC", soon_minutes=0, user=None):
        """Fills the person's account with the fixture's demo: pins, own apps, reminders (and a
        one-off reminder `soon_minutes` from now when that is above 0)."""
        return self._call("POST", "/seed-demo",
                          {"tz": tz, "soonMinutes": soon_minutes, **_person(user)})

    # Analytics intake
    def analytics(self, event=None, since=None):
        """Events the analytics host received (oldest first), each a dict: seq, time_ms,
        request_seq, path, event, distinct_id, token, uuid, timestamp, properties."""
        return self._call("GET", "/analytics", query={"event": event, "since": since})["events"]

    def clear_analytics(self):
        return self._call("DELETE", "/analytics")["last_seq"]

    def wait_for_event(self, event, since=None, predicate=None, timeout=20):
        deadline = deadline_after(timeout)
        while True:
            for entry in self.analytics(event=event, since=since):
                if predicate is None or predicate(entry):
                    return entry
            if time.monotonic() > deadline:
                raise MockError(f"no analytics event {event} within {timeout} s")
            time.sleep(0.1)


def _person(user):
    return {} if user is None else {"user": user}


# ------------------------------------------------------------------------------------------------
# The stand-in system browser


class FakeBrowserLog:
    """The URLs the fake browser was given ($FAKE_BROWSER_LOG), one dict per URL: time_ms, url,
    argv, and for the site's authorize URLs: authorize (the mock's answer), launched ([binary,
    callback link] when it started the shell with the callback) or error."""

    def __init__(self, path=None):
        self.path = path or os.environ.get("FAKE_BROWSER_LOG", "")
        if not self.path:
            raise MockError("FAKE_BROWSER_LOG is not set: run the test through run-in-netns.sh")

    def entries(self):
        try:
            with open(self.path, encoding="utf-8") as f:
                return [json.loads(line) for line in f if line.strip()]
        except FileNotFoundError:
            return []

    def urls(self):
        return [e["url"] for e in self.entries()]

    def clear(self):
        with open(self.path, "w", encoding="utf-8"):
            pass

    def wait_for(self, predicate=None, url_prefix=None, count=1, timeout=20):
        """Waits until `count` entries match; answers the matching entries."""
        deadline = deadline_after(timeout)
        while True:
            found = [e for e in self.entries()
                     if (url_prefix is None or e["url"].startswith(url_prefix))
                     and (predicate is None or predicate(e))]
            if len(found) >= count:
                return found
            if time.monotonic() > deadline:
                raise MockError(f"the browser was not given {count} matching URL(s) within "
                                f"{timeout} s; it got {self.urls()}")
            time.sleep(0.1)


DESKTOP_ID = "corvella-test-browser.desktop"
BROWSER_TYPES = ["x-scheme-handler/http", "x-scheme-handler/https", "text/html"]


def install_fake_browser(data_home=None, config_home=None, browser=None):
    """Registers the fake browser as the default http/https handler in the given XDG folders
    (default: $XDG_DATA_HOME and $XDG_CONFIG_HOME) for GIO and xdg-open. Answers the desktop
    file's path. Tests that give the shell XDG folders of their own call it for those, and run
    the shell with `fake_browser_env`."""
    browser = browser or os.environ.get("FAKE_BROWSER")
    if not browser:
        raise MockError("FAKE_BROWSER is not set: run the test through run-in-netns.sh")
    home = os.path.expanduser("~")
    data_home = data_home or os.environ.get("XDG_DATA_HOME") or os.path.join(home, ".local/share")
    config_home = config_home or os.environ.get("XDG_CONFIG_HOME") or os.path.join(home, ".config")
    applications = os.path.join(data_home, "applications")
    os.makedirs(applications, exist_ok=True)
    os.makedirs(config_home, exist_ok=True)
    desktop = os.path.join(applications, DESKTOP_ID)
    with open(desktop, "w", encoding="utf-8") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Test browser\nNoDisplay=true\n"
                f"Exec={browser} %u\nMimeType={';'.join(BROWSER_TYPES)};\n")
    for folder in (config_home, applications):
        _merge_mimeapps(os.path.join(folder, "mimeapps.list"))
    return desktop


def _merge_mimeapps(path):
    """Sets our defaults in a mimeapps.list, keeping every other line (the shell may register
    its own scheme there)."""
    try:
        with open(path, encoding="utf-8") as f:
            lines = f.read().splitlines()
    except FileNotFoundError:
        lines = []
    sections = {}
    order = []
    current = None
    for line in lines:
        if line.startswith("[") and line.endswith("]"):
            current = line
            if current not in sections:
                sections[current] = []
                order.append(current)
        elif current is not None and line.strip():
            sections[current].append(line)
    for section, value in (("[Default Applications]", DESKTOP_ID),
                           ("[Added Associations]", DESKTOP_ID + ";")):
        if section not in sections:
            sections[section] = []
            order.append(section)
        kept = [l for l in sections[section] if l.split("=", 1)[0] not in BROWSER_TYPES]
        sections[section] = kept + [f"{t}={value}" for t in BROWSER_TYPES]
    with open(path, "w", encoding="utf-8") as f:
        for section in order:
            f.write(section + "\n" + "".join(l + "\n" for l in sections[section]) + "\n")


def fake_browser_env(env=None):
    """A copy of the environment (default os.environ) whose $BROWSER is the fake browser, for
    xdg-open when no desktop environment is detected."""
    env = dict(os.environ if env is None else env)
    env["BROWSER"] = env.get("FAKE_BROWSER") or os.environ["FAKE_BROWSER"]
    return env


if __name__ == "__main__":
    if sys.argv[1:] == ["install-fake-browser"]:
        print(install_fake_browser())
        sys.exit(0)
    print("usage: testbed.py install-fake-browser", file=sys.stderr)
    sys.exit(2)
