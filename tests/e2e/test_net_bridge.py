"""The app bridge end to end: real app pages of the stand-in services post to the shell's
corvella-bridge endpoint and read what comes back, both with the page's own fetch (to see the
status and the exact answer text) and through `__CORVELLA_BRIDGE__` (what an app sees).

The expected answers follow from the shell's own rules at version 0.3.4 on Linux: answers are
compact JSON with their members in byte order of the names; of the declarable capabilities only
notify.ask is provided by this version, "print" is provided on Linux from 1.0.0 and "share" not at
all. The launcher of these tests is signed out and says so (reminders_status), so notify.ask
reads "signed_out" for every app.
"""

import http.server
import json
import os
import ssl
import threading
import time
import unittest
import urllib.parse

import testbed
from net_shell import NetShellTest, app_host, app_page, require_testbed
from shell_harness import LAUNCHER_URL

ENDPOINT = "corvella-bridge://localhost/"
# "notes" as the catalogue of these tests lists it: besides notify.ask it declares capabilities
# that later checks refuse, so each check can be reached from the same page.
NOTES_DEVICE = ["device:notify.ask", "device:share", "device:print", "device:camera"]
# A second port on the loopback for an app page served with an explicit port.
OTHER_PORT = 8443
# The length of the bridge's rate window, and how much the page's clock and the bridge clock
# (whole milliseconds) may each round a span down.
RATE_WINDOW_S = 10
CLOCK_GRAIN_MS = 2
# What the rate case leaves a fill of its first window (a fill takes well under a second).
RATE_FILL_ROOM_S = 4


def setUpModule():
    require_testbed()


def compact(value):
    return json.dumps(value, separators=(",", ":"), sort_keys=True, ensure_ascii=False)


def error_answer(request_id, code, message, v=1):
    return compact({"v": v, "id": request_id, "ok": False,
                    "error": {"code": code, "message": message}})


def success_answer(request_id, result, v=1):
    return compact({"v": v, "id": request_id, "ok": True, "result": result})


def state_answer(request_id, state="signed_out", v=1):
    return success_answer(request_id, {"state": state}, v)


def request(request_id, cap="notify.ask", method="state", **members):
    return compact({"v": 1, "id": request_id, "cap": cap, "method": method, **members})


ANSWERED = 200
DROPPED = (204, "")

