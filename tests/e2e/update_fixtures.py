"""Signed launcher bundles, bundle stores and update feeds for the end-to-end update tests, and
the test case they start from.

Bundles and packages are signed with the throw-away keys the test build of the shell trusts
(`CORVELLA_UPDATE_KEYS`, made with the minisign tool when the build was configured), by the same
code that publishes a real launcher bundle (tools/launcher_bundle.py).
"""

import base64
import hashlib
import json
import os
import subprocess
import sys
import tempfile
import time
import unittest

import testbed
from shell_harness import IDENTIFIER, Shell, wait_for

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import launcher_bundle  # noqa: E402

FEED = "/launcher/"
KEYS = os.environ.get("CORVELLA_UPDATE_KEYS", "")
EMBEDDED_SEQUENCE = int(os.environ.get("CORVELLA_LAUNCHER_SEQUENCE", "0"))
# A stored bundle newer than the embedded one, as a worker would have installed it.
SEQ = EMBEDDED_SEQUENCE + 10
BUNDLE_URL = "corvella-shell://localhost/index.html"


def update_binary():
    return os.environ["CORVELLA_UPDATE_BINARY"]


def key_text(name="launcher"):
    with open(os.path.join(KEYS, f"{name}.pub"), encoding="ascii") as file:
        return file.read().splitlines()[1]


def fingerprint():
    return hashlib.sha256(key_text().encode()).hexdigest()


def sign(data, secret=None, comment="test"):
    """The Minisign signature file's bytes over `data`, by default with the launcher key."""
    return launcher_bundle.sign(data, secret or os.path.join(KEYS, "launcher.sec"), comment)


def release_comment(version, file_name):
    """The trusted comment that binds a shell package's signature to its release: tab-separated
    fields, the release's "file" and "version" once each (the signing tool's "timestamp" may come
    along)."""
    return f"timestamp:{int(time.time())}\tfile:{file_name}\tversion:{version}"


def sign_package(data, version, file_name, secret=None):
    """A shell package's signature file, made with the updater key the test build trusts."""
    return sign(data, secret or os.path.join(KEYS, "updater.sec"),
                release_comment(version, file_name))


# The shell's own update feed on the download host, and the package of the release it offers.
UPDATE_FEED_PATH = "/updates/latest.json"
PACKAGE_NAME = "Corvella-0.3.5-x86_64.AppImage"


def offer_release(mock, package, signature, version="0.3.5", package_path="/pkg/" + PACKAGE_NAME):
    """Serves the shell's update feed offering `version` at `package_path`, and the package."""
    feed = {"version": version, "notes": "test", "platforms": {"linux-x86_64": {
        "url": f"https://{testbed.DOWNLOAD_HOST}{package_path}",
        "signature": base64.b64encode(signature).decode()}}}
    mock._call("PUT", "/downloads", {"files": {
        UPDATE_FEED_PATH: {"text": json.dumps(feed), "content_type": "application/json"},
        package_path: {"body_base64": base64.b64encode(package).decode()},
    }})


def update_downloads(mock):
    """What the shell's update cycle fetched from the download host (the launcher-bundle
    worker's feed aside)."""
    return [entry["pathname"] for entry in mock.requests(host=testbed.DOWNLOAD_HOST)
            if not entry["pathname"].startswith(FEED)]


def throwaway_secret(folder):
    """A key the shell does not trust; its secret file's path."""
    subprocess.run(["minisign", "-G", "-W", "-p", os.path.join(folder, "other.pub"),
                    "-s", os.path.join(folder, "other.sec")], check=True, capture_output=True)
    return os.path.join(folder, "other.sec")


INDEX_HTML = ("<!doctype html><html><head><meta charset=\"utf-8\">"
              "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'self'; "
              "script-src 'self'\"><title>Corvella</title>"
              "<script type=\"module\" src=\"/assets/boot.js\"></script></head>"
              "<body><div id=\"root\"></div></body></html>")

BOOT_JS = """const root = document.getElementById('root');
const mark = document.createElement('p');
mark.id = 'bundle';
mark.textContent = %s;
root.append(mark);
if (%s) {
  window.__CORVELLA_INTERNALS__.invoke('plugin:app-host|launcher_ready', {})
    .then((answer) => { mark.dataset.ready = String(answer); });
}
"""


