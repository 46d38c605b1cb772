"""The web side of a test: an HTTPS server, a plain HTTP server and a CONNECT proxy, all on
127.0.0.1 with ports chosen by the kernel. The program under test is pointed at the proxy, which
sends every https host to the HTTPS server and every plain http request to the HTTP server, so any
test host name works without touching name resolution."""

import itertools
import json
import os
import select
import socket
import socketserver
import ssl
import sys
import tempfile
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from .web import Request, Response, Routes, html
from .tls import TEST_HOSTS, Certificates
from .wait import wait_until

REPORT_HOST = "harness.test"
REPORT_URL = "https://%s/__report" % REPORT_HOST
BEACON_URL = "https://%s/__beacon" % REPORT_HOST
SCRIPT_URL = "https://%s/__script" % REPORT_HOST
# How long a page's poll for a script is held open before it is answered "nothing yet".
SCRIPT_POLL_SECONDS = 10

# For pages served by a test: defines report(kind, data), which POSTs JSON to the report URL the
# same way the probe does, without relying on the probe being there.
PAGE_REPORT_JS = """function report(kind, data) {
  return fetch(%s, {method: "POST", mode: "cors", keepalive: true,
    headers: {"Content-Type": "text/plain"},
    body: JSON.stringify(Object.assign({kind: kind, href: location.href,
                                        top: window === window.top}, data || {}))});
}""" % json.dumps(REPORT_URL)


class _Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    scheme = "https"

    def log_message(self, *args):
        pass

    def _serve(self):
        target = urllib.parse.urlsplit(self.path)
        if target.scheme:  # absolute form, forwarded by the proxy
            host, path, query = target.hostname or "", target.path or "/", target.query
        else:
            host = urllib.parse.urlsplit("//" + (self.headers.get("Host") or "")).hostname or ""
            path, query = target.path or "/", target.query
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        request = Request(self.scheme, self.command, host.lower(), path, query,
                          {k.lower(): v for k, v in self.headers.items()}, body)
        self.server.owner.routes.record(request)
        try:
            response = self.server.owner.respond(request)
        except Exception as error:  # a broken handler is a test bug: say so and answer 500
            print("e2e harness: handler for %s failed: %r" % (request.url, error), file=sys.stderr)
            self.server.owner.handler_errors.append("%s: %r" % (request.url, error))
            response = Response("handler failed", status=500, content_type="text/plain")
        body = response.encoded_body()
        if response.cut == "head":
            self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Ty")
            self.wfile.flush()
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        self.send_response(response.status)
        names = {k.lower() for k, _ in response.headers}
        if "content-type" not in names:
            self.send_header("Content-Type", response.content_type)
        if "cache-control" not in names:
            self.send_header("Cache-Control", "no-store")
        for name, value in response.headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if response.cut:
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        if self.command != "HEAD":
            self.wfile.write(body)

    do_GET = do_POST = do_PUT = do_DELETE = do_HEAD = do_OPTIONS = do_PATCH = _serve


class _HttpsHandler(_Handler):
    scheme = "https"


class _PlainHandler(_Handler):
    scheme = "http"


class _Server(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, owner, handler, context=None):
        self.owner = owner
        self._context = context
        super().__init__(("127.0.0.1", 0), handler)

    def finish_request(self, request, client_address):
        # The TLS handshake happens here, in the connection's own thread, so one slow or broken
        # client cannot hold up the accept loop.
        if self._context:
            try:
                request = self._context.wrap_socket(request, server_side=True)
            except (ssl.SSLError, OSError):
                return
            with request:
                super().finish_request(request, client_address)
        else:
            super().finish_request(request, client_address)

    def handle_error(self, request, client_address):
        pass  # connections closed by the browser mid-request are normal


def _splice(a, b):
    sockets = [a, b]
    try:
        while True:
            readable, _, _ = select.select(sockets, [], [], 60)
            if not readable:
                return
            for s in readable:
                chunk = s.recv(65536)
                if not chunk:
                    return
                (b if s is a else a).sendall(chunk)
    except OSError:
        return