# Each body as the page sends it, and what the endpoint answers: (status, text).
CHECK_CASES = [
    ("a member of another name",
     '{"v":1,"id":"a1","cap":"notify.ask","method":"state","extra":true}',
     (ANSWERED, error_answer("a1", "invalid_argument", "malformed request"))),
    ("a repeated member",
     '{"v":1,"id":"a2","id":"a2","cap":"notify.ask","method":"state"}',
     (ANSWERED, error_answer("a2", "invalid_argument", "malformed request"))),
    ("activation that is no boolean",
     '{"v":1,"id":"a3","cap":"notify.ask","method":"state","activation":"yes"}',
     (ANSWERED, error_answer("a3", "invalid_argument", "malformed request"))),
    ("a malformed request keeps the version it names",
     '{"v":7,"id":"a4","cap":"notify.ask"}',
     (ANSWERED, error_answer("a4", "invalid_argument", "malformed request", v=7))),
    ("version 2 is checked before an unknown capability",
     '{"v":2,"id":"b1","cap":"teleport","method":"go"}',
     (ANSWERED, error_answer("b1", "unsupported", "unsupported bridge protocol", v=2))),
    ("the array form",
     '[1,"c1","notify.ask","state"]', (ANSWERED, state_answer("c1"))),
    ("the array form with args and activation",
     ' [1,"c2","notify.ask","state",null,false]\n', (ANSWERED, state_answer("c2"))),
    ("the object form", request("c3"), (ANSWERED, state_answer("c3"))),
    ("an id of 64 bytes", request("i" * 64), (ANSWERED, state_answer("i" * 64))),
    ("an id of 65 bytes", request("i" * 65), DROPPED),
    ("an empty id", request(""), DROPPED),
    ("an id with a dot", request("d.1"), DROPPED),
    ("a negative version", '{"v":-1,"id":"d2"}', DROPPED),
    ("a malformed request with a bad id", '{"v":1,"id":"d.3","extra":1}', DROPPED),
    ("seven array elements", '[1,"d4","notify.ask","state",null,false,0]', DROPPED),
    ("no JSON", "notify me", DROPPED),
    ("text after the value", request("d5") + " x", DROPPED),
    ("camera lists no methods", request("e1", "camera", "start"),
     (ANSWERED, error_answer("e1", "invalid_argument", "unknown method"))),
    ("notify.ask methods are case-sensitive", request("e2", method="State"),
     (ANSWERED, error_answer("e2", "invalid_argument", "unknown method"))),
    ("appWindow is not declarable", request("f1", "appWindow", "open"),
     (ANSWERED, error_answer("f1", "unsupported", "unknown capability"))),
    ("capability ids are case-sensitive", request("f2", "Camera", "start"),
     (ANSWERED, error_answer("f2", "unsupported", "unknown capability"))),
    ("the method is checked before the declaration", request("f3", "location", "x"),
     (ANSWERED, error_answer("f3", "invalid_argument", "unknown method"))),
    ("share is not on Linux", request("g1", "share", "share", activation=True),
     (ANSWERED, error_answer("g1", "unsupported_platform", "not on this system"))),
    ("print needs 1.0.0, whatever the activation", request("g2", "print", "print"),
     (ANSWERED, error_answer("g2", "needs_update", "update Corvella"))),
    ("print with activation", request("g3", "print", "print", activation=True),
     (ANSWERED, error_answer("g3", "needs_update", "update Corvella"))),
    ("notify.ask state with a user", request("h1", args={"user": "alice_01"}),
     (ANSWERED, state_answer("h1"))),
    ("notify.ask state with a user holding a dot", request("h2", args={"user": "a.b"}),
     (ANSWERED, state_answer("h2", "unavailable"))),
    ("notify.ask state with arguments in an array", request("h3", args=[]),
     (ANSWERED, state_answer("h3", "unavailable"))),
    ("notify.ask changed takes no user", request("h4", method="changed", args={"user": "a"}),
     (ANSWERED, state_answer("h4", "unavailable"))),
]

# In the page: posts each body with the page's own fetch, the way the bridge channel posts, one
# after the other; answers what the page can see of each: status and text, or the error's name.
RAW_POSTS = """(async (endpoint, bodies) => {
  const seen = [];
  for (const body of bodies) {
    try {
      const response = await fetch(endpoint, {
        method: 'POST', mode: 'cors', credentials: 'omit', cache: 'no-store',
        referrerPolicy: 'no-referrer', headers: {'content-type': 'text/plain;charset=UTF-8'},
        body});
      seen.push([response.status, await response.text()]);
    } catch (error) {
      seen.push([error.name, '']);
    }
  }
  return seen;
})(%s, %s)"""

# In the page: posts every body through the bridge channel at once and answers the texts its
# listener received once `expected` arrived and then `settle_ms` passed without more.
CHANNEL_POSTS = """(async (bodies, expected, settle_ms) => {
  const received = [];
  const stop = window.__CORVELLA_BRIDGE__.listen(text => received.push(text));
  const pause = ms => new Promise(resolve => setTimeout(resolve, ms));
  for (const body of bodies) window.__CORVELLA_BRIDGE__.post(body);
  for (let waited = 0; received.length < expected && waited < 15000; waited += 20) await pause(20);
  await pause(settle_ms);
  stop();
  return received;
})(%s, %d, %d)"""

# In the page: a request padded with white space to the largest body read, and one byte more.
SIZE_LIMIT_POSTS = """(async (endpoint) => {
  const seen = [];
  for (const extra of [0, 1]) {
    const request = JSON.stringify({v: 1, id: 'size-' + extra, cap: 'notify.ask', method: 'state'});
    const body = request + ' '.repeat(786432 + extra - request.length);
    const response = await fetch(endpoint, {method: 'POST', body});
    seen.push([response.status, await response.text()]);
  }
  return seen;
})(%s)"""

# In the page: the bridge's requests, their answers as [status, text], and which answers are busy.
RATE_HELPERS = """
  const post = async body => {
    const response = await fetch(endpoint, {method: 'POST', body});
    return [response.status, await response.text()];
  };
  const ask = id => JSON.stringify({v: 1, id, cap: 'notify.ask', method: 'state'});
  const isBusy = answer => answer[1].includes('"code":"busy"');"""

