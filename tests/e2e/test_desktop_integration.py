"""The shell in the desktop: corvella:// registration under an AppImage (and none under AppImage
variables the shell only inherited), the refresh of start at login, pinned shortcuts, and an
installed shell receiving its links."""

import json
import os
import stat
import subprocess
import tempfile
import unittest

from shell_harness import (APPIMAGE_VARIABLES, IDENTIFIER, LAUNCHER_URL, AppImageLayout, Shell,
                           child_environment, inherited_appimage_variables, shell_binary, wait_for)

HANDLER = os.path.basename(shell_binary()) + "-handler.desktop"
BUILD_FOLDER = os.path.dirname(shell_binary())
SOURCE_FOLDER = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"

# A stand-in for the system's opener: records its arguments (and, first, any AppImage variable
# it was given, in a log of its own), opens nothing.
RECORDING_OPENER = """#!/bin/sh
env | grep -E '^(APPIMAGE|APPDIR|ARGV0)=' >> "$OPENER_LOG.env"
printf '%s\\n' "$*" >> "$OPENER_LOG"
"""


def invoke(command, args=None):
    return (f"window.__CORVELLA_INTERNALS__.invoke('plugin:app-host|{command}', "
            f"{json.dumps(args or {})}).then(v => JSON.stringify(v), e => 'error: ' + e)")


def validate(test, path):
    result = subprocess.run(["desktop-file-validate", path], capture_output=True, text=True)
    test.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""), path)


def read(path):
    with open(path, encoding="utf-8") as file:
        return file.read()


class DesktopTest(unittest.TestCase):
    """Each test gets its own home and XDG folders and an opener that only records."""

    def setUp(self):
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        self.root = scratch.name
        for name in ("home", "config", "data", "bin"):
            os.makedirs(os.path.join(self.root, name))
        self.opener_log = os.path.join(self.root, "opener.log")
        opener = os.path.join(self.root, "bin", "xdg-open")
        with open(opener, "w") as file:
            file.write(RECORDING_OPENER)
        os.chmod(opener, 0o755)
        self.env = {
            "HOME": self.path("home"),
            "XDG_CONFIG_HOME": self.path("config"),
            "XDG_DATA_HOME": self.path("data"),
            "XDG_DATA_DIRS": "/usr/share",
            "PATH": self.path("bin") + ":" + os.environ["PATH"],
            "OPENER_LOG": self.opener_log,
            **{name: None for name in APPIMAGE_VARIABLES},
        }

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def start(self, binary=None, **extra):
        shell = Shell(env={**self.env, **extra}, binary=binary).start()
        self.addCleanup(shell.stop)
        shell.wait_for_load(url=LAUNCHER_URL)
        return shell

    def run_tool(self, *args):
        return subprocess.run(list(args), env=child_environment(self.env), capture_output=True,
                              text=True, timeout=30)

    def opened(self):
        return read(self.opener_log).splitlines() if os.path.exists(self.opener_log) else []

    def opener_appimage_variables(self):
        log = self.opener_log + ".env"
        return read(log).splitlines() if os.path.exists(log) else []

    def assert_children_inherit_no_appimage(self, shell):
        """Neither the web engine's processes nor the opener get the AppImage variables."""
        pids = shell.wait_for_web_process()
        for pid in pids:
            self.assertEqual(inherited_appimage_variables(pid), {}, f"web process {pid}")
        self.assertEqual(shell.evaluate(invoke("open_external", {"url": "https://corvella.app/terms"}),
                                        url=LAUNCHER_URL), "null")
        wait_for(lambda: "https://corvella.app/terms" in self.opened(), message="the opener")
        self.assertEqual(self.opener_appimage_variables(), [])


