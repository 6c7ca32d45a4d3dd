"""WebSocket against the websockets package as server, and against a scripted server that breaks the rules."""
import asyncio
import base64
import contextlib
import hashlib
import struct
import threading
import time

import pytest
import websockets

import vantrel2
from peers.tcp import receive_until, serving
from support import bin_data, configured, fails, succeeds

GUID = b"258EAFA5-E914-47DA-95CA-C5AB0DC85B11"


@contextlib.contextmanager
def websockets_server(handler):
    loop = asyncio.new_event_loop()
    started = threading.Event()
    state = {}

    async def main():
        async with websockets.serve(handler, "127.0.0.1", 0, max_size=None) as server:
            state["port"] = server.sockets[0].getsockname()[1]
            state["stop"] = loop.create_future()
            started.set()
            await state["stop"]

    thread = threading.Thread(target=lambda: loop.run_until_complete(main()), daemon=True)
    thread.start()
    assert started.wait(10)
    try:
        yield state["port"]
    finally:
        loop.call_soon_threadsafe(state["stop"].set_result, None)
        thread.join()
        loop.close()


async def echo(socket, *_):
    async for message in socket:
        await socket.send(message)


def opened(port):
    rest = vantrel2.Rest()
    succeeds(rest, rest.Connect("127.0.0.1", port, False, False))
    ws = vantrel2.WebSocket()
    succeeds(ws, ws.UseConnection(rest))
    succeeds(ws, ws.AddClientHeaders())
    succeeds(rest, rest.FullRequestNoBody("GET", "/"))
    succeeds(ws, ws.ValidateServerHandshake())
    return rest, ws


@pytest.fixture(scope="module")
def echo_port():
    with websockets_server(echo) as port:
        yield port


