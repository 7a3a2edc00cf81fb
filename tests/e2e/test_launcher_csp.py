"""The launcher page's image sources under its content-security policy."""

import json
import string
import unittest

from shell_harness import LAUNCHER_URL, Shell

ALLOWED = "https://x.corvella.page/a.png"
BLOCKED_ORIGIN = "https://corvella.app"
BLOCKED = BLOCKED_ORIGIN + "/a.png"

# Loads the allowed image first, then the blocked one, and settles once the blocked one's
# violation has been reported. Violations are reported in the order the loads were checked, so
# by then any violation of the allowed image has been reported too. Neither image can load here
# (there is no name service), so only the violation events tell the two apart.
PROBE = string.Template("""
new Promise((resolve) => {
  const seen = [];
  document.addEventListener('securitypolicyviolation', (event) => {
    seen.push({uri: event.blockedURI, directive: event.effectiveDirective});
    if (event.blockedURI.startsWith($blocked_origin)) resolve(seen);
  });
  for (const src of [$allowed, $blocked]) {
    const image = document.createElement('img');
    image.src = src;
    document.body.appendChild(image);
  }
})
""")


class LauncherCspTest(unittest.TestCase):
    def test_images_from_app_subdomains_only(self):
        with Shell() as shell:
            shell.wait_for_load(url=LAUNCHER_URL)
            probe = PROBE.substitute(blocked_origin=json.dumps(BLOCKED_ORIGIN),
                                     allowed=json.dumps(ALLOWED), blocked=json.dumps(BLOCKED))
            violations = shell.evaluate(probe, url=LAUNCHER_URL)
            blocked = [v for v in violations if v["uri"].startswith(BLOCKED_ORIGIN)]
            self.assertTrue(blocked)
            self.assertTrue(all(v["directive"] == "img-src" for v in blocked), violations)
            self.assertFalse([v for v in violations if "corvella.page" in v["uri"]], violations)

    def test_the_page_is_served_with_the_policy_in_its_response_header(self):
        # The page also carries its policy in a meta element; the shell's header must hold on
        # its own, with the script hashes of the embedded assets.
        with Shell() as shell:
            shell.wait_for_load(url=LAUNCHER_URL)
            header = shell.evaluate(
                "fetch(location.href).then(r => r.headers.get('content-security-policy'))",
                url=LAUNCHER_URL)
            self.assertIsNotNone(header)
            directives = {d.split()[0]: d.split()[1:] for d in header.split("; ") if d}
            self.assertIn("https://*.corvella.page", directives["img-src"])
            self.assertNotIn("https://corvella.app", directives["img-src"])
            self.assertTrue(any(s.startswith("'sha256-") for s in directives["script-src"]),
                            header)

    def test_an_svg_image_opened_as_a_page_runs_nothing(self):
        with Shell() as shell:
            shell.wait_for_load(url=LAUNCHER_URL)
            policy = shell.evaluate(
                "fetch('/app.json').then((r) => r.json()).then((record) => "
                "fetch(record.files.find((f) => f.endsWith('.svg'))))"
                ".then((r) => r.headers.get('content-security-policy'))", url=LAUNCHER_URL)
            directives = {d.split()[0]: d.split()[1:] for d in (policy or "").split("; ") if d}
            self.assertEqual(directives.get("default-src"), ["'none'"], policy)
            self.assertIn("sandbox", directives, policy)
            self.assertNotIn("script-src", directives, policy)


if __name__ == "__main__":
    unittest.main()
