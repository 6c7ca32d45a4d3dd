"""An HTTP/1.1 server on loopback that records each request and answers as told: Python's own http.server."""
import contextlib
import http.server
import socket
import threading


class Recorded:
    def __init__(self, handler, body):
        self.method, self.target, self.version = handler.command, handler.path, handler.request_version
        self.headers, self.body = handler.headers, body
        self.raw_header = handler.raw_requestline + bytes(handler.headers)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *_):
        pass

    def read_body(self):
        if "chunked" in self.headers.get("Transfer-Encoding", ""):
            body = b""
            while size := int(self.rfile.readline().split(b";")[0], 16):
                body += self.rfile.read(size)
                self.rfile.readline()
            while self.rfile.readline() not in (b"\r\n", b""):
                pass
            return body
        return self.rfile.read(int(self.headers.get("Content-Length", 0)))

    def answer(self):
        body = self.read_body() if self.command not in ("GET", "HEAD") or "Content-Length" in self.headers else b""
        request = Recorded(self, body)
        self.server.requests.append(request)
        status, fields, content = self.server.respond(request)
        self.send_response(status)
        for name, value in fields:
            self.send_header(name, value)
        if not any(name.lower() in ("content-length", "transfer-encoding") for name, _ in fields):
            self.send_header("Content-Length", str(len(content)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(content)

    do_GET = do_POST = do_PUT = do_DELETE = do_HEAD = do_PATCH = answer


def echo_request(request):
    """Answers with what came: the start line, and then the body."""
    return 200, [("Content-Type", "text/plain; charset=utf-8")], f"{request.method} {request.target}\n".encode() + request.body


class Ipv6Server(http.server.ThreadingHTTPServer):
    address_family = socket.AF_INET6


class TlsServer(http.server.ThreadingHTTPServer):
    """Speaks TLS by its `context`; the handshake happens on the first read, in the request's own thread."""

    def get_request(self):
        connection, address = super().get_request()
        return self.context.wrap_socket(connection, server_side=True, do_handshake_on_connect=False), address


@contextlib.contextmanager
def http_peer(respond=echo_request, host="127.0.0.1", context=None):
    """With an ssl `context`, the server speaks TLS (IPv4 only)."""
    if context:
        server = TlsServer((host, 0), Handler)
        server.context = context
    else:
        server = (Ipv6Server if ":" in host else http.server.ThreadingHTTPServer)((host, 0), Handler)
    server.daemon_threads = True
    # A client that closes a kept connection is no error.
    server.handle_error = lambda *_: None
    server.requests, server.respond = [], respond
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        yield server
    finally:
        server.shutdown()
        server.server_close()
        thread.join()
