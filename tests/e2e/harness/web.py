"""Requests and responses of the harness's web servers, and the routing table they share."""

import json
import threading
import time
from dataclasses import dataclass, field
from typing import Callable, Union


@dataclass
class Request:
    scheme: str          # "https" or "http"
    method: str
    host: str            # the name the page used, without a port
    path: str            # without the query
    query: str           # without the "?"
    headers: dict        # lower-case names; the last value wins
    body: bytes
    time: float = field(default_factory=time.monotonic)

    @property
    def url(self):
        return "%s://%s%s%s" % (self.scheme, self.host, self.path,
                                "?" + self.query if self.query else "")

    def json(self):
        return json.loads(self.body.decode("utf-8"))


@dataclass
class Response:
    body: Union[bytes, str] = b""
    status: int = 200
    content_type: str = "text/html; charset=utf-8"
    # A list of pairs so that a header may repeat (Set-Cookie).
    headers: list = field(default_factory=list)
    # Cut: the connection is closed halfway through the body (True) or through the head ("head"),
    # as by a link that drops.
    cut: Union[bool, str] = False

    def encoded_body(self):
        return self.body.encode("utf-8") if isinstance(self.body, str) else self.body


def html(text, **kw):
    return Response(text, content_type="text/html; charset=utf-8", **kw)


def js(text, **kw):
    return Response(text, content_type="text/javascript; charset=utf-8", **kw)


def data(raw, content_type="application/octet-stream", **kw):
    return Response(raw, content_type=content_type, **kw)


Handler = Callable[[Request], Response]


class Routes:
    """(host, path) -> Response or handler; shared by the HTTPS and the plain HTTP server.
    Every request is also recorded, so tests can wait for one that the page made."""

    def __init__(self):
        self._routes = {}
        self._cond = threading.Condition()
        self.requests = []

    def add(self, host, path, target: Union[Response, Handler]):
        with self._cond:
            self._routes[(host.lower(), path)] = target

    def lookup(self, host, path):
        with self._cond:
            return self._routes.get((host.lower(), path))

    def record(self, request):
        with self._cond:
            self.requests.append(request)
            self._cond.notify_all()

    def matching(self, predicate):
        with self._cond:
            return [r for r in self.requests if predicate(r)]
