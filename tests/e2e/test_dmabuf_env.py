"""The web engine's DMA-BUF renderer switch as the web process sees it."""

import unittest

from shell_harness import LAUNCHER_URL, Shell, process_environ

VARIABLE = "WEBKIT_DISABLE_DMABUF_RENDERER"


class DmabufRendererTest(unittest.TestCase):
    def test_web_process_environment(self):
        # given value (None: unset) -> value the web process must see
        cases = [(None, "1"), ("0", "0"), ("", ""), ("1", "1")]
        for given, expected in cases:
            with self.subTest(given=given):
                with Shell(env={VARIABLE: given}) as shell:
                    shell.wait_for_page(url=LAUNCHER_URL)
                    web_processes = shell.wait_for_web_process()
                    for pid in web_processes:
                        self.assertEqual(process_environ(pid).get(VARIABLE), expected)


if __name__ == "__main__":
    unittest.main()