class AppImageRegistrationTest(DesktopTest):
    def appimage(self, name):
        """Starts the shell as the AppImage `name` would; its layout."""
        layout = AppImageLayout(self.root, image_name=name)
        return layout, self.start(binary=layout.image)

    def test_a_first_start_registers_the_scheme_and_a_second_changes_nothing(self):
        layout, shell = self.appimage("Corvella-0.3.4_x86-64.AppImage")
        image = layout.image
        entry = self.path("data", "applications", HANDLER)
        self.assertIn(f"\nExec={image} %u\n", read(entry))
        self.assertIn("\nMimeType=x-scheme-handler/corvella;\n", read(entry))
        validate(self, entry)
        mimeapps = self.path("config", "mimeapps.list")
        self.assertEqual(read(mimeapps),
                         f"[Added Associations]\nx-scheme-handler/corvella={HANDLER};\n\n"
                         f"[Default Applications]\nx-scheme-handler/corvella={HANDLER};\n")
        query = self.run_tool("xdg-mime", "query", "default", "x-scheme-handler/corvella")
        self.assertEqual(query.stdout.strip(), HANDLER)
        self.assertEqual(shell.stderr().count("corvella://"), 0, shell.stderr())
        # Running as an AppImage, the shell still passes its variables to no child.
        self.assert_children_inherit_no_appimage(shell)

        before = os.stat(mimeapps)
        shell.stop()
        self.start(binary=image)
        after = os.stat(mimeapps)
        self.assertEqual((before.st_ino, before.st_mtime_ns), (after.st_ino, after.st_mtime_ns))

    def test_a_path_that_needs_quotes_keeps_them(self):
        layout, _ = self.appimage("My Apps $1.AppImage")
        entry = self.path("data", "applications", HANDLER)
        exec_line = next(l for l in read(entry).splitlines() if l.startswith("Exec="))
        self.assertEqual(exec_line, 'Exec="' + layout.image.replace("$", "\\\\$") + '" %u')
        validate(self, entry)

    def test_the_users_own_file_is_edited_through_its_link_and_keeps_its_mode(self):
        os.makedirs(self.path("dotfiles"))
        real = self.path("dotfiles", "mimeapps.list")
        with open(real, "w") as file:
            file.write("[Default Applications]\r\ntext/html=firefox.desktop\r\n"
                       "x-scheme-handler/corvella=other.desktop;\r\n")
        os.chmod(real, 0o640)
        os.symlink(real, self.path("config", "mimeapps.list"))
        self.appimage("Corvella.AppImage")
        self.assertTrue(os.path.islink(self.path("config", "mimeapps.list")))
        self.assertEqual(stat.S_IMODE(os.stat(real).st_mode), 0o640)
        self.assertEqual(read(real),
                         "[Default Applications]\ntext/html=firefox.desktop\n"
                         "x-scheme-handler/corvella=other.desktop;\n\n"
                         f"[Added Associations]\nx-scheme-handler/corvella={HANDLER};\n")
        self.assertFalse(os.path.exists(real + ".corvella"))

    def test_a_removed_association_is_left_alone(self):
        text = f"[Removed Associations]\nx-scheme-handler/corvella={HANDLER};\n"
        with open(self.path("config", "mimeapps.list"), "w") as file:
            file.write(text)
        self.appimage("Corvella.AppImage")
        self.assertEqual(read(self.path("config", "mimeapps.list")), text)
        validate(self, self.path("data", "applications", HANDLER))

    def test_outside_an_appimage_nothing_is_registered(self):
        # Another program's AppImage, whose variables the shell inherits when that program (a
        # browser, a terminal) starts it.
        other = AppImageLayout(self.root, binary="/bin/true", image_name="Browser.AppImage")
        cases = {
            "no variables": {},
            "empty APPIMAGE": {"APPIMAGE": ""},
            "APPIMAGE alone": {"APPIMAGE": other.image},
            "another image's variables": {"APPIMAGE": other.image, "APPDIR": other.appdir,
                                          "ARGV0": other.image},
            "a relative APPDIR": {"APPIMAGE": other.image, "APPDIR": "."},
            "APPDIR at the root": {"APPIMAGE": other.image, "APPDIR": "/"},
            "APPIMAGE naming a folder": {"APPIMAGE": other.appdir, "APPDIR": BUILD_FOLDER},
        }
        for name, variables in cases.items():
            with self.subTest(name):
                shell = self.start(**variables)
                if name == "another image's variables":
                    self.assert_children_inherit_no_appimage(shell)
                shell.stop()
                self.assertFalse(os.path.exists(self.path("config", "mimeapps.list")))
                self.assertFalse(os.path.exists(self.path("data", "applications", HANDLER)))
                self.assertNotIn("corvella://", shell.stderr())
        self.assertEqual(other.image_bytes()[:9], b"#!/bin/sh")


