"""How Rest reads what servers send back, well-formed or not, from a server that answers with scripted bytes."""
import gzip
import random
import threading
import time
import zlib

import pytest
import urllib3

import vantrel2
from peers.tcp import receive_until, serving
from support import configured, fails, succeeds


def scripted(*answers, close=True, pause=0):
    """Answers each request on a connection with the next of `answers`, then closes it."""

    def handler(connection):
        for answer in answers:
            if not receive_until(connection, b"\r\n\r\n"):
                return
            for piece in answer if isinstance(answer, list) else [answer]:
                connection.sendall(piece)
                time.sleep(pause)
        if not close:
            time.sleep(3)

    return serving(handler)


def rest_to(port, **settings):
    rest = configured(vantrel2.Rest(), **settings)
    succeeds(rest, rest.Connect("127.0.0.1", port, False, False))
    return rest


def chunked(*pieces):
    return b"".join(b"%x\r\n%s\r\n" % (len(piece), piece) for piece in pieces) + b"0\r\n\r\n"


TEXT_HEAD = b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n"

READ_CASES = {
    "sized": (TEXT_HEAD + b"Content-Length: 5\r\n\r\nhello", "hello"),
    "chunk extension": (TEXT_HEAD + b"Transfer-Encoding: chunked\r\n\r\n1a;name=value\r\n" + b"a" * 26 + b"\r\n0\r\n\r\n",
                        "a" * 26),
    "chunked wins over a length": (TEXT_HEAD + b"Content-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n" +
                                   chunked(b"hello", b" world"), "hello world"),
    "trailers are skipped": (TEXT_HEAD + b"Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\nX-Sum: 1\r\n\r\n",
                             "hello"),
    "204 has no body": (b"HTTP/1.1 204 No Content\r\nContent-Length: 10\r\n\r\n", ""),
    "no reason phrase": (TEXT_HEAD.replace(b" OK", b"") + b"Content-Length: 2\r\n\r\nok", "ok"),
    "HTTP/1.0 ends with the connection": (b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nuntil the end", "until the end"),
    "gzip sized": (TEXT_HEAD + b"Content-Encoding: gzip\r\nContent-Length: %d\r\n\r\n" % len(gzip.compress(b"zipped")) +
                   gzip.compress(b"zipped"), "zipped"),
    "deflate chunked": (TEXT_HEAD + b"Content-Encoding: deflate\r\nTransfer-Encoding: chunked\r\n\r\n" +
                        chunked(zlib.compress(b"deflated " * 10)), "deflated " * 10),
    "unknown coding kept": (TEXT_HEAD + b"Content-Encoding: br\r\nContent-Length: 3\r\n\r\nabc", "abc"),
    "latin-1": (b"HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=iso-8859-1\r\nContent-Length: 4\r\n\r\nK\xf6ln",
                "Köln"),
    "json ignores its charset": (b"HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=iso-8859-1\r\n"
                                 b"Content-Length: 7\r\n\r\n\"K\xc3\xb6ln\"", '"Köln"'),
    "bytes that are no UTF-8": (TEXT_HEAD + b"Content-Length: 3\r\n\r\na\xffb", "a\ufffdb"),
}


@pytest.mark.parametrize("answer, text", READ_CASES.values(), ids=READ_CASES.keys())
def test_bodies_that_are_read(answer, text):
    with scripted(answer) as port:
        rest = rest_to(port)
        assert succeeds(rest, rest.FullRequestNoBody("GET", "/")) == text


def test_gzip_chunks_smaller_than_the_inflater_wants():
    packed = gzip.compress(b"the same text " * 20)
    pieces = [packed[:5], packed[5:15], packed[15:55], packed[55:]]
    with scripted(TEXT_HEAD + b"Content-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked(*pieces)) as port:
        rest = rest_to(port)
        assert succeeds(rest, rest.FullRequestNoBody("GET", "/")) == "the same text " * 20


def test_without_length_or_close_there_is_no_body():
    with scripted(TEXT_HEAD + b"\r\nignored", close=False) as port:
        rest = rest_to(port)
        assert rest.FullRequestNoBody("GET", "/") == "" and rest.LastMethodSuccess
        assert "Assuming no response body." in rest.LastErrorText


FAILING_CASES = {

    "bad chunk size": (TEXT_HEAD + b"Transfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n0\r\n\r\n", "chunk size"),
    "cut chunk": (TEXT_HEAD + b"Transfer-Encoding: chunked\r\n\r\n10\r\nhel", "Failed to read response body"),
    "length that lies": (TEXT_HEAD + b"Content-Length: 100\r\n\r\nshort", "Failed to read response body"),
    "negative length": (TEXT_HEAD + b"Content-Length: -1\r\n\r\nabc",
                        "Response size is too large to hold entirely in memory."),
    "length that is no number": (TEXT_HEAD + b"Content-Length: many\r\n\r\nabc", "not a plain decimal number"),
    "bad gzip": (TEXT_HEAD + b"Content-Encoding: gzip\r\nContent-Length: 4\r\n\r\nnope", ""),
    "lower-case protocol": (b"http/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", "HTTP"),
    "no status code": (b"HTTP/1.1 OK\r\nContent-Length: 0\r\n\r\n", "status code"),
    "image as text": (b"HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 1\r\n\r\nx",
                      "Non-text response cannot be returned as a string."),
}


@pytest.mark.parametrize("answer, message", FAILING_CASES.values(), ids=FAILING_CASES.keys())
def test_bodies_that_fail(answer, message):
    with scripted(answer) as port:
        rest = rest_to(port, IdleTimeoutMs=2000)
        fails(rest, rest.FullRequestNoBody("GET", "/"), message)


def test_an_endless_header_fails_with_bounded_memory():
    with scripted([TEXT_HEAD] + [b"X-Filler: " + b"x" * 65536 + b"\r\n"] * 40) as port:
        rest = rest_to(port)
        fails(rest, rest.FullRequestNoBody("GET", "/"), "1 MB")


def test_a_body_that_stops_coming_is_no_success():
    with scripted([b"HTTP/1.0 200 OK\r\n\r\npart"], close=False) as port:
        rest = rest_to(port, IdleTimeoutMs=500)
        fails(rest, rest.FullRequestNoBody("GET", "/"))


def test_a_body_cut_short_gives_no_bytes():
    with scripted(b"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npart") as port:
        rest = rest_to(port, IdleTimeoutMs=2000)
        succeeds(rest, rest.SendReqNoBody("GET", "/"))
        assert rest.ReadResponseHeader() == 200
        body = rest.ReadRespBodyBinary()
        assert not rest.LastMethodSuccess and "Failed to read response body." in rest.LastErrorText
        assert body is None or bytes(body) == b""


def test_a_silent_server_times_out_and_the_connection_is_gone():
    with scripted([], close=False) as port:
        rest = rest_to(port, IdleTimeoutMs=500)
        succeeds(rest, rest.SendReqNoBody("GET", "/"))
        assert rest.ReadResponseHeader() == -1
        assert "The server did not respond in 500 milliseconds." in rest.LastErrorText
        fails(rest, rest.SendReqNoBody("GET", "/"), "Auto reconnect is not turned on.")


def test_to_a_stream_a_sized_gzip_body_stays_compressed_and_a_chunked_one_is_inflated():
    packed = gzip.compress(b"zipped")
    answers = [TEXT_HEAD + b"Content-Encoding: gzip\r\nContent-Length: %d\r\n\r\n" % len(packed) + packed,
               TEXT_HEAD + b"Content-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked(packed)]
    for answer, expected in zip(answers, [packed, b"zipped"]):
        with scripted(answer) as port:
            rest = rest_to(port)
            succeeds(rest, rest.SendReqNoBody("GET", "/"))
            assert rest.ReadResponseHeader() == 200
            stream = vantrel2.Stream()
            succeeds(rest, rest.ReadRespBodyStream(stream, True))
            assert bytes(stream.ReadBytes()) == expected


# A stream that passes the body on to its own sink has its write side closed after the body: the file is complete and
# closed, and the sink stream's reader sees the end instead of waiting for more.
@pytest.mark.parametrize("sink", ["file", "stream"])
def test_a_stream_with_a_sink_of_its_own_is_closed_after_the_body(tmp_path, sink):
    packed = gzip.compress(b"zipped " * 1000)
    with scripted(TEXT_HEAD + b"Content-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked(packed)) as port:
        rest = rest_to(port)
        succeeds(rest, rest.SendReqNoBody("GET", "/"))
        assert rest.ReadResponseHeader() == 200
        stream, reader = vantrel2.Stream(), configured(vantrel2.Stream(), ReadTimeoutMs=2000)
        if sink == "file":
            stream.SinkFile = str(tmp_path / "body")
        else:
            assert stream.SetSinkStream(reader)
        succeeds(rest, rest.ReadRespBodyStream(stream, True))
    assert stream.IsWriteClosed
    if sink == "file":
        assert (tmp_path / "body").read_bytes() == gzip.decompress(packed)
    else:
        received = b""
        while not reader.EndOfStream:
            received += bytes(succeeds(reader, reader.ReadBytes()))
        assert received == gzip.decompress(packed)

# After a whole body the sink file holds that body, also when it is empty, never what an earlier one left there.
SINK_FILE_CASES = {
    "empty sized": (b"Content-Length: 0\r\n\r\n", b""),
    "empty chunked gzip": (b"Content-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked(gzip.compress(b"")), b""),
    "gzip until close": (b"Content-Encoding: gzip\r\nConnection: close\r\n\r\n" + gzip.compress(b"zipped " * 500), None),
}


@pytest.mark.parametrize("rest_of_answer, expected", SINK_FILE_CASES.values(), ids=SINK_FILE_CASES.keys())
def test_a_sink_file_holds_the_whole_body(tmp_path, rest_of_answer, expected):
    path = tmp_path / "body"
    path.write_bytes(b"an earlier body")
    with scripted(TEXT_HEAD + rest_of_answer) as port:
        rest = rest_to(port, IdleTimeoutMs=3000)
        succeeds(rest, rest.SendReqNoBody("GET", "/"))
        assert rest.ReadResponseHeader() == 200
        stream = vantrel2.Stream()
        stream.SinkFile = str(path)
        succeeds(rest, rest.ReadRespBodyStream(stream, True))
    if expected is None:
        assert gzip.decompress(path.read_bytes()) == b"zipped " * 500
    else:
        assert path.read_bytes() == expected


def read_to_stream(answer):
    """Reads the response's body into a Stream; gives the Rest object, the result and the bytes the stream got."""
    with scripted(answer) as port:
        rest = rest_to(port, IdleTimeoutMs=3000)
        succeeds(rest, rest.SendReqNoBody("GET", "/"))
        assert rest.ReadResponseHeader() == 200
        stream = vantrel2.Stream()
        streamed = rest.ReadRespBodyStream(stream, True)
        received = b""
        while streamed and not stream.EndOfStream:
            received += bytes(stream.ReadBytes())
        return rest, streamed, received


# Text that compresses poorly, then zeros that compress to almost nothing: the inflater's output runs far ahead of its
# input in the second half.
INFLATING = random.Random(7).randbytes(40000) + bytes(4 << 20)
PACKED = {"gzip": gzip.compress(INFLATING), "deflate": zlib.compress(INFLATING)}


def chunked_as(coding, *pieces):
    return TEXT_HEAD + b"Content-Encoding: %s\r\nTransfer-Encoding: chunked\r\n\r\n" % coding.encode() + chunked(*pieces)


@pytest.mark.parametrize("coding", PACKED)
@pytest.mark.parametrize("size", [1, 7, 40, 70000])
def test_a_chunked_body_cut_anywhere_reaches_a_stream_inflated(coding, size):
    packed = PACKED[coding]
    _, streamed, received = read_to_stream(chunked_as(coding, *(packed[at:at + size] for at in range(0, len(packed), size))))
    assert streamed and received == INFLATING


def spoiled(packed, at):
    flipped = bytearray(packed)
    flipped[at] ^= 1
    return bytes(flipped)


STREAM_FAILURES = {
    "gzip CRC": ("gzip", spoiled(PACKED["gzip"], -8), "The CRC32 of the gzip member does NOT match its data."),
    "deflate Adler": ("deflate", spoiled(PACKED["deflate"], -1), "Computed and received Adler checksums do NOT match."),
    "gzip cut short": ("gzip", PACKED["gzip"][:len(PACKED["gzip"]) // 2], "The deflate data is cut short."),
    "deflate cut short": ("deflate", PACKED["deflate"][:-3], "The deflate data is cut short."),
    "not gzip": ("gzip", b"plain text, not compressed", "Failed to read response body chunk."),
}


@pytest.mark.parametrize("coding, packed, message", STREAM_FAILURES.values(), ids=STREAM_FAILURES.keys())
def test_a_chunked_body_that_does_not_inflate_fails_the_stream(coding, packed, message):
    rest, streamed, _ = read_to_stream(chunked_as(coding, packed))
    assert not streamed and message in rest.LastErrorText and "Failed to read response body." in rest.LastErrorText


# A coded body without a single byte is empty, to a stream as in memory, as curl and urllib3 take it; an empty gzip
# member is what nginx sends for one.
@pytest.mark.parametrize("coding, packed", [("gzip", b""), ("deflate", b""), ("gzip", gzip.compress(b""))],
                         ids=["gzip, no bytes", "deflate, no bytes", "gzip, an empty member"])
def test_an_empty_coded_body_is_empty_to_a_stream(coding, packed):
    answer = chunked_as(coding, *[packed] if packed else [])
    rest, streamed, received = read_to_stream(answer)
    assert succeeds(rest, streamed) and received == b""
    with scripted(answer) as port:
        assert urllib3.PoolManager().request("GET", f"http://127.0.0.1:{port}/").data == b""


def test_an_event_stream_reaches_a_stream_until_the_server_closes():
    events = [b"data: one\n\n", b"event: two\r\ndata: 2\r\n\r\n", b"data: three\n\n"]
    answer = [b"HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n\r\n"] + events
    with scripted(answer, pause=0.05) as port:
        rest = rest_to(port)
        succeeds(rest, rest.SendReqNoBody("GET", "/events"))
        assert rest.ReadResponseHeader() == 200
        stream = vantrel2.Stream()
        succeeds(rest, rest.ReadRespBodyStream(stream, True))
        text = stream.ReadString()
    assert text == "data: one\r\n\r\nevent: two\r\ndata: 2\r\n\r\ndata: three\r\n\r\n"
    event = vantrel2.ServerSentEvent()
    assert event.LoadEvent(text.split("\r\n\r\n")[1]) and (event.EventName, event.Data) == ("two", "2\r\n")


# The rest of an event that never ends must not be read as the next response: the connection goes.
def test_an_event_that_never_ends_fails_and_the_connection_is_gone():
    endless = [b"HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n\r\n"] + [b"data: " + b"x" * (1 << 20) + b"\n"] * 18
    with scripted(endless, close=False) as port:
        rest = rest_to(port)
        succeeds(rest, rest.SendReqNoBody("GET", "/events"))
        assert rest.ReadResponseHeader() == 200
        stream = vantrel2.Stream()
        fails(rest, rest.ReadRespBodyStream(stream, True), "The server sent 16 MB without ending an event.")
        assert "Failed to get event." in rest.LastErrorText
        fails(rest, rest.SendReqNoBody("GET", "/"), "Auto reconnect is not turned on.")

def test_server_sent_event_fields():
    event = vantrel2.ServerSentEvent()
    assert event.LoadEvent("data:first\r\ndata:    second\n: comment\nData: no\nevent: a\nevent: b\nid: 7\nretry: 5000\ndata")
    assert (event.Data, event.EventName, event.LastEventId, event.Retry) == ("first\r\nsecond\r\n\r\n", "b", "7", 5000)
    assert event.LoadEvent("retry: soon") and event.Retry == 0 and event.Data == ""


def test_redirect_url_is_made_absolute():
    locations = [(b"/a/b?c=1", ("127.0.0.1", "{port}", False, "/a/b?c=1")), (b"//other/x", ("other", "80", False, "/x")),
                 (b"https://elsewhere/y", ("elsewhere", "443", True, "/y"))]
    for location, expected in locations:
        with scripted(b"HTTP/1.1 302 Found\r\nLocation: " + location + b"\r\nContent-Length: 0\r\n\r\n") as port:
            rest = rest_to(port)
            succeeds(rest, rest.FullRequestNoBody("GET", "/"))
            url = rest.RedirectUrl()
            assert url is not None
            host, url_port, tls, path = expected
            assert (url.Host, url.Port, url.Ssl, url.PathWithQueryParams) == (host, int(url_port.format(port=port)), tls, path)


def test_a_final_answer_to_expect_100_continue_stops_the_body():
    with scripted(b"HTTP/1.1 417 Expectation Failed\r\nContent-Length: 4\r\n\r\nnope") as port:
        rest = rest_to(port)
        rest.AddHeader("Expect", "100-continue")
        fails(rest, rest.SendReqStringBody("PUT", "/", "the body"))
        assert rest.ResponseStatusCode == 417


def test_a_kept_connection_that_the_server_closed_is_retried():
    answer = TEXT_HEAD + b"Content-Length: 2\r\n\r\nok"
    with scripted(answer) as port:
        rest = vantrel2.Rest()
        succeeds(rest, rest.Connect("127.0.0.1", port, False, True))
        for _ in range(3):
            assert succeeds(rest, rest.FullRequestNoBody("GET", "/")) == "ok"
        without = rest_to(port)
        assert succeeds(without, without.FullRequestNoBody("GET", "/")) == "ok"
        time.sleep(0.2)
        fails(without, without.FullRequestNoBody("GET", "/"))
