"""Rest against nginx, and WebSocket echo, on loopback."""
import asyncio
import http.client
import sys

import requests
import websockets

import vantrel2
from harness import job
from peers.nginx import nginx
from peers.tcp import daemon, free_port
from support import bin_data, succeeds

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
