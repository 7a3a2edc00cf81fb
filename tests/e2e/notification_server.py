"""A desktop notification server of our own on the session bus (org.freedesktop.Notifications),
so tests see every notification the shell shows and can tap one, and the demo can print them.

In a test (inside dbus-run-session):

    with NotificationServer() as server:
        shown = server.wait_for(lambda n: n["summary"] == "Drink water")
        server.tap(shown["id"])          # the desktop's click: ActionInvoked(id, "default")

As a program (the demo): `notification_server.py` prints one line per notification and keeps
running until it is stopped; `--log FILE` also appends each notification as a JSON line.
"""

import argparse
import json
import sys
import threading
import time

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402
from patience import deadline_after

BUS_NAME = "org.freedesktop.Notifications"
OBJECT_PATH = "/org/freedesktop/Notifications"
INTERFACE = "org.freedesktop.Notifications"
DBUS_NAME_FLAG_DO_NOT_QUEUE = 4
DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER = 1
CLOSED_BY_CALL = 3

INTROSPECTION = f"""
<node>
  <interface name="{INTERFACE}">
    <method name="Notify">
      <arg type="s" name="app_name" direction="in"/>
      <arg type="u" name="replaces_id" direction="in"/>
      <arg type="s" name="app_icon" direction="in"/>
      <arg type="s" name="summary" direction="in"/>
      <arg type="s" name="body" direction="in"/>
      <arg type="as" name="actions" direction="in"/>
      <arg type="a{{sv}}" name="hints" direction="in"/>
      <arg type="i" name="expire_timeout" direction="in"/>
      <arg type="u" name="id" direction="out"/>
    </method>
    <method name="CloseNotification">
      <arg type="u" name="id" direction="in"/>
    </method>
    <method name="GetCapabilities">
      <arg type="as" name="capabilities" direction="out"/>
    </method>
    <method name="GetServerInformation">
      <arg type="s" name="name" direction="out"/>
      <arg type="s" name="vendor" direction="out"/>
      <arg type="s" name="version" direction="out"/>
      <arg type="s" name="spec_version" direction="out"/>
    </method>
    <signal name="NotificationClosed">
      <arg type="u" name="id"/>
      <arg type="u" name="reason"/>
    </signal>
    <signal name="ActionInvoked">
      <arg type="u" name="id"/>
      <arg type="s" name="action_key"/>
    </signal>
  </interface>
</node>
"""