class StartAtLoginRefreshTest(DesktopTest):
    """At every start an entry that is on is written again for the program as it runs now."""

    def entry(self):
        return self.path("config", "autostart", f"{IDENTIFIER}.desktop")

    def write_entry(self, text):
        os.makedirs(os.path.dirname(self.entry()), exist_ok=True)
        with open(self.entry(), "w") as file:
            file.write(text)
        return os.stat(self.entry())

    def expected_entry(self, program):
        return ("[Desktop Entry]\nType=Application\nName=Corvella\n"
                f"Exec=\"{program}\" --background\n"
                "X-GNOME-Autostart-enabled=true\nTerminal=false\n")

    def test_an_entry_that_is_on_is_written_for_the_program_that_runs(self):
        before = self.write_entry("[Desktop Entry]\nType=Application\nName=Corvella\n"
                                  "Exec=/opt/old/corvella --background\n")
        shell = self.start()
        self.assertEqual(read(self.entry()), self.expected_entry(shell_binary()))
        self.assertNotEqual(os.stat(self.entry()).st_ino, before.st_ino)
        self.assertNotIn("start at login", shell.stderr())

        # Started as an AppImage, the entry starts the image file, not its passing mount.
        shell.stop()
        layout = AppImageLayout(self.root)
        self.start(binary=layout.image).stop()
        self.assertEqual(read(self.entry()), self.expected_entry(layout.image))

        # Started again under that image's inherited variables, the shell is itself again.
        shell = self.start(APPIMAGE=layout.image, APPDIR=layout.appdir, ARGV0=layout.image)
        self.assertEqual(read(self.entry()), self.expected_entry(shell_binary()))

    def test_an_entry_that_is_off_and_a_missing_one_are_left_alone(self):
        text = ("[Desktop Entry]\nType=Application\nName=Corvella\n"
                "Exec=/opt/old/corvella --background\nHidden=true\n")
        before = self.write_entry(text)
        self.start().stop()
        after = os.stat(self.entry())
        self.assertEqual(read(self.entry()), text)
        self.assertEqual((before.st_ino, before.st_mtime_ns), (after.st_ino, after.st_mtime_ns))
        os.remove(self.entry())
        os.rmdir(os.path.dirname(self.entry()))
        self.start()
        self.assertFalse(os.path.exists(os.path.dirname(self.entry())))