class _ProxyHandler(socketserver.BaseRequestHandler):
    def handle(self):
        owner = self.server.owner
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = self.request.recv(65536)
            if not chunk:
                return
            head += chunk
            if len(head) > 1 << 20:
                return
        method, target = head.split(b"\r\n", 1)[0].split(b" ")[:2]
        if method == b"CONNECT":
            owner.connects.append(target.decode("latin-1"))
            host = target.decode("latin-1").rsplit(":", 1)[0].lower()
            if host in owner.dropped:
                # The tunnel is opened and closed at once, as by a server that drops every
                # connection.
                self.request.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
                return
            if host in owner.unreachable:
                self.request.sendall(b"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n")
                return
            upstream = socket.create_connection(("127.0.0.1", owner.https_port))
            self.request.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
            rest = head.split(b"\r\n\r\n", 1)[1]
            if rest:
                upstream.sendall(rest)
            tunnel = (host, self.request)
            with owner.tunnels_lock:
                owner.tunnels.append(tunnel)
        else:
            host = urllib.parse.urlsplit(target.decode("latin-1")).hostname or ""
            if host.lower() in owner.unreachable:
                self.request.sendall(b"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n")
                return
            upstream = socket.create_connection(("127.0.0.1", owner.http_port))
            upstream.sendall(head)
        with upstream:
            _splice(self.request, upstream)
        if method == b"CONNECT":
            with owner.tunnels_lock:
                owner.tunnels.remove(tunnel)


class _Proxy(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, owner):
        self.owner = owner
        super().__init__(("127.0.0.1", 0), _ProxyHandler)