class NotificationServer:
    """Serves the notification interface from a thread of its own, on a private connection to
    the session bus ($DBUS_SESSION_BUS_ADDRESS)."""

    def __init__(self, on_notify=None):
        self._on_notify = on_notify
        self._lock = threading.Lock()
        self._shown = []
        self._next_id = 1
        self._connection = None
        self._loop = None
        self._thread = None
        self._ready = threading.Event()
        self._failure = None

    # ---- life ----------------------------------------------------------------------------------

    def start(self, timeout=10):
        self._thread = threading.Thread(target=self._serve, name="notification-server",
                                        daemon=True)
        self._thread.start()
        if not self._ready.wait(timeout):
            raise RuntimeError("the notification server did not start")
        if self._failure:
            raise RuntimeError(f"the notification server did not start: {self._failure}")
        return self

    def stop(self):
        if self._loop is not None:
            self._loop.get_context().invoke_full(GLib.PRIORITY_DEFAULT, self._loop.quit)
        if self._thread is not None:
            self._thread.join(5)
        if self._connection is not None:
            self._connection.close_sync(None)
            self._connection = None

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    def _serve(self):
        context = GLib.MainContext()
        context.push_thread_default()
        try:
            address = Gio.dbus_address_get_for_bus_sync(Gio.BusType.SESSION, None)
            self._connection = Gio.DBusConnection.new_for_address_sync(
                address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
                | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
            node = Gio.DBusNodeInfo.new_for_xml(INTROSPECTION)
            self._connection.register_object(OBJECT_PATH, node.interfaces[0], self._on_call)
            reply = self._connection.call_sync(
                "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "RequestName", GLib.Variant("(su)", (BUS_NAME, DBUS_NAME_FLAG_DO_NOT_QUEUE)),
                GLib.VariantType("(u)"), Gio.DBusCallFlags.NONE, 5000, None)
            if reply.unpack()[0] != DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER:
                raise RuntimeError(f"{BUS_NAME} is already taken on this bus")
            self._loop = GLib.MainLoop(context)
        except Exception as error:  # reported to start()
            self._failure = str(error)
            self._ready.set()
            context.pop_thread_default()
            return
        self._ready.set()
        self._loop.run()
        context.pop_thread_default()

    # ---- the interface ---------------------------------------------------------------------------

    def _on_call(self, connection, sender, path, interface, method, parameters, invocation):
        if method == "Notify":
            invocation.return_value(GLib.Variant("(u)", (self._notify(sender, parameters),)))
        elif method == "CloseNotification":
            (notification_id,) = parameters.unpack()
            self._close(notification_id)
            invocation.return_value(None)
        elif method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (["actions", "body", "body-markup"],)))
        elif method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("corvella-test", "corvella", "1",
                                                            "1.2")))
        else:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)

    def _notify(self, sender, parameters):
        app_name, replaces_id, app_icon, summary, body, actions, hints, timeout = \
            parameters.unpack()
        with self._lock:
            notification_id = replaces_id or self._next_id
            if not replaces_id:
                self._next_id += 1
            record = {
                "id": notification_id, "sender": sender, "app_name": app_name,
                "replaces_id": replaces_id, "app_icon": app_icon, "summary": summary,
                "body": body, "actions": dict(zip(actions[::2], actions[1::2])),
                "hints": {k: _plain(v) for k, v in hints.items()}, "expire_timeout": timeout,
                "time": time.time(), "closed": False,
            }
            self._shown.append(record)
        if self._on_notify:
            self._on_notify(dict(record))
        return notification_id

    def _close(self, notification_id):
        with self._lock:
            for record in self._shown:
                if record["id"] == notification_id:
                    record["closed"] = True
        self._emit("NotificationClosed", GLib.Variant("(uu)", (notification_id, CLOSED_BY_CALL)))

    def _emit(self, name, value):
        self._connection.emit_signal(None, OBJECT_PATH, INTERFACE, name, value)

    # ---- what tests use --------------------------------------------------------------------------

    def notifications(self):
        with self._lock:
            return [dict(n) for n in self._shown]

    def wait_for(self, predicate=None, timeout=30, count=1):
        """The `count`-th shown notification that matches, waiting for it."""
        deadline = deadline_after(timeout)
        while True:
            matching = [n for n in self.notifications() if predicate is None or predicate(n)]
            if len(matching) >= count:
                return matching[count - 1]
            if time.monotonic() > deadline:
                raise AssertionError(f"no notification within {timeout} s; shown: "
                                     f"{self.notifications()}")
            time.sleep(0.1)

    def tap(self, notification_id, action="default"):
        """What the desktop does when the person clicks the notification (or one of its
        actions): ActionInvoked, then the notification closes."""
        self._emit("ActionInvoked", GLib.Variant("(us)", (notification_id, action)))
        self._close(notification_id)


def _plain(value):
    return value if isinstance(value, (str, int, float, bool)) else repr(value)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--log", help="append each notification to this file as a JSON line")
    args = parser.parse_args()

    def shown(record):
        # One line each, however many lines the body has.
        body = " / ".join(line.strip() for line in record["body"].splitlines() if line.strip())
        print(f"notification: {record['summary']}: {body}", flush=True)
        if args.log:
            with open(args.log, "a", encoding="utf-8") as log:
                log.write(json.dumps(record) + "\n")

    server = NotificationServer(on_notify=shown).start()
    try:
        threading.Event().wait()
    except KeyboardInterrupt:
        pass
    finally:
        server.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
