"""Rest against nginx, and WebSocket echo, on loopback."""
import asyncio
import binascii
import gzip
import http.client
import sys

import requests
import websockets

import vantrel2
from harness import job
from peers.nginx import nginx
from peers.tcp import daemon, free_port
from support import bin_data, noise, succeeds

REQUESTS = 100
PAGE = b"A line of a small page.\n" * 20
FRAMES = 10000
FRAME = b"x" * 100
LARGE = 64 << 20

# The echo server runs in a process of its own, so that it shares an interpreter with neither client.
ECHO_SERVER = """
import asyncio, sys, websockets
async def echo(socket, *_):
    async for message in socket:
        await socket.send(message)
async def main():
    async with websockets.serve(echo, "127.0.0.1", int(sys.argv[1]), max_size=None):
        await asyncio.Future()
asyncio.run(main())
"""

# Serves one gzip body, chunked in pieces of 64 KiB, from a process of its own.
GZIP_SERVER = """
import http.server, sys
body = open(sys.argv[2], "rb").read()
framed = b"".join(b"%x\\r\\n%s\\r\\n" % (len(piece), piece) for piece in
                  (body[start : start + 65536] for start in range(0, len(body), 65536))) + b"0\\r\\n\\r\\n"
class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *_):
        pass
    def do_GET(self):
        self.send_response(200)
        for name, value in [("Content-Type", "text/plain"), ("Content-Encoding", "gzip"), ("Transfer-Encoding", "chunked")]:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(framed)
http.server.ThreadingHTTPServer(("127.0.0.1", int(sys.argv[1])), Handler).serve_forever()
"""


def rest_to(port):
    rest = vantrel2.Rest()
    succeeds(rest, rest.Connect("127.0.0.1", port, False, True))
    return rest


def repeated(request, count=REQUESTS):
    return lambda: [request() for _ in range(count)]


@job("100 small GETs on a kept connection", peer="requests", floor=3.0)
def small_gets_against_requests(folder):
    with nginx(folder) as site:
        url = site.put("page.txt", PAGE, False)
        rest, session = rest_to(site.port), requests.Session()
        yield repeated(lambda: rest.FullRequestNoBody("GET", "/page.txt")), repeated(lambda: session.get(url).text)


@job("100 small GETs on a kept connection", peer="http.client", floor=1.0)
def small_gets_against_http_client(folder):
    with nginx(folder) as site:
        site.put("page.txt", PAGE, False)
        rest, connection = rest_to(site.port), http.client.HTTPConnection("127.0.0.1", site.port)

        def theirs():
            connection.request("GET", "/page.txt")
            return connection.getresponse().read().decode()

        yield repeated(lambda: rest.FullRequestNoBody("GET", "/page.txt")), repeated(theirs)


@job("A 64 MiB body read into memory", peer="http.client", floor=0.9)
def large_body(folder):
    with nginx(folder) as site:
        site.put("large", bytes(LARGE), False)
        rest, connection = rest_to(site.port), http.client.HTTPConnection("127.0.0.1", site.port)
        got = vantrel2.BinData()

        def theirs():
            connection.request("GET", "/large")
            return len(connection.getresponse().read())

        yield lambda: rest.FullRequestNoBodyBd("GET", "/large", got) and got.NumBytes, theirs


@job("A 64 MiB gzip body, chunked, streamed to a file", peer="requests")
def gzip_body_to_file(folder):
    (folder / "body.gz").write_bytes(gzip.compress(binascii.hexlify(noise(LARGE // 2)), 6))
    port = free_port()
    with daemon([sys.executable, "-c", GZIP_SERVER, port, folder / "body.gz"], port):
        rest, session = rest_to(port), requests.Session()

        def ours():
            stream = vantrel2.Stream()
            stream.SinkFile = str(folder / "ours")
            succeeds(rest, rest.SendReqNoBody("GET", "/body"))
            assert rest.ReadResponseHeader() == 200
            succeeds(rest, rest.ReadRespBodyStream(stream, True))
            return folder / "ours"

        def theirs():
            with session.get(f"http://127.0.0.1:{port}/body", stream=True) as response, \
                    open(folder / "theirs", "wb") as file:
                for piece in response.iter_content(1 << 20):
                    file.write(piece)
            return folder / "theirs"

        yield ours, theirs, lambda path: path.read_bytes()


@job("WebSocket echo of 10,000 frames of 100 bytes", peer="websockets", floor=1.0)
def websocket_echo(folder):
    port = free_port()
    with daemon([sys.executable, "-c", ECHO_SERVER, port], port):
        rest = rest_to(port)
        ws = vantrel2.WebSocket()
        succeeds(ws, ws.UseConnection(rest))
        succeeds(ws, ws.AddClientHeaders())
        succeeds(rest, rest.FullRequestNoBody("GET", "/"))
        succeeds(ws, ws.ValidateServerHandshake())
        frame, received = bin_data(FRAME), vantrel2.BinData()

        def ours():
            for _ in range(FRAMES):
                ws.SendFrameBd(frame, True)
                ws.ReadFrame()
                ws.GetFrameDataBd(received)
            received.Clear()

        loop = asyncio.new_event_loop()
        asyncio.set_event_loop(loop)
        client = loop.run_until_complete(websockets.connect(f"ws://127.0.0.1:{port}/", max_size=None))

        async def echo_all():
            for _ in range(FRAMES):
                await client.send(FRAME)
                await client.recv()

        yield ours, lambda: loop.run_until_complete(echo_all())
        loop.run_until_complete(client.close())
        loop.close()
