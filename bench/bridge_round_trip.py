"""Measures round trips of the app bridge against the web engine's own floor.

Run inside the end-to-end test bed (scripts/bench-bridge.sh does this): app origins then reach the
mock over TLS. Two programs show the same app page, https://notes.corvella.page/bench/bridge:

- the shell, in the app window of "notes" (which declares notify.ask): each request is a small
  notify.ask "state" message posted through the page's `__CORVELLA_BRIDGE__`, answered by the
  bridge endpoint after its envelope and request checks and the notify.ask handler;
- bench/bridge_echo_window.cpp, a bare WebKitGTK window whose custom scheme "bench-echo"
  (secure and CORS-enabled, like the bridge scheme) answers each POST with its own body: the
  least a custom-scheme round trip costs in the engine. The page gets a channel with the same
  fetch options and the same listener delivery as the shell's.

The page is a still one with no script of its own: the stand-in's sample app page listens on
`__CORVELLA_BRIDGE__` and writes every answer into itself, which only the shell's side would do
(the bare window has no bridge), so each of the shell's round trips would also pay a layout, a
paint and a frame that the floor never pays.

Both sides run the same loop in the page: one message at a time, timed from the post to the
listener's receipt of the answer with the request's id. The page is served cross-origin isolated
(COOP and COEP headers from a mock knob) so that the engine's clock resolves 20 microseconds
instead of 1 millisecond; the bridge's CORS answers pass that isolation unchanged.

The two sides take turns of a few dozen requests, the side that goes first changing every turn,
so that both meet the same state of the machine: measured one block after the other, the medians
of blocks on the same side drift by a third on a shared machine, far more than the bridge adds.
The bridge admits 300 requests per app window in 10 seconds, so the shell's turns go in blocks
that each start a new rate window, with a pause for the window to run out between blocks.

Prints the medians, the 99th percentiles and the ratios of both. A benchmark, never a test: its
numbers depend on the machine.
"""

import argparse
import json
import os
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.realpath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e", "testbed"))
import testbed  # noqa: E402
from shell_harness import LAUNCHER_URL, Shell  # noqa: E402

SLUG = "notes"
PAGE_PATH = "/bench/bridge"
PAGE_URL = f"https://{SLUG}.{testbed.APPS_DOMAIN}{PAGE_PATH}"
# The same still page on both sides (see above).
BENCH_PAGE = ("<!doctype html><html><head><meta charset=\"utf-8\"><title>Bridge round trips</title>"
              "</head><body><h1>Bridge round trips</h1></body></html>")
ISOLATION_HEADERS = {"Cross-Origin-Opener-Policy": "same-origin",
                     "Cross-Origin-Embedder-Policy": "require-corp"}
GOAL_P50 = 1.1
GOAL_P99 = 1.5
# A fresh rate window for every block of the shell's requests: a little over the window's length,
# counted from the end of the previous block.
RATE_WINDOW_S = 10.5
RATE_LIMIT = 300

# The echo page's channel: the bridge channel's post and listen, on the echo scheme.
ECHO_CHANNEL = """(() => {
  const listeners = [];
  const deliver = text => {
    for (const listener of listeners.slice()) { try { listener(text); } catch (e) {} }
  };
  window.__echoChannel = Object.freeze({
    post(message) {
      fetch('bench-echo://localhost/', {
        method: 'POST', mode: 'cors', credentials: 'omit', cache: 'no-store',
        referrerPolicy: 'no-referrer', headers: {'content-type': 'text/plain;charset=UTF-8'},
        body: message,
      }).then(r => r.status === 200 ? r.text() : '').then(t => { if (t) deliver(t); })
        .catch(() => {});
    },
    listen(callback) {
      listeners.push(callback);
      return () => {
        const at = listeners.indexOf(callback);
        if (at >= 0) listeners.splice(at, 1);
      };
    },
  });
  return true;
})()"""

# The timed loop, the same on both sides; CHANNEL is the page's channel. Answers the milliseconds
# of each round trip; an answer that is no success (the shell's) or a missing answer ends the run.
LOOP = """(async (count, prefix) => {
  const channel = CHANNEL;
  const times = [];
  for (let i = 0; i < count; i++) {
    const id = prefix + i;
    const message = JSON.stringify({v: 1, id, cap: 'notify.ask', method: 'state'});
    const started = performance.now();
    const text = await new Promise((resolve, reject) => {
      const timer = setTimeout(() => { stop(); reject(new Error('no answer to ' + id)); }, 10000);
      const stop = channel.listen(answer => {
        if (JSON.parse(answer).id !== id) return;
        clearTimeout(timer);
        stop();
        resolve(answer);
      });
      channel.post(message);
    });
    times.push(performance.now() - started);
    const answer = JSON.parse(text);
    if (answer.ok === false) throw new Error('answered ' + text);
  }
  return times;
})(%d, %s)"""


