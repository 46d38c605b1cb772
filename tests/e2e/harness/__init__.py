"""End-to-end harness: a private X display with a window manager, HTTPS pages on test host names
behind a proxy, a hermetic launcher for the program, and readers of its X window. See README.md
beside this package."""

from .case import BUILD_DIR, SOURCE_DIR, E2ECase, JsError, build_path, probe_script, source_path
from .display import Display
from .web import Request, Response, data, html, js
from .program import Home, Program
from .servers import BEACON_URL, PAGE_REPORT_JS, REPORT_URL, SCRIPT_URL, Servers
from .standins import StandIns
from .tmp import tempdir_for_others
from .wait import Timeout, wait_until
from .x11 import Window, client_windows, find_window, windows_of
from .xlib import MapWatcher
