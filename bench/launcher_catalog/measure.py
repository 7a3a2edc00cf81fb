"""Measures the launcher with a catalogue of 1000 entries in the real shell.

Run inside the end-to-end test bed with the stand-in browser (scripts/bench-launcher-catalog.sh
does this). The mock serves 1000 entries; the launcher signs in, fetches them and hands them to
the shell. Then, in the page, for `rounds` rounds:

- the cached text: catalog_cached through the command channel and JSON.parse of its answer;
- the list on screen: from selecting the Apps tab (coming from Home) to the next frame, and to
  the moment all 800 apps of the list are in the page;
- one search keystroke: from the input event to the next frame (goal: one frame, 16 ms), once
  between two queries with the same results ("we" and "wea") and once for each letter of words
  typed one after the other, where most keystrokes change the results.
- for reading those two: the launcher's script share of a keystroke, the same steps on a plain
  input no script listens to (what the engine itself costs in this measure), once without and
  once with the focus (a focused field costs the engine much more per keystroke), and the
  processor time of the shell's processes per keystroke while typing words.

Prints medians and 90th percentiles. A benchmark, never a test: its numbers depend on the machine.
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

WORDS = ["notes", "weather", "chess", "timer", "budget", "recipes", "maps", "habits", "sketch",
         "music"]
FRAME_MS = 16.0

NEXT_FRAME = "new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)))"

CACHED_TEXT = """(async (rounds) => {
  const times = [];
  for (let i = 0; i < rounds; i++) {
    const started = performance.now();
    const text = await window.__CORVELLA_INTERNALS__.invoke('plugin:app-host|catalog_cached', {});
    if (JSON.parse(text).entries.length < 1000) throw new Error('the cache is not the catalogue');
    times.push(performance.now() - started);
  }
  return times;
})(%d)"""

LIST_ON_SCREEN = """(async (rounds) => {
  const first = [];
  const whole = [];
  for (let i = 0; i < rounds; i++) {
    document.querySelector('#tab-home').click();
    await NEXT_FRAME;
    const started = performance.now();
    document.querySelector('#tab-apps').click();
    await NEXT_FRAME;
    first.push(performance.now() - started);
    while (document.querySelectorAll('[data-slug]').length < 800) await NEXT_FRAME;
    whole.push(performance.now() - started);
  }
  return [first, whole];
})(%d)""".replace("NEXT_FRAME", NEXT_FRAME)

KEYSTROKE = """(async (rounds) => {
  document.querySelector('#tab-search').click();
  await NEXT_FRAME;
  const field = document.querySelector('input[type=search]');
  field.focus();
  const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
  const times = [];
  for (let i = 0; i < rounds; i++) {
    const started = performance.now();
    set.call(field, i %% 2 ? 'wea' : 'we');
    field.dispatchEvent(new Event('input', {bubbles: true}));
    await NEXT_FRAME;
    times.push(performance.now() - started);
  }
  return times;
})(%d)""".replace("NEXT_FRAME", NEXT_FRAME)


TYPING = """(async (rounds) => {
  document.querySelector('#tab-search').click();
  await NEXT_FRAME;
  const field = document.querySelector('input[type=search]');
  field.focus();
  const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
  const type = (text) => {
    set.call(field, text);
    field.dispatchEvent(new Event('input', {bubbles: true}));
  };
  const words = ['weather', 'chess 4', 'notes', 'music 2', 'timer'];
  const times = [];
  for (let i = 0; times.length < rounds; i++) {
    const word = words[i %% words.length];
    type('');
    await NEXT_FRAME;
    for (let end = 1; end <= word.length && times.length < rounds; end++) {
      const started = performance.now();
      type(word.slice(0, end));
      await NEXT_FRAME;
      times.push(performance.now() - started);
    }
  }
  return times;
})(%d)""".replace("NEXT_FRAME", NEXT_FRAME)

# The engine's own share of the measure: the same steps on a plain input that no script listens
# to, so the keystroke lines can be read against what any page pays on this renderer.
FLOOR = """(async (rounds) => {
  document.querySelector('#tab-search').click();
  await NEXT_FRAME;
  const field = document.createElement('input');
  document.body.appendChild(field);
  const times = [];
  for (let i = 0; i < rounds; i++) {
    const started = performance.now();
    field.value = 'x'.repeat(i %% 7 + 1);
    field.dispatchEvent(new Event('input', {bubbles: true}));
    await NEXT_FRAME;
    times.push(performance.now() - started);
  }
  field.remove();
  return times;
})(%d)""".replace("NEXT_FRAME", NEXT_FRAME)

# The same on a plain input that has the focus, as the search field has while a person types:
# the engine then also moves the caret and tells the window about the text, on every keystroke.
FOCUSED_FLOOR = FLOOR.replace(
    "document.body.appendChild(field);",
    "field.style.position = 'fixed';\n  field.style.top = '0';\n  document.body.appendChild(field);\n"
    "  field.focus();")

# The launcher's script share of a keystroke: from the input event until React has rendered.
SCRIPT_PART = TYPING.replace(
    "type(word.slice(0, end));",
    "type(word.slice(0, end));\n      script.push(performance.now() - started);").replace(
    "const times = [];", "const times = [];\n  const script = [];").replace(
    "return times;", "return script;")


def cpu_ms(pid):
    try:
        with open(f"/proc/{pid}/stat", encoding="ascii") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
    except OSError:
        return 0.0
    return (int(fields[11]) + int(fields[12])) * 1000 / os.sysconf("SC_CLK_TCK")


# Processor time the shell and its web processes spent per keystroke while `typing` ran: less
# swayed by other work on a busy machine than the time to the next frame.
def cpu_per_keystroke(shell, typing):
    processes = [("shell", shell.pid)] + [("web", pid) for pid in shell.web_process_pids()]
    before = [cpu_ms(pid) for _, pid in processes]
    count = len(typing())
    return [(name, (cpu_ms(pid) - start) / count)
            for (name, pid), start in zip(processes, before)]


def catalogue(count):
    entries = []
    for at in range(count):
        entries.append({
            "slug": f"app-{at}",
            "name": f"{WORDS[at % 10].title()} {WORDS[(at * 7) % 10]} {at}",
            "category": "game" if at % 5 == 0 else "app",
            "icon": f"https://app-{at}.{testbed.APPS_DOMAIN}/icon-192.png",
            "themeColor": "#3f5bd8",
            "installable": "standalone",
            "description": f"A small app about {WORDS[(at * 3) % 10]} and {WORDS[(at * 5) % 10]}.",
            "tags": [WORDS[(at * 9) % 10]],
            "device": [],
        })
    return {"entries": entries, "collections": []}


def summary(name, times, goal=None):
    times = sorted(times)
    p90 = times[min(len(times) - 1, int(len(times) * 0.9))]
    line = f"{name}: median {statistics.median(times):.1f} ms, p90 {p90:.1f} ms"
    if goal is not None:
        line += f" (goal {goal:.0f} ms)"
    print(line)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=30)
    parser.add_argument("--shell", default=None)
    options = parser.parse_args()

    mock = testbed.Mock()
    mock.reset()
    mock.set_catalog(catalogue(1000))
    with tempfile.TemporaryDirectory() as scratch:
        folders = {name: os.path.join(scratch, name) for name in ("data", "config", "cache")}
        for folder in folders.values():
            os.makedirs(folder)
        testbed.install_fake_browser(data_home=folders["data"], config_home=folders["config"])
        env = testbed.fake_browser_env({"XDG_DATA_HOME": folders["data"],
                                        "XDG_CONFIG_HOME": folders["config"],
                                        "XDG_CACHE_HOME": folders["cache"]})
        with Shell(env=env, binary=options.shell) as shell:
            shell.wait_for_load(url=LAUNCHER_URL, timeout=30)
            shell.wait_for_script("!!document.querySelector('[data-testid=sign-in-button]')",
                                  url=LAUNCHER_URL, timeout=30)
            shell.evaluate("document.querySelector('[data-testid=sign-in-button]').click()",
                           url=LAUNCHER_URL)
            shell.wait_for_script("!!document.querySelector('#tab-apps')", url=LAUNCHER_URL,
                                  timeout=60)
            shell.evaluate("document.querySelector('#tab-apps').click()", url=LAUNCHER_URL)
            shell.wait_for_script("document.querySelectorAll('[data-slug]').length >= 500",
                                  url=LAUNCHER_URL, timeout=60)
            run = lambda script: json.loads(json.dumps(  # noqa: E731
                shell.evaluate(script % options.rounds, url=LAUNCHER_URL, timeout=300)))
            summary("cached text (catalog_cached + parse)", run(CACHED_TEXT))
            first, whole = run(LIST_ON_SCREEN)
            summary("list on screen (Apps tab to the first frame)", first)
            summary("the whole list of 800 apps in the page", whole)
            summary("one search keystroke, same results (input to next frame)", run(KEYSTROKE),
                    FRAME_MS)
            summary("one search keystroke, typing words (input to next frame)", run(TYPING),
                    FRAME_MS)
            summary("typing words, the launcher's script alone", run(SCRIPT_PART))
            typed = cpu_per_keystroke(shell, lambda: run(TYPING))
            print("typing words, processor time per keystroke: "
                  + ", ".join(f"{name} {ms:.1f} ms" for name, ms in typed))
            summary("a plain input no script listens to (input to next frame)", run(FLOOR))
            summary("the same plain input with the focus (input to next frame)",
                    run(FOCUSED_FLOOR))


if __name__ == "__main__":
    main()