def bundle(tag, confirms=True):
    """A small launcher bundle whose page shows `tag` in #bundle; with `confirms` it calls
    launcher_ready like the real launcher."""
    return {
        "index.html": INDEX_HTML.encode(),
        "assets/boot.js": (BOOT_JS % (json.dumps(tag), "true" if confirms else "false")).encode(),
        "assets/style.css": b"body { margin: 0 }\n",
    }


def digest(data):
    return hashlib.sha256(data).hexdigest()


def manifest(files, sequence, **changes):
    """The bytes of a manifest valid for a day, with `changes` made to its members."""
    document = launcher_bundle.manifest_document(files, sequence, days=1)
    document.update(changes)
    return launcher_bundle.manifest_bytes(document)


def store_folder(data_home):
    return os.path.join(data_home, IDENTIFIER, "launcher-updates")


def read_state(data_home):
    try:
        with open(os.path.join(store_folder(data_home), "state.json"), encoding="utf-8") as file:
            return json.load(file)
    except FileNotFoundError:
        return None


def install_in_store(data_home, files, sequence, boots=0, failed=()):
    """Leaves the store as the worker leaves it after installing the bundle."""
    folder = store_folder(data_home)
    os.makedirs(folder, exist_ok=True)
    text = manifest(files, sequence)
    for data in files.values():
        with open(os.path.join(folder, "f-" + digest(data)), "wb") as file:
            file.write(data)
    with open(os.path.join(folder, f"m-{sequence}.json"), "wb") as file:
        file.write(text)
    with open(os.path.join(folder, f"m-{sequence}.sig"), "wb") as file:
        file.write(sign(text))
    state = {"keys": fingerprint(), "highest": sequence, "current": sequence, "boots": boots,
             "failed": list(failed)}
    with open(os.path.join(folder, "state.json"), "w", encoding="utf-8") as file:
        json.dump(state, file, separators=(",", ":"))


def feed_files(files, manifest_text, signature):
    """The download host's files for a launcher-bundle feed (admin PUT /downloads)."""
    served = {FEED + "manifest.json": manifest_text, FEED + "manifest.json.sig": signature}
    for data in files.values():
        served[FEED + "f/" + digest(data)] = data
    return {"files": {path: {"body_base64": base64.b64encode(data).decode()}
                      for path, data in served.items()}}


class LauncherStoreTest(unittest.TestCase):
    """The test build of the shell on a fresh data folder, against an empty download host."""

    def setUp(self):
        self.mock = testbed.Mock()
        self.mock.reset()
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.data_home = os.path.join(folder.name, "data")
        self.env = {"XDG_DATA_HOME": self.data_home,
                    "XDG_CACHE_HOME": os.path.join(folder.name, "cache")}

    def shell(self):
        return Shell(env=self.env, binary=update_binary())

    def wait_bundle(self, shell, tag):
        shell.wait_for_script(f"document.getElementById('bundle')?.textContent === '{tag}'",
                              url=BUNDLE_URL)


class LauncherRefusalTest(LauncherStoreTest):
    """A stored bundle ("previous") that each refused update leaves installed."""

    def setUp(self):
        super().setUp()
        install_in_store(self.data_home, bundle("previous"), SEQ)

    def refused(self, expected_line, files, text, signature, knob=None):
        self.refused_feed(expected_line, feed_files(files, text, signature), knob)

    def refused_feed(self, expected_line, feed, knob=None):
        """Serves the feed: the worker prints one "launcher update: " line, the store is as it
        was, and the next start boots the previous bundle."""
        self.mock._call("PUT", "/downloads", feed)
        if knob:
            self.mock.add_knob(**knob)
        before = read_state(self.data_home)
        with self.shell() as shell:
            wait_for(lambda: "launcher update: " in shell.stderr(), timeout=60,
                     message="the check's line")
            self.assertIn("launcher update: " + expected_line + "\n", shell.stderr())
            self.assertEqual(read_state(self.data_home)["current"], SEQ)
        after = read_state(self.data_home)
        after["boots"] = before["boots"]  # the start itself counted one boot
        self.assertEqual(after, before)
        with self.shell() as shell:
            self.wait_bundle(shell, "previous")
