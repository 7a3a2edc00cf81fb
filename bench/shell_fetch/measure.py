"""Measures round trips of the launcher's proxied fetch against the web view's own fetch.

Run inside the end-to-end test bed (scripts/bench-shell-fetch.sh does this): the maker's API
host then reaches the mock over TLS. One shell is started; the same GET to an API endpoint is
timed in the page in blocks of requests in a row (single requests are finer than the page's
clock):

- through `shell_fetch` from the launcher page (command channel, native request, answer back);
- with the page's own `fetch` from a page of the API origin itself (same origin, so neither the
  launcher's security policy nor CORS stand in the way), with the HTTP cache bypassed.

The launcher window goes back and forth between the two pages so that neither side always runs
on a warmer system. Prints the medians, the 90th percentiles and the ratio of the medians. A
benchmark, never a test: its numbers depend on the machine.
"""

import argparse
import json
import os
import statistics
import sys
import tempfile

HERE = os.path.dirname(os.path.realpath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e", "testbed"))
import testbed  # noqa: E402
from shell_harness import LAUNCHER_URL, Shell  # noqa: E402

PAGE_PATH = "/bench/shell-fetch"
PAGE_HTML = "<!doctype html><meta charset=utf-8><title>shell_fetch bench</title><p>bench</p>"
GOAL = 1.3

# A page that is not cross-origin isolated reads performance.now() in whole milliseconds, coarser
# than one round trip, so single requests cannot be timed. Each script therefore times `batches`
# blocks of `batch` requests in a row and answers, per block, the mean seconds of one request; a
# request that does not answer 200 ends the run with an error.
TIMED_BLOCKS = """(async (batches, batch, once) => {
  const times = [];
  for (let b = 0; b < batches; b++) {
    const started = performance.now();
    for (let i = 0; i < batch; i++) await once();
    times.push((performance.now() - started) / batch / 1000);
  }
  return times;
})(%d, %d, %s)"""

SHELL_FETCH_ONCE = """(async () => {
  const req = {url: %s, method: 'GET', headers: [['accept', 'application/json']]};
  const answer = await window.__CORVELLA_INTERNALS__.invoke('plugin:app-host|shell_fetch', {req});
  if (answer.status !== 200) throw new Error('shell_fetch answered ' + answer.status);
})"""

DIRECT_FETCH_ONCE = """(async () => {
  const response = await fetch(%s, {cache: 'no-store', headers: {accept: 'application/json'}});
  await response.text();
  if (response.status !== 200) throw new Error('fetch answered ' + response.status);
})"""

# The command channel alone: a command that does no work of its own, for telling the channel's
# share of a shell_fetch round trip from the native request's.
COMMAND_ONCE = """(async () => {
  await window.__CORVELLA_INTERNALS__.invoke('plugin:app-host|take_missed_link', {});
})"""


def timed_blocks(once, batches, batch):
    return TIMED_BLOCKS % (batches, batch, once)


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--shell", required=True, help="the shell binary")
    parser.add_argument("--rounds", type=int, default=800, help="requests measured per side")
    parser.add_argument("--blocks", type=int, default=4, help="alternations between the sides")
    parser.add_argument("--batch", type=int, default=20,
                        help="requests timed together as one sample")
    parser.add_argument("--warmup", type=int, default=5, help="unmeasured requests per block")
    parser.add_argument("--path", default="/v1/catalog", help="API endpoint to request")
    options = parser.parse_args()
    if not testbed.in_testbed():
        sys.exit("measure.py runs inside tests/e2e/testbed/run-in-netns.sh")

    endpoint = testbed.API_ORIGIN + options.path
    page_url = testbed.API_ORIGIN + PAGE_PATH
    mock = testbed.Mock()
    mock.reset()
    # A page of the API origin for the direct fetch; the endpoint itself answers as usual.
    mock.add_knob(host=testbed.API_HOST, path=PAGE_PATH, status=200,
                  content_type="text/html; charset=utf-8", body=PAGE_HTML)
    batch = max(1, options.batch)
    samples_per_block = max(1, options.rounds // (options.blocks * batch))
    through_shell, direct, channel = [], [], []

    with tempfile.TemporaryDirectory(prefix="bench-shell-fetch.") as scratch:
        env = {name: os.path.join(scratch, name.lower())
               for name in ("XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME")}
        with Shell(env=env, binary=options.shell) as shell:
            shell.wait_for_load(url=LAUNCHER_URL, timeout=30)
            target = json.dumps(endpoint)
            via_shell = SHELL_FETCH_ONCE % target
            via_page = DIRECT_FETCH_ONCE % target
            for _ in range(options.blocks):
                shell.evaluate(timed_blocks(via_shell, 1, options.warmup), url=LAUNCHER_URL,
                               timeout=120)
                through_shell += shell.evaluate(timed_blocks(via_shell, samples_per_block, batch),
                                                url=LAUNCHER_URL, timeout=300)
                channel += shell.evaluate(timed_blocks(COMMAND_ONCE, samples_per_block, batch),
                                          url=LAUNCHER_URL, timeout=300)

                shell.evaluate(f"location.href = {json.dumps(page_url)}; true", url=LAUNCHER_URL)
                shell.wait_for_load(url=page_url, timeout=30)
                shell.evaluate(timed_blocks(via_page, 1, options.warmup), url=page_url,
                               timeout=120)
                direct += shell.evaluate(timed_blocks(via_page, samples_per_block, batch),
                                         url=page_url, timeout=300)

                shell.evaluate("history.back(); true", url=page_url)
                shell.wait_for_load(url=LAUNCHER_URL, timeout=30)
                shell.wait_for_script("!!window.__CORVELLA_INTERNALS__", url=LAUNCHER_URL)

    shell_median = statistics.median(through_shell)
    direct_median = statistics.median(direct)
    ratio = shell_median / direct_median
    print(f"endpoint: GET {endpoint}, {len(through_shell) * batch} requests per side "
          f"in {options.blocks} alternating blocks; each sample is the mean of {batch} "
          "requests in a row")
    print(f"shell_fetch from the launcher: median {shell_median * 1000:.2f} ms, "
          f"p90 {percentile(through_shell, 0.9) * 1000:.2f} ms")
    print(f"page fetch, same origin:       median {direct_median * 1000:.2f} ms, "
          f"p90 {percentile(direct, 0.9) * 1000:.2f} ms")
    print(f"command channel alone:         median {statistics.median(channel) * 1000:.2f} ms "
          "(a command without work, from the launcher)")
    verdict = "within" if ratio <= GOAL else "over"
    print(f"ratio (shell_fetch / fetch): {ratio:.2f}x ({verdict} the goal of {GOAL}x)")


if __name__ == "__main__":
    main()
