"""Drives the real shell binary from end-to-end tests.

The shell is started as it ships; the only way in is WebKit's own remote inspector, which WebKit
opens when WEBKIT_INSPECTOR_HTTP_SERVER names an address. Its HTTP server lists the pages of the
process, and each page has a WebSocket that speaks WebKit's inspector protocol, where every
message to a page travels inside Target.sendMessageToTarget. Windows are looked at through the X
server (geometry, mapping, size hints, pixels), and the web processes through /proc.

Everything here expects to run on a private display and session bus (tests/with-display.sh).
"""

import html
import http.server
import json
import os
import re
import select
import shlex
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time
import urllib.request

import websocket
from PIL import Image
from Xlib import X, XK, Xatom, display as xdisplay, error as xerror
from Xlib.ext import xtest
from Xlib.Xutil import PMaxSize, PMinSize
from patience import deadline_after, patient

DEFAULT_TIMEOUT = 20.0

# The launcher's page as the shell serves it from its embedded assets.
LAUNCHER_URL = "corvella-shell://localhost/index.html"
LAUNCHER_TITLE = "Corvella"
# The shell's application identifier: its folders in the XDG data and cache folders, its desktop
# entries and its icon are named after it.
IDENTIFIER = "app.corvella.shell"


class WaitTimeout(AssertionError):
    """A condition did not come true in time (a test failure, not an error of the harness)."""


class ScriptError(Exception):
    """Script in the page threw, or its promise was rejected, with `value`."""

    def __init__(self, value, description):
        super().__init__(description)
        self.value = value
        self.description = description


class InspectorError(Exception):
    """The inspector answered a protocol message with an error, or did not answer."""


class StaleSession(InspectorError):
    """A kept connection that no longer reaches its page: the message was not delivered."""


def wait_for(condition, timeout=DEFAULT_TIMEOUT, interval=0.1, message="condition"):
    """Calls `condition` until it returns something truthy and returns that.

    Exceptions raised by `condition` count as "not yet"; the last one is named if time runs out.
    """
    deadline = deadline_after(timeout)
    last_error = None
    while True:
        try:
            value = condition()
            if value:
                return value
            last_error = None
        except (WaitTimeout, AssertionError):
            raise
        except Exception as error:  # the thing waited for may not exist yet
            last_error = error
        if time.monotonic() >= deadline:
            detail = f" (last error: {last_error!r})" if last_error else ""
            raise WaitTimeout(f"timed out after {patient(timeout):.1f}s waiting for "
                              f"{message}{detail}")
        time.sleep(interval)


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def shell_binary():
    binary = os.environ.get("CORVELLA_BINARY")
    if not binary:
        raise RuntimeError("CORVELLA_BINARY names no shell binary")
    return binary


def child_environment(extra_env=None):
    """The test's environment with `extra_env` applied; a value of None removes the variable."""
    env = dict(os.environ)
    for name, value in (extra_env or {}).items():
        if value is None:
            env.pop(name, None)
        else:
            env[name] = value
    return env


def run_once(args=(), env=None, timeout=DEFAULT_TIMEOUT, binary=None):
    """Runs the binary to its end (e.g. a second launch) and returns the CompletedProcess."""
    return subprocess.run([binary or shell_binary(), *args], env=child_environment(env),
                          stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          timeout=timeout)


def process_environ(pid):
    """The environment a process started with, from /proc."""
    with open(f"/proc/{pid}/environ", "rb") as file:
        entries = file.read().split(b"\0")
    result = {}
    for entry in entries:
        name, sep, value = entry.partition(b"=")
        if sep:
            result[name.decode(errors="replace")] = value.decode(errors="replace")
    return result


