"""A scripted HTTP server, for answers that no real one gives and for looking at requests as they arrive.

    with web.Server(web.reply(302, Location="/b"), web.reply(body=b"here")) as server:
        http.QuickGetStr(server.url("/a"))
        assert [request.target for request in server.requests] == ["/a", "/b"]
"""
import contextlib
import email.parser
import itertools
import socket
from dataclasses import dataclass
from email.message import Message
from http import HTTPStatus

from peers import tls
from peers.tcp import serving


@dataclass
class Request:
    method: str
    target: str
    headers: Message
    head: bytes  # from the start line to the empty line
    body: bytes
    connection: socket.socket
    connection_number: int


class ThenClose(bytes):
    """An answer after which the server closes the connection."""


def reply(status=200, body=b"", fields=(), **named_fields):
    """A response with Content-Length. Underscores in names stand for hyphens; `fields` are further (name, value) pairs."""
    pairs = [*((name.replace("_", "-"), value) for name, value in named_fields.items()), *fields, ("Content-Length", len(body))]
    lines = [f"HTTP/1.1 {status} {HTTPStatus(status).phrase}", *(f"{name}: {value}" for name, value in pairs), "", ""]
    return "\r\n".join(lines).encode() + body


class Server(contextlib.ExitStack):
    """Gives the answers in turn, and the last one from then on. An answer is bytes, or a function from the Request to
    bytes. Without `read_body` a request is answered as soon as its header has come."""

    def __init__(self, *answers, secure=False, read_body=True):
        super().__init__()
        self.answers = list(answers) or [reply()]
        self.requests = []
        self._context = tls.server_context() if secure else None
        self._read_body = read_body
        self._numbers = itertools.count(1)
        self.port = self.enter_context(serving(self._serve))

    def url(self, path="/", host="127.0.0.1"):
        return f"{'https' if self._context else 'http'}://{host}:{self.port}{path}"

    @property
    def last(self):
        return self.requests[-1]

    def _serve(self, connection):
        number = next(self._numbers)
        if self._context:
            connection = self._context.wrap_socket(connection, server_side=True)
        with connection, connection.makefile("rb") as stream:
            while request := self._read(stream, connection, number):
                self.requests.append(request)
                answer = self.answers.pop(0) if len(self.answers) > 1 else self.answers[0]
                answer = answer(request) if callable(answer) else answer
                connection.sendall(answer)
                if isinstance(answer, ThenClose):
                    return

    def _read(self, stream, connection, number):
        head = b""
        while not head.endswith(b"\r\n\r\n"):
            if not (line := stream.readline()):
                return None
            head += line
        start, fields = head.decode().split("\r\n", 1)
        method, target, _ = start.split(" ")
        headers = email.parser.HeaderParser().parsestr(fields)
        body = stream.read(int(headers.get("Content-Length", 0))) if self._read_body else b""
        return Request(method, target, headers, head, body, connection, number)
