"""A web site on loopback that logs what was asked, and Python's reading of the archives made from it."""
import contextlib
import email
import email.policy
import re
from urllib.parse import urlsplit

from peers import web

GIF = b"GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;"
PNG = b"\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR" + bytes(range(40))
JPEG = b"\xff\xd8\xff\xe0\x00\x10JFIF\x00" + bytes(range(60))

TYPES = {".html": "text/html", ".htm": "text/html", ".css": "text/css", ".js": "application/javascript",
         ".gif": "image/gif", ".png": "image/png", ".jpg": "image/jpeg"}


class Site:
    """Serves `files` (path to bytes, or to a function of the request giving bytes) and keeps the paths asked for."""

    def __init__(self, files, content_types=None, secure=False):
        self.files = dict(files)
        self.content_types = content_types or {}
        self.server = web.Server(self._answer, secure=secure)

    def __enter__(self):
        self.server.__enter__()
        return self

    def __exit__(self, *details):
        return self.server.__exit__(*details)

    def url(self, path="/", host="127.0.0.1"):
        return self.server.url(path, host)

    @property
    def asked(self):
        return [request.target for request in self.server.requests]

    def _answer(self, request):
        path = urlsplit(request.target).path
        content = self.files.get(path)
        if callable(content):
            content = content(request)
        if content is None:
            return web.reply(404, b"missing")
        if isinstance(content, bytes) and content.startswith(b"HTTP/1.1 "):
            return content
        suffix = re.search(r"\.\w+$", path)
        kind = self.content_types.get(path) or TYPES.get(suffix.group(0) if suffix else "", "text/html")
        return web.reply(200, content, Content_Type=kind)


@contextlib.contextmanager
def site(files, content_types=None, secure=False):
    with Site(files, content_types, secure) as served:
        yield served


def parsed(text):
    """The archive as Python's e-mail package reads it."""
    return email.message_from_string(text, policy=email.policy.default)


def parts_of(message):
    """Every leaf part, the HTML first when it is a multipart/related."""
    return [part for part in message.walk() if not part.is_multipart()]


def html_of(message):
    return parts_of(message)[0].get_content()


def resolve(message, reference):
    """The bytes of the part that a reference in the HTML names, by Content-ID or Content-Location."""
    for part in parts_of(message)[1:]:
        if reference.startswith("cid:") and part["Content-ID"] == f"<{reference[4:]}>":
            return part.get_payload(decode=True)
        if part["Content-Location"] == reference:
            return part.get_payload(decode=True)
    raise AssertionError(f"nothing in the archive for {reference}")


def references(html, attribute="src"):
    return re.findall(rf'{attribute}="([^"]*)"', html, re.IGNORECASE)