def child_pids(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as file:
            return [int(child) for child in file.read().split()]
    except FileNotFoundError:
        return []


def process_name(pid):
    """The base name of the process's program (/proc's comm would cut it at 15 characters)."""
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as file:
            program = file.read().split(b"\0")[0]
    except FileNotFoundError:
        return ""
    return os.path.basename(program.decode(errors="replace"))


# What the AppImage runtime hands the program it starts; every program started from there
# inherits them too.
APPIMAGE_VARIABLES = ("APPIMAGE", "APPDIR", "ARGV0")


class AppImageLayout:
    """An AppImage as its runtime presents it, built from the shell binary in `folder`.

    `appdir` stands for the image's mount and holds the program at usr/bin/<its name> (a hard
    link of the binary, or a copy where no link can be made). `image` stands for the image file:
    started, it does what the runtime does, sets APPIMAGE, APPDIR and ARGV0 and runs the program.
    """

    def __init__(self, folder, binary=None, image_name="Corvella-x86_64.AppImage"):
        binary = binary or shell_binary()
        self.appdir = tempfile.mkdtemp(prefix=".mount_Corvel", dir=folder)
        self.program = os.path.join(self.appdir, "usr", "bin", os.path.basename(binary))
        os.makedirs(os.path.dirname(self.program))
        try:
            os.link(binary, self.program)
        except OSError:
            shutil.copy2(binary, self.program)
        self.image = os.path.join(folder, image_name)
        with open(self.image, "w", encoding="utf-8") as file:
            file.write("#!/bin/sh\n"
                       f"APPIMAGE={shlex.quote(self.image)} APPDIR={shlex.quote(self.appdir)} "
                       f"ARGV0=\"$0\" exec {shlex.quote(self.program)} \"$@\"\n")
        os.chmod(self.image, 0o755)

    def image_bytes(self):
        with open(self.image, "rb") as file:
            return file.read()


def inherited_appimage_variables(pid):
    """The AppImage variables in the environment process `pid` started with."""
    environ = process_environ(pid)
    return {name: environ[name] for name in APPIMAGE_VARIABLES if name in environ}


class LocalSite:
    """Serves fixed pages over plain HTTP on 127.0.0.1 from a thread (a page of another origin).

    `pages` maps a path such as "/" to its HTML text; other paths answer 404.
    """

    def __init__(self, pages):
        site_pages = dict(pages)

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                body = site_pages.get(self.path.split("?")[0])
                if body is None:
                    self.send_error(404)
                    return
                data = body.encode()
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            def log_message(self, *args):
                pass

        self._server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)

    @property
    def origin(self):
        return f"http://127.0.0.1:{self._server.server_address[1]}"

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self._server.shutdown()
        self._server.server_close()
        return False


# ---- inspector ---------------------------------------------------------------------------------


class Target:
    """One inspectable page as the inspector's HTTP server lists it."""

    def __init__(self, title, url, socket_path):
        self.title = title
        self.url = url
        self.socket_path = socket_path

    def matches(self, url=None, title=None):
        if url is not None and not (self.url == url or self.url.startswith(url)):
            return False
        return title is None or self.title == title

    def __repr__(self):
        return f"Target(title={self.title!r}, url={self.url!r}, socket={self.socket_path!r})"


_TARGET_ROW = re.compile(
    r'<div class="targetname">(.*?)</div>\s*<div class="targeturl">(.*?)</div>'
    r".*?'(/socket/[^']+)'", re.S)


def parse_target_list(page):
    return [Target(html.unescape(title), html.unescape(url), path)
            for title, url, path in _TARGET_ROW.findall(page)]


class _PageSession:
    """One WebSocket to one page; messages are wrapped for the page's current target."""

    def __init__(self, address, socket_path, timeout):
        self._ws = websocket.create_connection(f"ws://{address}{socket_path}", timeout=timeout)
        self._next_id = 0
        self._target = None
        try:
            self._wait_message(lambda message: self._target is not None,
                               time.monotonic() + timeout)
        except Exception:
            self.close()
            raise

    def close(self):
        try:
            self._ws.close()
        except Exception:
            pass

    def _take_outer(self, message):
        method = message.get("method")
        params = message.get("params", {})
        if method == "Target.targetCreated":
            # A provisional target (a navigation in another process) only becomes the page's
            # target once it is committed.
            info = params.get("targetInfo", {})
            if self._target is None and not info.get("isProvisional"):
                self._target = info.get("targetId")
        elif method == "Target.didCommitProvisionalTarget":
            self._target = params.get("newTargetId", self._target)
        elif method == "Target.dispatchMessageFromTarget":
            return json.loads(params["message"])
        return None

    def _wait_message(self, done, deadline):
        while True:
            remaining = deadline - time.monotonic()
            # Not a WaitTimeout: a page that is being replaced may not answer, and a wait_for
            # around the call should then simply try again.
            if remaining <= 0:
                raise InspectorError("the inspector did not answer in time")
            self._ws.settimeout(remaining)
            try:
                raw = self._ws.recv()
            except websocket.WebSocketTimeoutException:
                raise InspectorError("the inspector did not answer in time") from None
            except (websocket.WebSocketException, OSError) as error:
                raise InspectorError(f"the inspector connection ended: {error!r}") from None
            outer = json.loads(raw)
            if "error" in outer and outer.get("id") == self._next_id:
                # The page's target went away before the message could be handed to it.
                raise StaleSession(f"the inspector refused the message: {outer['error']}")
            inner = self._take_outer(outer)
            if done(inner):
                return inner

    def _take_waiting(self):
        """Takes what arrived since the last call, so a page that changed process while the
        connection was idle is addressed by its new target."""
        while select.select([self._ws.sock], [], [], 0)[0]:
            self._ws.settimeout(5)
            self._take_outer(json.loads(self._ws.recv()))

    def call(self, method, params, deadline):
        self._next_id += 1
        call_id = self._next_id
        inner = json.dumps({"id": call_id, "method": method, "params": params})
        try:
            self._take_waiting()
            self._ws.send(json.dumps({"id": call_id, "method": "Target.sendMessageToTarget",
                                      "params": {"targetId": self._target, "message": inner}}))
        except (websocket.WebSocketException, OSError, ValueError) as error:
            raise StaleSession(f"the inspector connection ended: {error!r}") from None
        reply = self._wait_message(lambda m: m is not None and m.get("id") == call_id, deadline)
        if "error" in reply:
            raise InspectorError(f"{method}: {reply['error']}")
        return reply["result"]


