"""Serves the demo panel at the panel's address through the end-to-end harness's servers.

The shell's test build loads https://panel.orvel.example/app/whiteboard?standalone=1 through the
harness's CONNECT proxy, trusting the certificate that the harness made for this run; these
routes put the demo panel there. Used by tools/demo and by the demo's end-to-end test."""

import os
import sys
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "e2e"))

from harness import Response, data  # noqa: E402

PANEL_HOST = "panel.orvel.example"
PANEL_PATH = "/app/whiteboard"
# Files handed to the page for upload (see panel.js's ?testfile=) are served under this path.
FILES_PATH = "/demo/files/"

_ASSETS = {"panel.js": "text/javascript; charset=utf-8", "panel.css": "text/css; charset=utf-8"}


def _read_path(path):
    with open(path, "rb") as f:
        return f.read()


def _read(name):
    return _read_path(os.path.join(HERE, name))


def serve(servers, upload_file=None):
    """Routes the demo panel on servers (a harness.Servers). With upload_file (a path), the
    panel is sent to itself with ?testfile= naming that file, which the page fetches and offers
    for upload as if the user had picked it. Returns the URL of the served file, if any."""
    file_url = None
    if upload_file is not None:
        name = os.path.basename(upload_file)
        file_path = FILES_PATH + urllib.parse.quote(name)
        servers.route(PANEL_HOST, file_path, data(_read_path(upload_file)))
        file_url = "https://%s%s" % (PANEL_HOST, file_path)

    page = _read("panel.html")

    def panel(request):
        query = urllib.parse.parse_qs(request.query)
        if file_url and "testfile" not in query:
            query["testfile"] = [file_url]
            target = "%s?%s" % (PANEL_PATH, urllib.parse.urlencode(query, doseq=True))
            return Response(b"", status=302, headers=[("Location", target)])
        return Response(page, content_type="text/html; charset=utf-8")

    servers.route(PANEL_HOST, PANEL_PATH, panel)
    for name, content_type in _ASSETS.items():
        servers.route(PANEL_HOST, "/app/" + name, Response(_read(name), content_type=content_type))
    return file_url