@pytest.mark.parametrize("size", [0, 125, 126, 65535, 65536, 3_000_000])
def test_echo_across_the_length_forms(echo_port, size):
    _, ws = opened(echo_port)
    payload = bytes(range(256)) * (size // 256) + bytes(size % 256)
    succeeds(ws, ws.SendFrameBd(bin_data(payload), True))
    succeeds(ws, ws.ReadFrame())
    assert (ws.FrameOpcode, ws.FrameOpcodeInt, ws.FinalFrame, ws.FrameDataLen) == ("Binary", 2, True, size)
    got = vantrel2.BinData()
    succeeds(ws, ws.GetFrameDataBd(got))
    assert bytes(got.GetBinary()) == payload and ws.FrameDataLen == 0


def test_text_fragments_ping_and_close(echo_port):
    _, ws = opened(echo_port)
    for piece, final in [("Grü", False), ("ße ", False), ("aus Köln", True)]:
        succeeds(ws, ws.SendFrame(piece, final))
    succeeds(ws, ws.ReadFrame())
    assert ws.FrameOpcode == "Text" and ws.GetFrameData() == "Grüße aus Köln"

    succeeds(ws, ws.SendPing("are you there"))
    succeeds(ws, ws.SendFrame("after the ping", True))
    succeeds(ws, ws.ReadFrame())
    assert ws.PongConsumed and ws.GetFrameData() == "after the ping"

    succeeds(ws, ws.SendClose(True, 1000, "r" * 200))
    fails(ws, ws.SendClose(True, 1000, "again"), "Already sent the Close frame.")
    succeeds(ws, ws.ReadFrame())
    assert ws.FrameOpcode == "Close" and ws.CloseReceived and ws.CloseStatusCode == 1000
    assert not ws.IsConnected


async def server_that_pings_and_closes(socket, *_):
    await socket.ping(b"\x07")
    await socket.send("data")
    await socket.close(1000, "bye")


def test_server_ping_and_close_are_answered():
    with websockets_server(server_that_pings_and_closes) as port:
        _, ws = opened(port)
        succeeds(ws, ws.ReadFrame())
        assert ws.GetFrameData() == "data"
        succeeds(ws, ws.ReadFrame())
        assert (ws.FrameOpcode, ws.CloseStatusCode, ws.CloseReason) == ("Close", 1000, "bye")

        _, ws = opened(port)
        ws.PingAutoRespond = False
        succeeds(ws, ws.ReadFrame())
        assert (ws.FrameOpcode, ws.NeedSendPong) == ("Ping", True)
        succeeds(ws, ws.SendPong())


def test_a_handshake_that_is_not_an_upgrade_fails():
    with serving(lambda c: (receive_until(c, b"\r\n\r\n"), c.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"))) as port:
        rest = vantrel2.Rest()
        succeeds(rest, rest.Connect("127.0.0.1", port, False, False))
        ws = vantrel2.WebSocket()
        fails(ws, ws.AddClientHeaders(), "UseConnection")
        succeeds(ws, ws.UseConnection(rest))
        succeeds(ws, ws.AddClientHeaders())
        succeeds(rest, rest.FullRequestNoBody("GET", "/"))
        fails(ws, ws.ValidateServerHandshake(), "Expected a response status code equal to 101.")


def upgrade_then(*frames, pause=0.0, with_header=False):
    """A server that accepts the upgrade, whatever the case of its Connection value, and sends raw frames
    (with_header: in the same write as the 101 answer)."""

    def handler(connection):
        request = receive_until(connection, b"\r\n\r\n").decode()
        key = next(line.split(": ")[1] for line in request.split("\r\n") if line.startswith("Sec-WebSocket-Key"))
        accept = base64.b64encode(hashlib.sha1(key.encode() + GUID).digest())
        answer = (b"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: upgrade\r\n"
                  b"Sec-WebSocket-Accept: " + accept + b"\r\n\r\n")
        connection.sendall(answer + b"".join(frames) if with_header else answer)
        for frame in () if with_header else frames:
            connection.sendall(frame)
            time.sleep(pause)
        time.sleep(1)

    return serving(handler)


HOSTILE = {
    "length of 2^63": (b"\x82\x7f" + struct.pack(">Q", 2**63), 4, "4GB"),
    "masked by the server": (b"\x81\x85abcd" + bytes(a ^ b for a, b in zip(b"hello", b"abcd" * 2)), 4, "masked"),
    "reserved bit": (b"\xc1\x01x", 4, "Invalid opcode."),
    "unknown opcode": (b"\x83\x01x", 4, "Invalid opcode."),
    "long ping": (b"\x89\x7e\x00\xc8" + b"p" * 200, 4, "control frame"),
    "cut short": (b"\x82\x7e\x01\x00" + b"x" * 10, 3, ""),
}


@pytest.mark.parametrize("frame, reason, message", HOSTILE.values(), ids=HOSTILE.keys())
def test_hostile_frames_fail_with_a_reason(frame, reason, message):
    with upgrade_then(frame) as port:
        _, ws = opened(port)
        ws.IdleTimeoutMs = 3000
        fails(ws, ws.ReadFrame(), message)
        assert ws.ReadFrameFailReason == reason


def test_a_frame_cut_by_a_timeout_is_finished_by_the_next_read():
    frame = b"\x81\x05hello"
    with upgrade_then(frame[:3], frame[3:], pause=1.0) as port:
        _, ws = opened(port)
        ws.IdleTimeoutMs = 300
        fails(ws, ws.ReadFrame())
        assert ws.ReadFrameFailReason == 1
        ws.IdleTimeoutMs = 5000
        succeeds(ws, ws.ReadFrame())
        assert ws.GetFrameData() == "hello"


def test_frames_that_came_with_the_handshake_are_read():
    with upgrade_then(b"\x81\x03one\x81\x03two", with_header=True) as port:
        _, ws = opened(port)
        assert ws.PollDataAvailable()
        succeeds(ws, ws.ReadFrame())
        succeeds(ws, ws.ReadFrame())
        assert ws.GetFrameData() == "onetwo"