class Servers:
    """Use as a context manager. Register pages with page()/route(); point a program at it with
    env() (Program does this); read what pages sent with wait_for_report() and requests."""

    def __init__(self, extra_hosts=()):
        self._dir = tempfile.mkdtemp(prefix="e2e-tls-")
        self.certs = Certificates(self._dir, TEST_HOSTS + tuple(extra_hosts))
        self.routes = Routes()
        self.connects = []       # "host:port" of every CONNECT the proxy was asked for
        self.unreachable = set()  # host names the proxy refuses, as if they did not resolve
        self.dropped = set()  # host names whose tunnels the proxy closes at once (drop())
        self.tunnels = []  # (host, client socket) of every open tunnel
        self.tunnels_lock = threading.Lock()
        self.handler_errors = []  # exceptions raised by tests' handlers (E2ECase fails on them)
        self._reports = []
        self._report_cond = threading.Condition()
        self._scripts = {}  # launch tag -> scripts waiting for that program's top frame
        self._script_ids = itertools.count(1)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(self.certs.chain_path, self.certs.key_path)
        self._https = _Server(self, _HttpsHandler, context)
        self._http = _Server(self, _PlainHandler)
        self._proxy = _Proxy(self)
        self.https_port = self._https.server_address[1]
        self.http_port = self._http.server_address[1]
        self.proxy_url = "http://127.0.0.1:%d" % self._proxy.server_address[1]
        self._threads = [threading.Thread(target=s.serve_forever, daemon=True)
                         for s in (self._https, self._http, self._proxy)]
        for t in self._threads:
            t.start()

    # --- pages ---------------------------------------------------------------------------
    def route(self, host, path, target):
        """target: a Response, or a callable taking a Request and returning a Response."""
        self.routes.add(host, path, target)

    def page(self, url, target):
        """Like route(), keyed by a URL ("https://panel.orvel.example/app/whiteboard"); the
        scheme and the query of the URL play no part in the match. A str is served as HTML."""
        parts = urllib.parse.urlsplit(url)
        if isinstance(target, str):
            target = html(target)
        self.route(parts.hostname, parts.path or "/", target)

    def drop(self, host):
        """From now on, until host leaves `dropped`, the proxy opens tunnels to host and closes
        them at once, as a server that drops every connection; the open ones are cut too."""
        self.dropped.add(host)
        with self.tunnels_lock:
            for name, client in self.tunnels:
                if name == host:
                    try:
                        client.shutdown(socket.SHUT_RDWR)
                    except OSError:
                        pass

    def respond(self, request):
        if request.host == REPORT_HOST and request.path in ("/__report", "/__beacon"):
            return self._report(request)
        if request.host == REPORT_HOST and request.path == "/__script":
            return self._next_script(request)
        target = self.routes.lookup(request.host, request.path)
        if target is None:
            return Response("no page at %s" % request.url, status=404, content_type="text/plain")
        return target(request) if callable(target) else target

    def requests(self, predicate=lambda r: True):
        return self.routes.matching(predicate)

    def wait_for_request(self, predicate, timeout=20, what="a request"):
        return wait_until(lambda: (self.requests(predicate) or [None])[0], timeout, what=what)

    # --- reports -------------------------------------------------------------------------
    def _report(self, request):
        origin = request.headers.get("origin") or "*"
        cors = [("Access-Control-Allow-Origin", origin),
                ("Access-Control-Allow-Methods", "GET, POST, OPTIONS"),
                ("Access-Control-Allow-Headers", "content-type"),
                ("Vary", "Origin")]
        if request.method == "OPTIONS":
            return Response(b"", status=204, headers=cors)
        if request.path == "/__beacon":
            report = {"beacon": urllib.parse.parse_qs(request.query).get("name", [""])[0]}
        else:
            try:
                report = request.json()
            except ValueError:
                return Response("bad json", status=400, content_type="text/plain", headers=cors)
        if isinstance(report, dict):
            report.setdefault("_time", request.time)
        with self._report_cond:
            self._reports.append(report)
            self._report_cond.notify_all()
        return Response(b"", status=204, headers=cors)

    def _next_script(self, request):
        cors = [("Access-Control-Allow-Origin", request.headers.get("origin") or "*")]
        launch = urllib.parse.parse_qs(request.query).get("launch", [""])[0]
        deadline = time.monotonic() + SCRIPT_POLL_SECONDS
        with self._report_cond:
            while not self._scripts.get(launch):
                left = deadline - time.monotonic()
                if left <= 0:
                    return Response(b"", status=204, headers=cors)
                self._report_cond.wait(left)
            script_id, source = self._scripts[launch].pop(0)
        return Response(json.dumps({"id": script_id, "source": source}),
                        content_type="application/json", headers=cors)

    def queue_script(self, launch, source):
        """Hands source (the body of an async function) to the probe of the program tagged
        launch, which runs it in its top frame and reports {"kind": "script-result", "id",
        "value"} or {"kind": "script-result", "id", "error"}. Returns the id."""
        with self._report_cond:
            script_id = next(self._script_ids)
            self._scripts.setdefault(str(launch), []).append((script_id, source))
            self._report_cond.notify_all()
        return script_id

    @property
    def reports(self):
        with self._report_cond:
            return list(self._reports)

    def wait_for_report(self, predicate=lambda r: True, timeout=20, what=None):
        """Returns the first report (a decoded JSON value) for which predicate is true."""
        def find():
            for report in self.reports:
                try:
                    if predicate(report):
                        return report
                except (KeyError, TypeError, AttributeError):
                    pass
            return None
        return wait_until(find, timeout, what=what or "a report from the page")

    # --- the program's side --------------------------------------------------------------
    def env(self):
        return {"PLATFORM_TEST_PROXY": self.proxy_url,
                "PLATFORM_TEST_TLS_CERT": self.certs.cert_path}

    def close(self):
        for s in (self._proxy, self._https, self._http):
            s.shutdown()
            s.server_close()
        for name in os.listdir(self._dir):
            os.unlink(os.path.join(self._dir, name))
        os.rmdir(self._dir)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