def loop(channel, count, prefix):
    return LOOP.replace("CHANNEL", channel) % (count, json.dumps(prefix))


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


def describe(name, times):
    print(f"{name}: p50 {statistics.median(times) * 1000:.0f} us, "
          f"p99 {percentile(times, 0.99) * 1000:.0f} us, "
          f"mean {statistics.fmean(times) * 1000:.0f} us ({len(times)} requests)")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--shell", required=True, help="the shell binary")
    parser.add_argument("--echo", required=True, help="the echo-scheme window (the floor)")
    parser.add_argument("--requests", type=int, default=1000, help="measured requests per side")
    parser.add_argument("--turn", type=int, default=25, help="measured requests per turn")
    parser.add_argument("--turns", type=int, default=10, help="turns per side and block")
    parser.add_argument("--warmup", type=int, default=2, help="unmeasured requests per turn")
    options = parser.parse_args()
    if not testbed.in_testbed():
        sys.exit("bridge_round_trip.py runs inside tests/e2e/testbed/run-in-netns.sh")
    if options.turns * (options.turn + options.warmup) > RATE_LIMIT:
        sys.exit(f"a block's turns and their warm-ups must fit in one rate window "
                 f"({RATE_LIMIT} requests)")

    mock = testbed.Mock()
    mock.reset()
    mock.add_knob(host=f"{SLUG}.{testbed.APPS_DOMAIN}", path=PAGE_PATH, headers=ISOLATION_HEADERS,
                  body=BENCH_PAGE, content_type="text/html; charset=utf-8")
    catalog = testbed.https_get(testbed.CATALOG_URL)

    through_bridge, echoed = [], []
    with tempfile.TemporaryDirectory(prefix="bench-bridge.") as scratch:
        env = {name: os.path.join(scratch, name.lower())
               for name in ("XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME")}
        with Shell(env=env, binary=options.shell) as shell, \
                Shell(PAGE_URL, binary=options.echo) as echo:
            shell.wait_for_load(url=LAUNCHER_URL, timeout=30)
            shell.evaluate(
                "window.__CORVELLA_INTERNALS__.invoke('plugin:app-host|catalog_keep', "
                + json.dumps({"answer": {"status": 200, "etag": None, "cacheControl": None,
                                         "body": catalog.text}}) + ")", url=LAUNCHER_URL)
            shell.evaluate("window.__CORVELLA_INTERNALS__.invoke('plugin:app-host|open_app', "
                           + json.dumps({"slug": SLUG, "path": PAGE_PATH}) + ")",
                           url=LAUNCHER_URL)
            shell.wait_for_load(url=PAGE_URL, timeout=30)
            shell.wait_for_script("!!window.__CORVELLA_BRIDGE__", url=PAGE_URL)
            echo.wait_for_load(url=PAGE_URL, timeout=30)
            echo.evaluate(ECHO_CHANNEL, url=PAGE_URL)
            for name, program in (("shell", shell), ("echo", echo)):
                if not program.evaluate("self.crossOriginIsolated", url=PAGE_URL):
                    print(f"warning: the {name} page is not cross-origin isolated; "
                          "its clock resolves 1 ms only")

            sides = {"shell": (shell, "window.__CORVELLA_BRIDGE__", through_bridge),
                     "echo": (echo, "window.__echoChannel", echoed)}

            def take_turn(side, turn, count):
                program, channel, times = sides[side]
                prefix = f"{side}{turn}-"
                program.evaluate(loop(channel, options.warmup, "w" + prefix), url=PAGE_URL,
                                 timeout=120)
                times += program.evaluate(loop(channel, count, prefix), url=PAGE_URL,
                                          timeout=120)

            block = turn = 0
            while len(through_bridge) < options.requests:
                for _ in range(options.turns):
                    count = min(options.turn, options.requests - len(through_bridge))
                    if count == 0:
                        break
                    order = ("shell", "echo") if turn % 2 == 0 else ("echo", "shell")
                    for side in order:
                        take_turn(side, turn, count)
                    turn += 1
                block += 1
                # The rate window began with this block's first request, before this moment.
                if len(through_bridge) < options.requests:
                    time.sleep(RATE_WINDOW_S)

    print(f"page: {PAGE_URL} (cross-origin isolated), notify.ask \"state\" messages, "
          f"{turn} turns per side in {block} blocks")
    describe("bridge (shell, __CORVELLA_BRIDGE__)", through_bridge)
    describe("echo scheme (bare web view)       ", echoed)
    p99 = lambda times: percentile(times, 0.99)  # noqa: E731
    for name, measure, goal in (("p50", statistics.median, GOAL_P50), ("p99", p99, GOAL_P99)):
        ratio = measure(through_bridge) / measure(echoed)
        verdict = "within" if ratio <= goal else "over"
        print(f"{name} ratio (bridge / echo): {ratio:.2f}x ({verdict} the goal of {goal}x)")


if __name__ == "__main__":
    main()
