"""Bodies that are small on the wire and huge once inflated: Rest streams them to a file or a stream within bounded
memory, and takes them into memory whole when asked to."""
import itertools
import os
import re
import zlib

import pytest

import vantrel2
from peers.tcp import receive_exactly, receive_until, serving
from support import peak_growth, succeeds

INFLATED = 1 << 30
MOST_GROWTH_KIB = 64 << 10
WINDOW_BITS = {"gzip": 31, "deflate": 15}
CHUNK = 256 << 10


def packed_zeros(coding, size):
    """`size` zero bytes, compressed in the format of the content coding by Python's zlib (about 1000 to 1)."""
    packer, zeros = zlib.compressobj(9, zlib.DEFLATED, WINDOW_BITS[coding], 9, zlib.Z_RLE), bytes(1 << 20)
    return b"".join(packer.compress(zeros[: min(len(zeros), size - done)]) for done in range(0, size, len(zeros))) + \
        packer.flush()


@pytest.fixture(scope="session")
def bombs(tmp_path_factory):
    folder = tmp_path_factory.mktemp("bombs")
    for coding in WINDOW_BITS:
        (folder / coding).write_bytes(packed_zeros(coding, INFLATED))
    return folder


def bomb_server(body, coding, framing):
    """Answers each request with `body` under the content coding, sized or chunked, sent in large writes."""
    head = b"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Encoding: %s\r\n" % coding.encode()
    if framing == "sized":
        answer = head + b"Content-Length: %d\r\n\r\n" % len(body) + body
    else:
        pieces = (body[start : start + CHUNK] for start in range(0, len(body), CHUNK))
        answer = head + b"Transfer-Encoding: chunked\r\n\r\n" + \
            b"".join(b"%x\r\n%s\r\n" % (len(piece), piece) for piece in pieces) + b"0\r\n\r\n"

    def handler(connection):
        while request := receive_until(connection, b"\r\n\r\n"):
            length = re.search(rb"(?im)^content-length:\s*(\d+)", request)
            receive_exactly(connection, int(length[1]) if length else 0)
            for start in range(0, len(answer), 1 << 20):
                connection.sendall(answer[start : start + (1 << 20)])

    return serving(handler)


# Connects and readies the sink: the Stream's SinkFile, or a thread that reads the Stream and writes what it reads to
# the same file.
STREAMING_SETUP = """
import sys, threading
import vantrel2
port, member, sink, path = int(sys.argv[1]), *sys.argv[2:]
rest, stream, returned = vantrel2.Rest(), vantrel2.Stream(), threading.Event()
assert rest.Connect("127.0.0.1", port, False, False), rest.LastErrorText


def read():
    with open(path, "wb") as file:
        while not returned.is_set():
            file.write(stream.ReadBytes())
        while piece := stream.ReadBytes():
            file.write(piece)


reader = threading.Thread(target=read, daemon=True)
if sink == "file":
    stream.SinkFile = path
else:
    reader.start()
"""

# Streams the body with one of the members that write a body to a stream.
STREAMING = """
if member == "ReadRespBodyStream":
    assert rest.SendReqNoBody("GET", "/bomb") and rest.ReadResponseHeader() == 200, rest.LastErrorText
    streamed = rest.ReadRespBodyStream(stream, True)
else:
    assert rest.SetResponseBodyStream(200, True, stream)
    send = getattr(rest, member)
    streamed = (send("GET", "/bomb") if member == "FullRequestNoBody" else send("POST", "/bomb", "a=1")) == "OK"
returned.set()
if sink == "stream":
    reader.join()
assert streamed, rest.LastErrorText
"""


def assert_zeros(path, size):
    """Reads the file a block at a time, so that a gigabyte is checked in little memory."""
    zeros, seen = bytes(4 << 20), 0
    with open(path, "rb") as file:
        while block := file.read(len(zeros)):
            assert block == zeros[: len(block)], f"a byte that is not zero after {seen}"
            seen += len(block)
    assert seen == size


# A 1 GiB body of zeros, about 1 MiB on the wire, through each member that writes a body to a stream. Chunked, it
# reaches the stream inflated; sized, as sent. Each case runs in a process of its own, so that one peak hides no other.
@pytest.mark.parametrize("member, coding, framing, sink", itertools.product(
    ["ReadRespBodyStream", "FullRequestNoBody", "FullRequestString"], WINDOW_BITS, ["chunked", "sized"],
    ["file", "stream"]))
def test_an_inflating_body_is_streamed_in_bounded_memory(bombs, tmp_path, member, coding, framing, sink):
    body, written = (bombs / coding).read_bytes(), tmp_path / "body"
    # The sanitizer's quarantine would hold on to every freed buffer.
    env = {"ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") + ":quarantine_size_mb=1"}
    try:
        with bomb_server(body, coding, framing) as port:
            grown, _ = peak_growth(STREAMING_SETUP, STREAMING, str(port), member, sink, str(written), env=env)
        if framing == "chunked":
            assert_zeros(written, INFLATED)
        else:
            assert written.read_bytes() == body
        assert grown < MOST_GROWTH_KIB << 10, f"the peak grew by {grown >> 20} MiB"
    finally:
        written.unlink(missing_ok=True)


# Into memory the body is inflated whole, however far it grows: no bound is asked for.
@pytest.mark.parametrize("coding, framing", [("gzip", "chunked"), ("deflate", "sized")])
def test_an_inflating_body_taken_into_memory_is_inflated_whole(coding, framing):
    size = 64 << 20
    with bomb_server(packed_zeros(coding, size), coding, framing) as port:
        rest = vantrel2.Rest()
        succeeds(rest, rest.Connect("127.0.0.1", port, False, False))
        succeeds(rest, rest.SendReqNoBody("GET", "/bomb"))
        assert rest.ReadResponseHeader() == 200
        body = succeeds(rest, rest.ReadRespBodyBinary())
        assert len(body) == size and bytes(body) == bytes(size)