# In the page: fills the rate window until a request is busy; answers how many were admitted and
# how long the fill took (from before its first request to after its last answer).
RATE_FILL = "(async (endpoint) => {" + RATE_HELPERS + """
  // The window is filled in batches sent at once, so that a busy machine does not let its ten
  // seconds run out before the limit is reached.
  let filled = 0;
  const fillStarted = performance.now();
  for (let full = false; !full; ) {
    const batch = Array.from({length: 25}, (_, i) => post(ask('fill-' + (filled + i))));
    const answers = await Promise.all(batch);
    filled += answers.filter(answer => !isBusy(answer)).length;
    full = answers.some(isBusy);
    if (filled > 1000) throw new Error('the window never filled');
  }
  return {filled, fillMs: performance.now() - fillStarted};
})(%s)"""

# In the page, after the fill: waits for the next window to start, then sends exactly as many
# counted requests as a window admits, mixed with refused ones (counted too) and bad ids (never
# counted), and then the requests past the limit. All of it runs in one go in the page so that the
# burst lies well inside the new window.
RATE_RUN = "(async (endpoint) => {" + RATE_HELPERS + """
  const pause = ms => new Promise(resolve => setTimeout(resolve, ms));
  const busyBefore = await post(ask('still-full'));
  // On a busy machine the window may run out between the fill's last answer and this request,
  // which then begins the next window itself.
  const turned = !isBusy(busyBefore);
  let opening = turned ? busyBefore : null;
  for (let attempt = 0; !opening; attempt++) {
    const answer = await post(ask('open-' + attempt));
    if (!isBusy(answer)) opening = answer;
    else if (attempt > 300) throw new Error('no new window began');
    else await pause(50);
  }
  const counted = [], uncounted = [];
  for (let i = 1; i < 300; i++) {
    if (i %% 30 === 0) uncounted.push(await post(ask('bad.' + i)));
    const body = i %% 2 ? JSON.stringify({v: 1, id: 'cam-' + i, cap: 'camera', method: 'start'})
                       : ask('in-' + i);
    counted.push(await post(body));
  }
  const over = [await post(ask('over')),
                await post(JSON.stringify({v: 2, id: 'over-v2', cap: 'teleport', method: 'go'})),
                await post(ask('over.bad'))];
  return {busyBefore, turned, opening, counted, uncounted, over};
})(%s)"""

# In the app page: loads a frame and answers what a post of `body` from inside it came to; the
# frame's page reports with a message to its parent.
FRAME_POST = """new Promise((resolve, reject) => {
  const frame = document.createElement('iframe');
  const timer = setTimeout(() => reject(new Error('the frame did not report')), 15000);
  window.addEventListener('message', event => {
    if (event.source !== frame.contentWindow) return;
    clearTimeout(timer);
    frame.remove();
    resolve(event.data);
  });
  frame.src = %s;
  document.body.appendChild(frame);
})"""

# The page that posts from inside such a frame: `BODY` and `ENDPOINT` are filled in.
FRAME_PAGE = """<!doctype html><meta charset=utf-8><title>bridge probe</title><script>
fetch(ENDPOINT, {method: 'POST', mode: 'cors', body: BODY})
  .then(r => r.text().then(t => parent.postMessage([r.status, t], '*')))
  .catch(e => parent.postMessage([e.name, ''], '*'));
</script>"""


def frame_page(body):
    return (FRAME_PAGE.replace("ENDPOINT", json.dumps(ENDPOINT))
            .replace("BODY", json.dumps(body)))