def _remote_value(remote):
    if remote.get("type") == "undefined":
        return None
    if "value" in remote:
        return remote["value"]
    return remote.get("description")


# ---- X windows -------------------------------------------------------------------------------


class XWindow:
    """A top-level X window as the X server sees it (there is no window manager under Xvfb)."""

    def __init__(self, window_id, title, pid, x, y, width, height, mapped, min_size, max_size):
        self.id = window_id
        self.title = title
        self.pid = pid
        self.x, self.y, self.width, self.height = x, y, width, height
        self.mapped = mapped
        self.min_size = min_size
        self.max_size = max_size

    @property
    def bbox(self):
        return (self.x, self.y, self.x + self.width, self.y + self.height)

    def __repr__(self):
        return (f"XWindow(id={self.id:#x}, title={self.title!r}, "
                f"geometry={self.width}x{self.height}+{self.x}+{self.y}, mapped={self.mapped}, "
                f"min_size={self.min_size})")


def _text_property(window, connection, name):
    atom = connection.intern_atom(name)
    prop = window.get_full_property(atom, X.AnyPropertyType)
    if prop is None:
        return None
    value = prop.value
    return value.decode(errors="replace") if isinstance(value, bytes) else str(value)


def _describe(window, connection):
    pid_prop = window.get_full_property(connection.intern_atom("_NET_WM_PID"), Xatom.CARDINAL)
    # An XEMBED client (a tray icon's plug) is no top-level window of the application.
    if window.get_full_property(connection.intern_atom("_XEMBED_INFO"), X.AnyPropertyType):
        return None
    title = _text_property(window, connection, "_NET_WM_NAME")
    if title is None:
        title = _text_property(window, connection, "WM_NAME")
    geometry = window.get_geometry()
    attributes = window.get_attributes()
    if attributes.override_redirect:
        return None
    hints = window.get_wm_normal_hints()
    min_size = max_size = None
    if hints is not None:
        if hints.flags & PMinSize:
            min_size = (hints.min_width, hints.min_height)
        if hints.flags & PMaxSize:
            max_size = (hints.max_width, hints.max_height)
    return XWindow(window.id, title, pid_prop.value[0] if pid_prop else None, geometry.x,
                   geometry.y, geometry.width, geometry.height,
                   attributes.map_state == X.IsViewable, min_size, max_size)


_connection = None


def x_connection():
    """The harness's one X connection, kept open for the life of the test process.

    Besides saving a connection per look, holding it keeps Xvfb from resetting itself each time
    its last client leaves, which would refuse the next client (the shell started next) for a
    moment.
    """
    global _connection
    if _connection is None:
        # A server in the middle of such a reset turns clients away for a moment.
        _connection = wait_for(xdisplay.Display, timeout=5, message="a connection to the X server")
    return _connection


def x_windows(pid=None, title=None):
    """Top-level windows, optionally only those of one process and/or with one title."""
    connection = x_connection()
    found = []
    for window in connection.screen().root.query_tree().children:
        try:
            described = _describe(window, connection)
        except xerror.XError:
            continue  # went away while we looked
        if described is None:
            continue
        if pid is not None and described.pid != pid:
            continue
        if title is not None and described.title != title:
            continue
        found.append(described)
    return found


