"""Measures exec -> first paint of the launcher booted from a verified downloaded bundle against
the same shell booting its embedded launcher.

Run on a private display inside the test bed's network (scripts/bench-launcher-bundle.sh does
this). The downloaded bundle is the launcher's own build (launcher-dist), signed with the test
build's throw-away key the way the update tests sign theirs (tests/e2e/update_fixtures.py), and
left in the bundle store as the update worker leaves it. Both arms run the same binary; only the
store differs, so the difference is what booting a downloaded bundle costs at every start: the
manifest's signature, reading and hashing every file, and serving them. First paint is the
pixel-based one of bench/first_paint/measure.py. Each round starts from fresh per-user folders,
and the order alternates between rounds.
"""

import argparse
import importlib.util
import os
import shutil
import statistics
import sys
import tempfile

HERE = os.path.dirname(os.path.realpath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e", "testbed"))
import update_fixtures as uf  # noqa: E402
from shell_harness import x_connection  # noqa: E402


def load_first_paint():
    # Both benchmarks' scripts are named measure.py: load the other one by its path.
    spec = importlib.util.spec_from_file_location(
        "first_paint_measure", os.path.join(HERE, "..", "first_paint", "measure.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module.first_paint


first_paint = load_first_paint()

GOAL = 1.05
# The kinds of file a launcher bundle may carry: index.html, and these extensions.
BUNDLE_EXTENSIONS = (".js", ".css", ".json", ".png", ".jpg", ".webp", ".woff2")


def bundle_files(dist):
    """The launcher build's files a bundle may carry, and the paths it has to leave out."""
    files, left_out = {}, []
    for folder, _, names in os.walk(dist):
        for name in names:
            path = os.path.relpath(os.path.join(folder, name), dist).replace(os.sep, "/")
            if path == "index.html" or name.endswith(BUNDLE_EXTENSIONS):
                with open(os.path.join(folder, name), "rb") as file:
                    files[path] = file.read()
            else:
                left_out.append(path)
    return files, sorted(left_out)


def bundle_store(dist, sequence, folder):
    """A data folder whose bundle store holds the launcher build as an installed bundle.

    The bundle has booted once unconfirmed already: a start that boots it raises the count to 2
    (and launcher_ready takes it back to 0), one that does not leaves it at 1, so every round can
    tell which launcher it measured."""
    files, left_out = bundle_files(dist)
    if left_out:
        print(f"left out of the bundle (kinds a bundle may not carry): {', '.join(left_out)}")
    uf.install_in_store(folder, files, sequence, boots=1)
    return uf.store_folder(folder)


def booted_downloaded(env, sequence):
    state = uf.read_state(env["XDG_DATA_HOME"]) or {}
    if state.get("current") != sequence or state.get("boots") not in (0, 2):
        raise RuntimeError(f"the shell did not boot the downloaded bundle (state {state})")


def booted_embedded(env):
    if os.path.exists(uf.store_folder(env["XDG_DATA_HOME"])):
        raise RuntimeError("the embedded arm left a bundle store behind")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--shell", required=True, help="a shell that trusts the test keys")
    parser.add_argument("--dist", required=True, help="the launcher build (launcher-dist)")
    parser.add_argument("--rounds", type=int, default=9)
    options = parser.parse_args()
    sequence = uf.EMBEDDED_SEQUENCE + 10

    with tempfile.TemporaryDirectory(prefix="bundle-store.") as template:
        store = bundle_store(options.dist, sequence, template)

        def install(env):
            shutil.copytree(store, uf.store_folder(env["XDG_DATA_HOME"]))

        arms = {
            "bundle": dict(prepare=install, check=lambda env: booted_downloaded(env, sequence)),
            "embedded": dict(check=booted_embedded),
        }
        x_connection()  # held for the whole run, so the display never resets between rounds
        # One unmeasured round each warms the file and font caches.
        for arm in arms.values():
            first_paint([options.shell], **arm)

        times = {name: [] for name in arms}
        for round_number in range(options.rounds):
            order = list(arms) if round_number % 2 == 0 else list(reversed(arms))
            for name in order:
                times[name].append(first_paint([options.shell], **arms[name]))
            print(f"round {round_number + 1}: bundle {times['bundle'][-1]:.3f}s  "
                  f"embedded {times['embedded'][-1]:.3f}s", flush=True)

    bundle = statistics.median(times["bundle"])
    embedded = statistics.median(times["embedded"])
    print(f"median first paint: bundle {bundle:.3f}s, embedded {embedded:.3f}s "
          f"(min {min(times['bundle']):.3f}s / {min(times['embedded']):.3f}s, "
          f"{options.rounds} rounds)")
    print(f"ratio bundle/embedded: {bundle / embedded:.3f} (goal: at most {GOAL})")


if __name__ == "__main__":
    main()
