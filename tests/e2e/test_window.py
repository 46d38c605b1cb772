"""The panel window of the default build, as the X server and the window manager see it."""

import os
import unittest

from harness import E2ECase, html, source_path
from harness.png import argb_cardinals
from shell import PANEL_HOST, PANEL_PATH, PANEL_URL, TITLE


class DefaultWindowTest(E2ECase):
    def setUp(self):
        super().setUp()
        self.servers.page(PANEL_URL, html("<!doctype html><title>panel</title>"))
        self.program = self.launch()
        self.window = self.window_of(self.program)

    def test_title_reads_back_as_its_utf8_bytes(self):
        self.assertEqual(self.window.name_bytes(), TITLE.encode("utf-8"))
        self.assertEqual(len(self.window.name_bytes()), 19)

    def test_starts_maximized_restores_to_1280x800_and_stops_at_480x360(self):
        self.window.wait_until(lambda w: w.maximized(), what="the window to be maximized")
        self.window.unmaximize()
        self.window.wait_until(lambda w: not w.maximized() and w.size() == (1280, 800),
                               what="a 1280x800 content area after unmaximizing")
        # Still resizable both ways; the minimum size hint holds the smaller request at the floor.
        for asked, expected in (((100, 100), (480, 360)), ((1500, 900), (1500, 900)),
                                ((300, 700), (480, 700))):
            with self.subTest(asked=asked):
                self.window.resize(*asked)
                self.window.wait_until(lambda w: w.size() == expected,
                                       what="content %dx%d after asking for %dx%d"
                                       % (expected + asked))

    def test_decorated_resizable_and_closable_while_maximized(self):
        self.window.wait_until(lambda w: w.maximized(), what="the window to be maximized")
        self.assertLessEqual({"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_CLOSE",
                              "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"},
                             self.window.allowed_actions())
        self.assertNotIn("_NET_WM_STATE_FULLSCREEN", self.window.state())
        # The window manager draws a title bar: the window asked for decorations.
        self.assertGreater(self.window.frame_extents()[2], 0)

    def test_icon_is_the_packaged_32x32_image(self):
        icons = self.window.wait_until(lambda w: w.icons(), what="_NET_WM_ICON")
        self.assertIn((32, 32), icons)
        width, height, pixels = argb_cardinals(source_path("icons", "32x32.png"))
        self.assertEqual((width, height), (32, 32))
        self.assertEqual(icons[(32, 32)], pixels)

    def test_loads_the_panel_address(self):
        request = self.servers.wait_for_request(
            lambda r: r.host == PANEL_HOST and r.path == PANEL_PATH, what="the panel request")
        self.assertEqual((request.scheme, request.method, request.query),
                         ("https", "GET", "standalone=1"))
        report = self.wait_for_report(lambda r: r["kind"] == "load" and r["top"],
                                      program=self.program)
        self.assertEqual(report["href"], PANEL_URL)


if __name__ == "__main__":
    unittest.main()