def window_icons(window_id):
    """The icons a window offers the desktop (its _NET_WM_ICON), as a list of (width, height,
    pixels) with the pixels as ARGB numbers row by row; empty when it offers none."""
    connection = x_connection()
    window = connection.create_resource_object("window", window_id)
    prop = window.get_full_property(connection.intern_atom("_NET_WM_ICON"), Xatom.CARDINAL,
                                    sizehint=1 << 22)
    values = list(prop.value) if prop is not None else []
    icons = []
    while len(values) >= 2:
        width, height = values[0], values[1]
        icons.append((width, height, values[2:2 + width * height]))
        values = values[2 + width * height:]
    return icons


def opened_outside():
    """The addresses handed to the desktop's opener so far, in order: tests/with-display.sh puts
    a recording opener first on PATH, which logs one a line to $CORVELLA_XDG_OPEN_LOG."""
    try:
        with open(os.environ["CORVELLA_XDG_OPEN_LOG"], encoding="utf-8") as log:
            return [line.strip() for line in log if line.strip()]
    except FileNotFoundError:
        return []


def clear_opened_outside():
    with open(os.environ["CORVELLA_XDG_OPEN_LOG"], "w", encoding="utf-8"):
        pass


def xdotool(*args):
    """Runs xdotool with these arguments: real key and pointer input on the test's display."""
    subprocess.run(["xdotool", *args], check=True, timeout=10)


def focus_window(window_id):
    """Gives the window the keyboard focus and waits until it has it."""
    xdotool("windowfocus", "--sync", str(window_id))


def press_in(window_id, *keys):
    """Gives the window the keyboard focus, then presses each key in turn as a person would (a
    chord such as "ctrl+k" is one key)."""
    focus_window(window_id)
    for key in keys:
        xdotool("key", "--clearmodifiers", key)


def choose_path(chooser, path, attempts=3):
    """Types the path into a file chooser (an XWindow), in place of what it proposes, and
    accepts it.

    The chooser completes a folder name while it is typed; on a busy machine a completion can
    land after the next keys and leave the name doubled in part (several test folders share
    their first letters), so the field is read back before the path is accepted, and typed
    again if it does not hold the path."""
    for _ in range(attempts):
        press_in(chooser.id, "ctrl+a")
        xdotool("type", "--delay", "20", path)
        try:
            wait_for(lambda: focused_text(chooser.pid) == path, timeout=5,
                     message="the typed path in the chooser")
            break
        except WaitTimeout:
            continue
    xdotool("key", "Return")


def press_keys(window_id, *keysyms):
    """Focuses the window and types the keys as one chord."""
    display = x_connection()
    display.create_resource_object("window", window_id).set_input_focus(X.RevertToParent,
                                                                       X.CurrentTime)
    codes = [display.keysym_to_keycode(XK.string_to_keysym(name)) for name in keysyms]
    for code in codes:
        xtest.fake_input(display, X.KeyPress, code)
    for code in reversed(codes):
        xtest.fake_input(display, X.KeyRelease, code)
    display.sync()


def _accessible_objects(pid):
    """Every accessible object of the process, read through the accessibility bus of the test's
    session (none without that bus)."""
    import pyatspi  # noqa: PLC0415 - needs the session's accessibility bus, started on demand

    try:
        desktop = pyatspi.Registry.getDesktop(0)
    except Exception:  # noqa: BLE001 - no accessibility bus
        return
    for application in desktop:
        if application is None or application.get_process_id() != pid:
            continue
        stack = [application]
        while stack:
            node = stack.pop()
            if node is None:
                continue
            yield node
            stack.extend(node[i] for i in range(node.childCount))


def accessible_nodes(pid, role):
    """The (name, node) pairs of the process's accessible objects of that role (such as "label"
    or "push button")."""
    return [(node.name, node) for node in _accessible_objects(pid)
            if node.getRoleName() == role and node.name]


def focused_text(pid):
    """What the process's focused text field holds, or None."""
    import pyatspi  # noqa: PLC0415

    for node in _accessible_objects(pid):
        if node.getRoleName() == "text" and node.getState().contains(pyatspi.STATE_FOCUSED):
            return node.queryText().getText(0, -1)
    return None