class PinShortcutTest(DesktopTest):
    def setUp(self):
        super().setUp()
        self.shell = self.start()
        catalogue = {"entries": [{"slug": "converter", "name": "Converter", "icon": "",
                                  "themeColor": "#5b3dd6", "installable": "web"}]}
        kept = self.call("catalog_keep", {"answer": {
            "status": 200, "etag": None, "cacheControl": None, "body": json.dumps(catalogue)}})
        self.assertEqual(json.loads(kept), {"changed": True, "dropped": 0})

    def call(self, command, args=None):
        return self.shell.evaluate(invoke(command, args), url=LAUNCHER_URL, timeout=40)

    def entry_name(self, slug):
        return f"{IDENTIFIER}.app.{slug}.desktop"

    def test_pinning_writes_the_menu_entry_the_desktop_copy_and_the_icon(self):
        desktop = self.path("home", "Desktop")
        os.makedirs(desktop)
        self.assertEqual(self.call("pin_shortcut", {"slug": "converter",
                                                    "name": ' Unit "converter" $HOME \\ '}), "true")
        menu_entry = self.path("data", "applications", self.entry_name("converter"))
        copy = os.path.join(desktop, self.entry_name("converter"))
        icon = self.path("data", IDENTIFIER, "shortcut-icons", "converter.png")
        expected = ("[Desktop Entry]\nType=Application\nVersion=1.0\n"
                    'Name=Unit "converter" $HOME \\\\\n'
                    "Exec=xdg-open corvella://open/converter\n"
                    f"Icon={icon}\nTerminal=false\nX-Corvella-App=converter\n")
        self.assertEqual(read(menu_entry), expected)
        self.assertEqual(read(copy), expected)
        self.assertEqual(stat.S_IMODE(os.stat(copy).st_mode), 0o755)
        self.assertEqual(stat.S_IMODE(os.stat(menu_entry).st_mode), 0o666 & ~current_umask())
        with open(icon, "rb") as file:
            self.assertTrue(file.read().startswith(PNG_SIGNATURE))
        validate(self, menu_entry)
        validate(self, copy)

        # Opening the entry hands the app's link to the system's opener.
        launched = self.run_tool("gio", "launch", menu_entry)
        self.assertEqual(launched.returncode, 0, launched.stderr)
        wait_for(lambda: self.opened() == ["corvella://open/converter"], message="the opener")

    def test_without_a_desktop_folder_only_the_menu_entry_is_written(self):
        self.assertEqual(self.call("pin_shortcut", {"slug": "converter", "name": "Converter"}),
                         "true")
        self.assertTrue(os.path.exists(self.path("data", "applications",
                                                 self.entry_name("converter"))))
        self.assertFalse(os.path.exists(self.path("home", "Desktop")))

    def test_refusals(self):
        cases = [
            ({"slug": "Bad Slug", "name": "A"}, "error: not an app slug"),
            ({"slug": "converter", "name": "  "}, "error: not a page the launcher opens outside itself"),
            ({"slug": "converter", "name": "a\tb"}, "error: not a page the launcher opens outside itself"),
            ({"slug": "converter", "name": " " + "a" * 60}, "error: not a page the launcher opens outside itself"),
            ({"slug": "ghost", "name": "Ghost"}, "error: unknown app"),
        ]
        for args, answer in cases:
            with self.subTest(args=args):
                self.assertEqual(self.call("pin_shortcut", args), answer)
        self.assertEqual(self.call("pin_shortcut", {"slug": "converter", "name": "a" * 60}), "true")
        self.assertFalse(os.path.exists(self.path("data", "applications", self.entry_name("ghost"))))


def current_umask():
    mask = os.umask(0)
    os.umask(mask)
    return mask


class InstalledShellTest(DesktopTest):
    def test_an_installed_shell_receives_its_links(self):
        # xdg-mime splits its search path at spaces, so the prefix holds none.
        prefix = self.path("prefix")
        install = subprocess.run(["cmake", "--install", BUILD_FOLDER, "--prefix", prefix],
                                 capture_output=True, text=True, timeout=120)
        self.assertEqual(install.returncode, 0, install.stdout + install.stderr)
        entry = os.path.join(prefix, "share", "applications", f"{IDENTIFIER}.desktop")
        validate(self, entry)
        self.assertIn("\nMimeType=x-scheme-handler/corvella;\n", read(entry))
        for size in ("32x32", "128x128", "256x256", "512x512"):
            self.assertTrue(os.path.exists(os.path.join(
                prefix, "share", "icons", "hicolor", size, "apps", f"{IDENTIFIER}.png")), size)

        self.env["XDG_DATA_DIRS"] = os.path.join(prefix, "share") + ":/usr/share"
        query = self.run_tool("xdg-mime", "query", "default", "x-scheme-handler/corvella")
        self.assertEqual(query.stdout.strip(), f"{IDENTIFIER}.desktop")

        shell = self.start(binary=os.path.join(prefix, "bin", os.path.basename(shell_binary())))
        shell.evaluate(invoke("catalog_keep", {"answer": {
            "status": 200, "etag": None, "cacheControl": None, "body": '{"entries":[]}'}}),
            url=LAUNCHER_URL)
        shell.evaluate(
            "window.__tabs = []; window.addEventListener('corvella:launcher-tab', "
            "e => window.__tabs.push(e.detail)); true", url=LAUNCHER_URL)
        opened = self.run_tool("gio", "open", "corvella://open/ghost")
        self.assertEqual(opened.returncode, 0, opened.stderr)
        shell.wait_for_script("window.__tabs.length === 1", url=LAUNCHER_URL, timeout=30)
        self.assertEqual(shell.evaluate(invoke("take_missed_link"), url=LAUNCHER_URL), '"ghost"')
        self.assertEqual(self.opened(), [])


if __name__ == "__main__":
    unittest.main()