class BridgeTest(NetShellTest):
    keep_catalog = False

    def setUp(self):
        super().setUp()
        # The signed-out launcher reports this itself soon after start; reported here too, the
        # answers below do not depend on how soon.
        self.call("reminders_status", {"signedIn": False})
        self.keep_catalog_with("notes", device=NOTES_DEVICE)

    def raw_posts(self, bodies, url):
        return [tuple(seen) for seen in self.shell.evaluate(
            RAW_POSTS % (json.dumps(ENDPOINT), json.dumps(bodies)), url=url, timeout=60)]

    def channel_posts(self, slug, bodies, expected, settle_ms=1000):
        return self.channel_posts_at(app_page(slug), bodies, expected, settle_ms)

    def channel_posts_at(self, url, bodies, expected, settle_ms=1000):
        return self.shell.evaluate(CHANNEL_POSTS % (json.dumps(bodies), expected, settle_ms),
                                   url=url, timeout=40)

    def navigate(self, page, url):
        """Sends the window that shows `page` to `url` and waits until that has loaded."""
        self.shell.evaluate(f"location.href = {json.dumps(url)}; true", url=page)
        self.wait_for_document(url, "path")

    def assert_stays(self, page, url):
        """Sends the window that shows `page` to `url` and checks that the same document is
        still there a moment later."""
        self.shell.evaluate(f"window.__stayed = true; location.href = {json.dumps(url)}; true",
                            url=page)
        time.sleep(1.5)
        self.assertTrue(self.shell.evaluate("window.__stayed === true", url=page))

    def wait_for_document(self, url, element_id):
        """Waits until the page at `url` shows its element `element_id`: the document that came
        with the load, not the one it replaced."""
        self.shell.wait_for_load(url=url)
        self.shell.wait_for_script(f"document.getElementById({json.dumps(element_id)}) !== null",
                                   url=url)

    # ---- the checks, in their order, with their exact answers

    def test_each_check_answers_exactly_from_the_page_and_through_the_channel(self):
        self.open_app("notes")
        page = app_page("notes")
        bodies = [body for _, body, _ in CHECK_CASES]
        seen = self.raw_posts(bodies, page)
        for (name, body, expected), got in zip(CHECK_CASES, seen):
            with self.subTest(name, body=body):
                self.assertEqual(got, expected)

        # What an app sees: every answer reaches the listener once, a dropped request nothing.
        answers = [expected[1] for _, _, expected in CHECK_CASES if expected[0] == ANSWERED]
        received = self.channel_posts("notes", bodies, len(answers))
        self.assertCountEqual(received, answers)

        # The size limit, 768 KiB, counts the body's bytes, white space around the value too.
        self.assertEqual(self.evaluate("notes", SIZE_LIMIT_POSTS % json.dumps(ENDPOINT)),
                         [[ANSWERED, state_answer("size-0")], list(DROPPED)])

        # An app that declares nothing is told so, after the checks that come earlier.
        self.open_app("chess")
        self.assertEqual(self.raw_posts([request("n1"), request("n2", "camera", "start")],
                                        app_page("chess")),
                         [(ANSWERED, error_answer("n1", "not_declared",
                                                  "the app did not declare this capability")),
                          (ANSWERED, error_answer("n2", "invalid_argument", "unknown method"))])

    def test_notify_ask_ask_passes_the_checks_and_only_asks_the_launcher_when_it_may(self):
        self.open_app("notes")
        self.shell.evaluate("window.__notifyAsks = 0; window.addEventListener("
                            "'corvella:notify-ask', () => window.__notifyAsks++); true",
                            url=LAUNCHER_URL)
        # The launcher is signed out: "signed_out", which is none of the states (off, denied,
        # default) that make an ask go to the launcher.
        asks = [request("ask-1", method="ask"),
                request("ask-2", method="ask", args={"user": "alice"}),
                request("ask-3", method="ask", activation=True)]
        self.assertEqual(self.channel_posts("notes", asks[:1], 1), [state_answer("ask-1")])
        self.assertEqual(self.raw_posts(asks[1:], app_page("notes")),
                         [(ANSWERED, state_answer("ask-2")), (ANSWERED, state_answer("ask-3"))])
        # The launcher event is handed over before the answer is sent; a moment more covers its
        # delivery.
        self.assertEqual(self.shell.evaluate(
            "new Promise(r => setTimeout(() => r(window.__notifyAsks), 1000))",
            url=LAUNCHER_URL), 0)
        self.assertEqual(self.raw_posts([request("after-ask")], app_page("notes")),
                         [(ANSWERED, state_answer("after-ask"))])

    def test_notify_ask_from_off_asks_the_launcher_once_and_reads_asking(self):
        self.open_app("notes")
        self.shell.evaluate("window.__notifyAsks = 0; window.addEventListener("
                            "'corvella:notify-ask', () => window.__notifyAsks++); true",
                            url=LAUNCHER_URL)
        # Signed in as alice, notifications not wanted.
        self.take_over_reminder_reports()
        self.report_reminders({"signedIn": True, "wanted": False, "permission": "granted",
                               "answered": False, "user": "alice"})
        user = {"user": "alice"}
        self.assertEqual(self.raw_posts([request("before", args=user)], app_page("notes")),
                         [(ANSWERED, state_answer("before", "off"))])
        asks = [request("ask-1", method="ask", args=user),
                request("ask-2", method="ask", args=user)]
        self.assertEqual(self.raw_posts(asks, app_page("notes")),
                         [(ANSWERED, state_answer("ask-1", "asking")),
                          (ANSWERED, state_answer("ask-2", "asking"))])
        self.assertEqual(self.shell.evaluate(
            "new Promise(r => setTimeout(() => r(window.__notifyAsks), 1000))",
            url=LAUNCHER_URL), 1)
        # Another account's page learns nothing from alice's ask.
        self.assertEqual(self.raw_posts([request("bob", args={"user": "bob"})],
                                        app_page("notes")),
                         [(ANSWERED, state_answer("bob", "other_account"))])

    # ---- the rate window

    def test_the_301st_counted_request_of_a_window_is_busy(self):
        # setUp waited for the launcher's page, which loads after the shell made its bridge clock.
        clock_started_by = time.monotonic()
        self.open_app("notes")
        # Each window admits its 300 and runs ten seconds from the request that began it, so a
        # fill slower than that (a busy machine) meets one more window for every ten seconds it
        # took. The one exception is the session's first window: it runs on the bridge clock from
        # the shell's start (its 0), not from a request, so a fill that began within the shell's
        # first ten seconds and went on past them meets one window more. The shell started after
        # started_at and before clock_started_by. So the fill begins at once while that first
        # window surely has room left for it, and else only once the window is surely over: the
        # window it fills is then known, and one that admits more than 300 fails.
        if time.monotonic() > self.shell.started_at + RATE_WINDOW_S - RATE_FILL_ROOM_S:
            time.sleep(max(0.0, clock_started_by + RATE_WINDOW_S - time.monotonic()))
        fill_began_after = time.monotonic()
        fill = self.evaluate("notes", RATE_FILL % json.dumps(ENDPOINT), timeout=60)
        fill_ended_by = time.monotonic()
        run = self.evaluate("notes", RATE_RUN % json.dumps(ENDPOINT), timeout=90)
        busy = lambda request_id, v=1: (ANSWERED, error_answer(request_id, "busy",
                                                               "too many requests", v))
        # A fill slower than the room it was given gets the extra window where neither of its
        # ends rules the split out.
        first_window_split = (fill_began_after < clock_started_by + RATE_WINDOW_S
                              and fill_ended_by >= self.shell.started_at + RATE_WINDOW_S)
        windows_met = (int((fill["fillMs"] + CLOCK_GRAIN_MS) // (RATE_WINDOW_S * 1000)) + 1
                       + first_window_split)
        self.assertLessEqual(fill["filled"], 300 * windows_met, fill)
        # The full window refuses the next request too, unless its ten seconds ran out first (the
        # fill's own busy answers showed the limit then).
        if not run["turned"]:
            self.assertEqual(tuple(run["busyBefore"]), busy("still-full"))
        # The request that finds the window over starts the next one and is counted first.
        opening_id = json.loads(run["opening"][1])["id"]
        self.assertEqual(tuple(run["opening"]), (ANSWERED, state_answer(opening_id)))
        expected = []
        for i in range(1, 300):
            if i % 2:
                expected.append((ANSWERED, error_answer(f"cam-{i}", "invalid_argument",
                                                        "unknown method")))
            else:
                expected.append((ANSWERED, state_answer(f"in-{i}")))
        self.assertEqual([tuple(a) for a in run["counted"]], expected)
        self.assertEqual([tuple(a) for a in run["uncounted"]], [DROPPED] * 9)
        # Past the limit: busy before the protocol check; a bad id is still dropped first.
        self.assertEqual([tuple(a) for a in run["over"]],
                         [busy("over"), busy("over-v2", v=2), DROPPED])

    # ---- which pages and windows reach the bridge

    def test_requests_from_other_pages_and_windows_are_dropped_or_refused(self):
        self.open_app("notes")
        home = app_page("notes")
        body = request("w1")
        self.assertEqual(self.raw_posts([body], home), [(ANSWERED, state_answer("w1"))])

        # The envelope from the app's own page: GET is no bridge request, and a body that is not
        # UTF-8 is refused before any check.
        self.assertEqual(self.evaluate("notes", f"""(async () => {{
          const get = await fetch({json.dumps(ENDPOINT)});
          const bad = await fetch({json.dumps(ENDPOINT)},
                                  {{method: 'POST', body: new Uint8Array([0x7b, 0xff, 0x7d])}});
          return [[get.status, await get.text()], [bad.status, await bad.text()]];
        }})()"""), [[405, ""], [400, ""]])

        # A frame of no origin posts from the notes window: its Origin is not the window's app,
        # and the endpoint refuses it without CORS headers.
        frame = "data:text/html;charset=utf-8," + urllib.parse.quote(frame_page(body))
        self.assertEqual(self.evaluate("notes", FRAME_POST % json.dumps(frame)),
                         ["TypeError", ""])
        # A frame of another app loads in its frame of the notes window, and is refused as a
        # page of another origin: its Origin is the other app's.
        probe_path = "/bridge-probe"
        self.mock.add_knob(host=app_host("weather"), path=probe_path, status=200,
                           content_type="text/html; charset=utf-8", body=frame_page(body))
        since = self.mock.last_seq()
        self.assertEqual(self.evaluate("notes", FRAME_POST % json.dumps(
            f"https://{app_host('weather')}{probe_path}")), ["TypeError", ""])
        self.assertEqual([e["pathname"] for e in self.mock.requests(host=app_host("weather"),
                                                                    since=since)], [probe_path])

        # An address of the app's origin that carries user information is no page the window
        # goes to: it stays where it is and its session answers on.
        with_user = f"https://user@{app_host('notes')}/with-user"
        since = self.mock.last_seq()
        self.assert_stays(home, with_user)
        again = f"https://{app_host('notes')}/again"
        self.navigate(home, again)
        self.assertEqual(self.mock.requests(host=app_host("notes"), path="/with-user",
                                            since=since), [])
        self.assertEqual(self.raw_posts([request("w3")], again), [(ANSWERED, state_answer("w3"))])

        # A tool window is no app window: refused whatever it sends.
        self.assertIsNone(self.call("open_tool", {"slug": "converter"}))
        tool_page = f"{testbed.SITE_ORIGIN}/converter"
        self.wait_for_document(tool_page, "session")
        self.assertEqual(self.raw_posts([body], tool_page), [("TypeError", "")])

    def test_a_page_of_the_app_host_on_another_port_is_refused(self):
        certificate = os.path.join(os.environ.get("TESTBED_DIR", ""), "tls", "leaf.pem")
        key = os.path.join(os.environ.get("TESTBED_DIR", ""), "tls", "leaf.key")
        if not (os.path.isfile(certificate) and os.path.isfile(key)):
            self.skipTest("the test bed's server certificate is not at hand")
        with PageServer(certificate, key, OTHER_PORT) as server:
            self.open_app("notes")
            home = app_page("notes")
            on_port = f"https://{app_host('notes')}:{server.port}/on-port"
            # The app window never goes to its host on another port: the page is not loaded and
            # the window's own page answers on.
            self.assert_stays(home, on_port)
            again = f"https://{app_host('notes')}/again"
            self.navigate(home, again)
            self.assertEqual(server.requests, 0)
            self.assertEqual(self.raw_posts([request("p1")], again),
                             [(ANSWERED, state_answer("p1"))])


class PageServer:
    """A plain page over TLS on another port of the loopback, with the test bed's certificate."""

    def __init__(self, certificate, key, port):
        self.requests = 0
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                server.requests += 1
                page = b"<!doctype html><meta charset=utf-8><title>Notes</title><p id=path>/on-port"
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(page)))
                self.end_headers()
                self.wfile.write(page)

            def log_message(self, *args):
                pass

        self._server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(certificate, key)
        self._server.socket = context.wrap_socket(self._server.socket, server_side=True)
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)

    @property
    def port(self):
        return self._server.server_address[1]

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self._server.shutdown()
        self._server.server_close()
        return False


if __name__ == "__main__":
    unittest.main()