def click_button(pid, name, timeout=DEFAULT_TIMEOUT):
    """Clicks the process's button of that name with the pointer, as a person would: where the
    accessibility bus says it is on the screen (the process must run without NO_AT_BRIDGE)."""
    import pyatspi  # noqa: PLC0415

    def centre():
        for found, node in accessible_nodes(pid, "push button"):
            if found == name:
                box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                if box.width > 0 and box.height > 0:
                    return box.x + box.width // 2, box.y + box.height // 2
        return None
    x, y = wait_for(centre, timeout, message=f"the button {name!r}")
    subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], check=True,
                   timeout=10)


def click_in_window(window, x, y, button=1):
    """Raises the window (an XWindow) above the others and clicks at (x, y) inside it with the
    pointer, as the person would (real X input through XTest)."""
    display = x_connection()
    native = display.create_resource_object("window", window.id)
    native.configure(stack_mode=X.Above)
    display.sync()
    xtest.fake_input(display, X.MotionNotify, x=window.x + x, y=window.y + y)
    xtest.fake_input(display, X.ButtonPress, button)
    xtest.fake_input(display, X.ButtonRelease, button)
    display.sync()


def move_pointer_off_screen():
    """Moves the pointer to the screen's last corner, where no window of the tests lies, so that
    nothing under it shows as hovered."""
    display = x_connection()
    screen = display.screen()
    xtest.fake_input(display, X.MotionNotify, x=screen.width_in_pixels - 1,
                     y=screen.height_in_pixels - 1)
    display.sync()


def place_x_window(window_id, x, y, width, height):
    """Moves and sizes a window directly, as a user's window manager would pass on."""
    connection = x_connection()
    connection.create_resource_object("window", window_id).configure(x=x, y=y, width=width,
                                                                     height=height)
    connection.sync()


def window_property_atoms(window_id, name):
    """The atoms an ATOM-list property of the window holds, as names (empty when unset)."""
    connection = x_connection()
    prop = connection.create_resource_object("window", window_id).get_full_property(
        connection.intern_atom(name), Xatom.ATOM)
    return [connection.get_atom_name(atom) for atom in (prop.value if prop else [])]


def transient_for(window_id):
    """The window id that WM_TRANSIENT_FOR names, or None."""
    connection = x_connection()
    prop = connection.create_resource_object("window", window_id).get_full_property(
        Xatom.WM_TRANSIENT_FOR, Xatom.WINDOW)
    return prop.value[0] if prop and len(prop.value) else None


def resize_x_window(window_id, width, height):
    """Asks the X server directly for a new size, as a user's window manager would pass on."""
    connection = x_connection()
    connection.create_resource_object("window", window_id).configure(width=width, height=height)
    connection.sync()


def screenshot(bbox=None):
    """The screen, or the box (left, top, right, bottom) of it clipped to the screen, as an RGB
    PIL image (the test screen has depth 24, which X stores as 32-bit BGRX pixels)."""
    screen = x_connection().screen()
    left, top, right, bottom = bbox or (0, 0, screen.width_in_pixels, screen.height_in_pixels)
    left, top = max(left, 0), max(top, 0)
    right, bottom = min(right, screen.width_in_pixels), min(bottom, screen.height_in_pixels)
    if right <= left or bottom <= top:
        raise ValueError(f"the box {bbox} lies off the screen")
    reply = screen.root.get_image(left, top, right - left, bottom - top, X.ZPixmap, 0xFFFFFFFF)
    return Image.frombytes("RGB", (right - left, bottom - top), reply.data, "raw", "BGRX")


def colour_count(image, limit=256):
    """How many distinct colours `image` has, counting at most up to `limit` + 1."""
    colours = image.convert("RGB").getcolors(maxcolors=limit)
    return limit + 1 if colours is None else len(colours)


# ---- the shell process -------------------------------------------------------------------------


