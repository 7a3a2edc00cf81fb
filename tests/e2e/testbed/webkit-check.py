#!/usr/bin/python3
"""Loads each URL in a WebKitGTK web view (the engine the shell uses: GLib name resolution and
GnuTLS trust) and prints one JSON line per URL: {"url", "ok", "title", "error", "tls_error"}.
Exit status 0 when every page loaded with a trusted certificate. Needs a display
(tests/with-display.sh)."""
import json
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("WebKit2", "4.1")
from gi.repository import GLib, Gtk, WebKit2  # noqa: E402

TIME_LIMIT_S = 60


def check(url):
    result = {"url": url, "ok": False, "title": None, "error": None, "tls_error": None}
    loop = GLib.MainLoop()
    window = Gtk.OffscreenWindow()
    view = WebKit2.WebView()
    window.add(view)
    window.show_all()

    def on_tls_error(_view, _uri, _certificate, errors):
        result["tls_error"] = str(errors)
        return False

    def on_failed(_view, _event, _uri, error):
        result["error"] = error.message
        loop.quit()
        return True

    def on_title(_view, task):
        try:
            result["title"] = view.evaluate_javascript_finish(task).to_string()
            result["ok"] = True
        except GLib.Error as e:
            result["error"] = e.message
        loop.quit()

    def on_changed(_view, event):
        if event != WebKit2.LoadEvent.FINISHED:
            return
        if result["error"] is None and result["tls_error"] is None:
            # The page's title as the page itself sees it, which also proves it was parsed.
            view.evaluate_javascript("document.title", -1, None, None, None, on_title)
        else:
            loop.quit()

    def on_time_up():
        result["error"] = result["error"] or "no answer in time"
        timer.clear()
        loop.quit()
        return False

    view.connect("load-failed-with-tls-errors", on_tls_error)
    view.connect("load-failed", on_failed)
    view.connect("load-changed", on_changed)
    timer = [GLib.timeout_add_seconds(TIME_LIMIT_S, on_time_up)]
    view.load_uri(url)
    loop.run()
    if timer:
        GLib.source_remove(timer[0])
    window.destroy()
    return result


def main():
    urls = sys.argv[1:]
    if not urls:
        print("usage: webkit-check.py URL...", file=sys.stderr)
        return 2
    all_ok = True
    for url in urls:
        result = check(url)
        all_ok = all_ok and result["ok"]
        print(json.dumps(result), flush=True)
    return 0 if all_ok else 1


if __name__ == "__main__":
    sys.exit(main())