class Shell:
    """The real binary, started with WebKit's inspector server on a free local port.

    Use as a context manager, or call start() and stop(). Windows and pages are looked up
    anew on every call, so the helpers stay right across navigations and re-shown windows.
    """

    def __init__(self, *args, env=None, binary=None, inspector=True):
        self.args = list(args)
        self.binary = binary or shell_binary()
        self.extra_env = dict(env or {})
        self.inspector_address = f"127.0.0.1:{free_port()}" if inspector else None
        self.process = None
        # The monotonic time (time.monotonic) just before the process was started: anything the
        # shell measures from its own start began after it.
        self.started_at = None
        self._stdout = None
        self._stderr = None
        self._sessions = {}

    # lifecycle

    def start(self):
        x_connection()  # held before the shell starts: see x_connection
        self._close_sessions()
        env = dict(self.extra_env)
        if self.inspector_address:
            env["WEBKIT_INSPECTOR_HTTP_SERVER"] = self.inspector_address
        self._stdout = tempfile.TemporaryFile()
        self._stderr = tempfile.TemporaryFile()
        self.started_at = time.monotonic()
        # A session of its own: stop() can then also end the web processes it spawned.
        self.process = subprocess.Popen([self.binary, *self.args], env=child_environment(env),
                                        stdin=subprocess.DEVNULL, stdout=self._stdout,
                                        stderr=self._stderr, start_new_session=True)
        return self

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()
        return False

    @property
    def pid(self):
        return self.process.pid

    @property
    def returncode(self):
        """The exit status, or None while the process runs."""
        return self.process.poll()

    def wait_exit(self, timeout=DEFAULT_TIMEOUT):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise WaitTimeout(f"the shell did not exit within {timeout:.1f}s") from None

    def stop(self, timeout=10.0):
        """Ends the shell (SIGTERM, then SIGKILL) and everything it spawned; returns the status."""
        if self.process is None:
            return None
        self._close_sessions()
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(timeout)
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass
        return self.process.returncode

    def _read(self, file):
        if file is None:
            return ""
        file.flush()
        file.seek(0)
        return file.read().decode(errors="replace")

    def stderr(self):
        return self._read(self._stderr)

    def stdout(self):
        return self._read(self._stdout)

    def _check_running(self):
        if self.process.poll() is not None:
            raise AssertionError(f"the shell exited with status {self.process.returncode}; "
                                 f"standard error:\n{self.stderr()}")

    # processes

    def web_process_pids(self):
        """Pids of the shell's WebKitWebProcess children."""
        return [pid for pid in child_pids(self.pid) if process_name(pid) == "WebKitWebProcess"]

    def wait_for_web_process(self, timeout=DEFAULT_TIMEOUT):
        return wait_for(lambda: self._check_running() or self.web_process_pids(), timeout,
                        message="a web process of the shell")

    # pages

    def page_session(self, target, timeout=DEFAULT_TIMEOUT):
        """The inspector's one connection to `target`, kept for the shell's life.

        The inspector server serves one connection per page: a page connected to anew while
        the server has not yet seen the last connection end (a busy main loop, say one that
        just sent a page out) answers neither, and stays unreachable. So a page is connected to
        once, and again only after its connection failed."""
        session = self._sessions.get(target.socket_path)
        if session is None:
            session = _PageSession(self.inspector_address, target.socket_path, timeout)
            self._sessions[target.socket_path] = session
        return session

    def drop_page_session(self, target):
        session = self._sessions.pop(target.socket_path, None)
        if session is not None:
            session.close()

    def _close_sessions(self):
        for session in self._sessions.values():
            session.close()
        self._sessions = {}

    def targets(self):
        if not self.inspector_address:
            raise RuntimeError("the shell was started without the inspector")
        with urllib.request.urlopen(f"http://{self.inspector_address}/", timeout=5) as reply:
            return parse_target_list(reply.read().decode("utf-8", errors="replace"))

    def find_page(self, url=None, title=None):
        for target in self.targets():
            if target.matches(url, title):
                return target
        return None

    def wait_for_page(self, url=None, title=None, timeout=DEFAULT_TIMEOUT):
        """Waits until a page whose URL is or starts with `url` (and/or titled `title`) is
        listed."""
        def found():
            self._check_running()
            return self.find_page(url, title)
        return wait_for(found, timeout, interval=0.2,
                        message=f"a page with url {url!r} and title {title!r}")

    def evaluate(self, expression, url=None, title=None, timeout=DEFAULT_TIMEOUT,
                 await_promise=True, user_gesture=False):
        """Runs `expression` in the chosen page and returns its value as JSON-like data.

        A promise is awaited (unless await_promise is False). A throw or a rejection raises
        ScriptError carrying the thrown value.
        """
        deadline = deadline_after(timeout)
        target = self.find_page(url, title)
        if target is None:
            raise LookupError(f"no page with url {url!r} and title {title!r}: {self.targets()}")
        kept = target.socket_path in self._sessions
        evaluation = (target, expression, timeout, deadline, await_promise, user_gesture)
        try:
            return self._evaluate_once(*evaluation)
        except StaleSession:
            # A kept connection the server has since closed: the message never reached the page,
            # so one new connection may send it again.
            if not kept:
                raise
            return self._evaluate_once(*evaluation)

    def _evaluate_once(self, target, expression, timeout, deadline, await_promise, user_gesture):
        try:
            return self._evaluate_in(self.page_session(target, timeout), expression, deadline,
                                     await_promise, user_gesture)
        except ScriptError:
            raise
        except Exception:
            # A page that is being replaced may not answer; its late answer must not meet the
            # next call.
            self.drop_page_session(target)
            raise

    @staticmethod
    def _evaluate_in(session, expression, deadline, await_promise, user_gesture):
        outcome = session.call("Runtime.evaluate", {
            "expression": expression, "returnByValue": False,
            "emulateUserGesture": user_gesture}, deadline)
        remote = outcome["result"]
        if not outcome.get("wasThrown") and "objectId" in remote:
            try:
                if await_promise and remote.get("className") == "Promise":
                    outcome = session.call("Runtime.awaitPromise", {
                        "promiseObjectId": remote["objectId"], "returnByValue": True}, deadline)
                else:
                    outcome = session.call("Runtime.callFunctionOn", {
                        "objectId": remote["objectId"],
                        "functionDeclaration": "function () { return this; }",
                        "returnByValue": True}, deadline)
            except StaleSession as error:
                # The expression has run: sending it again would run it twice.
                raise InspectorError(str(error)) from None
            remote = outcome["result"]
        if outcome.get("wasThrown"):
            raise ScriptError(_remote_value(remote), remote.get("description", ""))
        return _remote_value(remote)

    def wait_for_load(self, url=None, title=None, timeout=DEFAULT_TIMEOUT):
        """Waits until the chosen page is listed and its document has finished loading."""
        target = self.wait_for_page(url, title, timeout)
        # Chosen again by the same terms on every try: the page listed first may be the
        # document a navigation is replacing, whose exact URL then goes away.
        self.wait_for_script("document.readyState === 'complete'",
                             url=url if url is not None else target.url, title=title,
                             timeout=timeout)
        return target

    def wait_for_script(self, expression, url=None, title=None, timeout=DEFAULT_TIMEOUT,
                        message=None):
        """Waits until `expression` evaluates to something truthy in the page; returns it."""
        def truthy():
            self._check_running()
            return self.evaluate(expression, url=url, title=title, timeout=5)
        return wait_for(truthy, timeout, interval=0.2, message=message or expression)

    # the launcher's sign-in

    def wait_for_signed_out_launcher(self, timeout=DEFAULT_TIMEOUT):
        """Waits until the launcher has started signed out. Its start takes a sign-in callback
        already waiting in the shell's inbox and redeems it, so a case that hands a callback over
        and takes it itself waits for this first."""
        self.wait_for_script("!!document.querySelector('[data-testid=sign-in-button]')",
                             url=LAUNCHER_URL, timeout=timeout, message="the signed-out launcher")

    def take_auth_callback(self, timeout=10):
        """Takes the callback link from the shell's inbox, as the launcher does; waits for one."""
        take = "window.__CORVELLA_INTERNALS__.invoke('plugin:app-host|take_auth_callback', {})"
        return wait_for(lambda: self.evaluate(take, url=LAUNCHER_URL), timeout,
                        message="a callback in the shell's inbox")

    # windows

    def windows(self, title=None):
        return x_windows(pid=self.pid, title=title)

    def window(self, title):
        """The process's top-level window with this title, or None (the largest if several)."""
        found = self.windows(title)
        return max(found, key=lambda w: w.width * w.height) if found else None

    def wait_for_window(self, title, mapped=None, timeout=DEFAULT_TIMEOUT):
        """Waits until the window exists (and, when `mapped` is given, is or is not mapped)."""
        def ready():
            self._check_running()
            found = self.window(title)
            return found if found and (mapped is None or found.mapped == mapped) else None
        state = "" if mapped is None else (" mapped" if mapped else " unmapped")
        return wait_for(ready, timeout, interval=0.1, message=f"window {title!r}{state}")

    def screenshot(self, window=None):
        """The whole screen, or the box of `window` (an XWindow)."""
        return screenshot(window.bbox if window else None)
