"""Sending and receiving, against Python's sockets."""
import socket
import struct
import threading
import time

import pytest
from peers.tcp import drip, receive_exactly, reset
from support import configured, noise, run_python, succeeds
from vantrel2 import BinData, Socket, StringBuilder


@pytest.fixture
def pair():
    """Our end and the peer's end of one connection."""
    with socket.create_server(("127.0.0.1", 0)) as listener:
        ours = configured(Socket(), MaxReadIdleMs=20000)
        succeeds(ours, ours.Connect("localhost", listener.getsockname()[1], False, 5000))
        with listener.accept()[0] as peer:
            yield ours, peer


def in_background(function, *arguments):
    thread = threading.Thread(target=function, args=arguments)
    thread.start()
    return thread


@pytest.mark.parametrize("send", [socket.socket.sendall, drip])
def test_each_receive_takes_its_share_and_leaves_the_rest(pair, send):
    ours, peer = pair
    sender = in_background(send, peer, b"line\r\n\xe9t\xe9<end>12345a;b;c;\x80\xff\xfe\x01\0\0\0\0\0\1\0\xca\xfexy!")
    assert ours.ReceiveToCRLF() == "line\r\n"
    assert ours.ReceiveUntilMatch("<end>") == "été<end>"
    assert bytes(ours.ReceiveBytesN(5)) == b"12345"
    assert bytes(ours.ReceiveUntilByte(ord(";"))) == b"a;"
    assert ours.ReceiveStringUntilByte(ord(";")) == "b"
    data = BinData()
    assert ours.ReceiveUntilByteBd(ord(";"), data)
    assert ours.ReceiveByte(False) and ours.ReceivedInt == -128
    assert ours.ReceiveInt16(True, True) and ours.ReceivedInt == 65534
    assert ours.ReceiveInt32(False) and ours.ReceivedInt == 1
    assert ours.ReceiveCount() == 65536
    assert ours.ReceiveNBytesENC(2, "hex") == "CAFE"
    assert ours.ReceiveBdN(2, data) and data.GetString("utf-8") == "c;xy"
    assert ours.ReceiveStringMaxN(1) == "!"
    sender.join()
    assert ours.ReceivedCount == 41


def test_a_delimiter_that_never_comes_stops_the_search_at_its_cap(pair):
    ours, peer = pair
    def flood():
        try:
            peer.sendall(bytes(17 << 20) + b"<end>")
        except OSError:
            pass  # our end gave up and closed
    sender = in_background(flood)
    assert ours.ReceiveUntilMatch("<end>") == "" and ours.LastMethodFailed
    assert "Received the most bytes that a search for the delimiter may hold" in ours.LastErrorText
    ours.Close(100)
    sender.join()


def test_each_send_puts_the_right_bytes_on_the_wire(pair):
    ours, peer = pair
    data, text = BinData(), StringBuilder()
    data.AppendBinary(memoryview(b"012345"))
    text.Append("é")
    assert ours.SendBytes(memoryview(b"\0\1")) and ours.SendBd(data, 4, 99) and ours.SendBd(data, 1, 2)
    assert ours.SendBytesENC("cafe", "hex") and ours.SendSb(text)
    assert configured(ours, StringCharset="utf-16").SendString("é")
    assert ours.SendByte(0x141) and ours.SendInt16(0x12345, True) and ours.SendInt32(-2, False) and ours.SendCount(256)
    assert configured(ours, BigEndian=False).SendCount(256)
    expected = b"\0\1" b"4512\xca\xfe\xe9\xe9\0A\x23\x45" + struct.pack("<ii", -2, 256) + struct.pack(">i", 256)
    assert receive_exactly(peer, len(expected)) == expected


@pytest.mark.parametrize("charset, codec", [("ansi", "cp1252"), ("utf-8", "utf-8"), ("utf-7", "utf-7"),
                                            ("utf-16", "utf-16-le"), ("ebcdic-cp-us", "cp037")])
def test_an_ascii_line_goes_both_ways_in_the_charset(pair, charset, codec):
    # ASCII is kept as it is only by the charsets that extend it: here the line ends in "\r%", there "+" is "+-".
    ours, peer = pair
    line = "a+b ok\r\n"
    assert configured(ours, StringCharset=charset).SendString(line)
    assert receive_exactly(peer, len(line.encode(codec))) == line.encode(codec)
    peer.sendall(line.encode(codec) * 2)
    assert [ours.ReceiveToCRLF(), ours.ReceiveToCRLF()] == [line, line]


def test_bad_arguments_and_missing_connections(pair):
    ours, idle = pair[0], Socket()
    assert not ours.SendString("") and ours.SendFailReason == 4 and ours.LastMethodFailed
    assert not ours.SendBd(BinData(), 0, 0) and ours.SendFailReason == 4
    assert not ours.SendString("日本") and ours.SendFailReason == 11
    assert ours.ReceiveUntilMatch("") == "" and ours.ReceiveFailReason == 4
    assert ours.ReceiveStringMaxN(0) == "" and ours.ReceiveFailReason == 4
    assert bytes(succeeds(ours, ours.ReceiveBytesN(0))) == b"" and not ours.LastMethodFailed
    assert not idle.SendByte(1) and idle.SendFailReason == 2
    assert idle.ReceiveCount() == -1 and idle.ReceiveFailReason == 2
    assert idle.ReceiveUntilMatch("x") == "" and idle.ReceiveFailReason == 3
    assert idle.CheckWriteable(1) == -1 and not idle.PollDataAvailable() and idle.Close(1)


def test_bulk_in_both_directions_at_once_through_a_clone(pair):
    ours, peer = pair
    data = noise(8 << 20)
    threads = [in_background(ours.CloneSocket().SendBytes, memoryview(data)),
               in_background(lambda: peer.sendall(receive_exactly(peer, len(data))))]
    assert bytes(ours.ReceiveBytesN(len(data))) == data
    for thread in threads:
        thread.join()
    assert ours.RcvBytesPerSec > 0 and ours.SendBytesPerSec > 0


def test_clones_that_receive_at_once_get_whole_lines(pair):
    ours, peer = pair
    lines, received = [f"{number:099}\r\n" for number in range(8000)], []
    readers = [in_background(lambda sock: received.extend([sock.ReceiveToCRLF() for _ in range(2000)]), ours.CloneSocket())
               for _ in range(4)]
    peer.sendall("".join(lines).encode())
    for reader in readers:
        reader.join()
    assert sorted(received) == lines


@pytest.mark.parametrize("charset, codec", [("utf-8", "utf-8"), ("utf-16", "utf-16-le"), ("shift_jis", "shift_jis")])
def test_a_character_split_between_deliveries_survives(pair, charset, codec):
    ours, peer = pair
    configured(ours, StringCharset=charset, ReceivePacketSize=1)
    peer.sendall("a日本b;語".encode(codec))
    assert "".join(ours.ReceiveString() for _ in range(3)) == "a日本"
    assert ours.ReceiveUntilMatch(";") == "b;"
    text = StringBuilder()
    assert ours.ReceiveSb(text) and text.GetAsString() == "語"


def test_a_timeout_loses_nothing(pair):
    ours, peer = pair
    peer.sendall(b"abc")
    while not ours.PollDataAvailable():
        pass
    configured(ours, MaxReadIdleMs=30, ReceivePacketSize=0)
    for receive in (ours.ReceiveToCRLF, lambda: ours.ReceiveStringUntilByte(10), lambda: ours.ReceiveStringMaxN(9),
                    lambda: ours.ReceiveNBytesENC(4, "hex"), lambda: ours.ReceiveInt32(True), ours.ReceiveCount):
        assert receive() in ("", False, -1) and ours.ReceiveFailReason == 5
    peer.sendall(b"\r\n")
    assert configured(ours, MaxReadIdleMs=20000).ReceiveToCRLF() == "abc\r\n"


def test_a_peer_that_closes_early(pair):
    ours, peer = pair
    peer.sendall(b"abc")
    peer.close()
    assert bytes(ours.ReceiveBytesN(0xFFFFFFFF)) == b"abc"
    assert not ours.LastMethodSuccess and ours.ReceiveFailReason == 10 and not ours.IsConnected
    assert ours.ReceiveString() == "" and ours.ReceiveString() == "" and ours.ReceiveFailReason == 2


def test_a_reset(pair):
    ours, peer = pair
    reset(peer)
    assert bytes(ours.ReceiveBytes()) == b"" and ours.ReceiveFailReason == 7
    assert not ours.SendString("x") and ours.SendFailReason == 7


# A short limit never waits inside the send itself; a longer one lets the send wait for room a slice at a time.
@pytest.mark.parametrize("limit_ms", [50, 1500])
def test_a_send_to_a_peer_that_stopped_reading_times_out(pair, limit_ms):
    ours = configured(pair[0], MaxSendIdleMs=limit_ms)
    start = time.monotonic()
    assert not ours.SendBytes(memoryview(bytes(64 << 20))) and ours.SendFailReason == 5
    assert limit_ms / 1000 <= time.monotonic() - start < limit_ms / 1000 + 1
    assert "Timeout after partial send." in ours.LastErrorText and ours.IsConnected


def test_an_abort_stops_a_send_that_waits_for_room(pair):
    ours = pair[0]
    sending = in_background(ours.SendBytes, memoryview(bytes(64 << 20)))
    start = time.monotonic()
    while sending.is_alive():
        ours.AbortCurrent = True
        sending.join(0.02)
    assert time.monotonic() - start < 2 and ours.SendFailReason == 6


def test_an_abort_stops_a_send_that_a_fast_peer_keeps_taking(pair):
    # The peer asks for the abort once it has a little of the data, and reads on until our end closes.
    ours, peer = pair
    size, received = 128 << 20, []
    def read():
        total = 0
        while chunk := peer.recv(1 << 20):
            total += len(chunk)
            if total >= 4 << 20:
                ours.AbortCurrent = True
        received.append(total)
    reader = in_background(read)
    assert not ours.SendBytes(memoryview(bytes(size))) and ours.SendFailReason == 6
    ours.Close(100)
    reader.join()
    assert received[0] < size // 2


@pytest.mark.parametrize("through_a_set", [False, True])
def test_an_abort_stops_one_call_only(pair, through_a_set):
    ours, peer = pair
    if through_a_set:
        owner = configured(Socket(), SelectorIndex=0)
        assert owner.TakeSocket(ours)
        ours = owner
    waiting = in_background(ours.ReceiveString)
    while waiting.is_alive():
        ours.AbortCurrent = True
        waiting.join(0.02)
    assert ours.ReceiveFailReason == 6
    peer.sendall(b"on")
    assert ours.ReceiveString() == "on" and not ours.AbortCurrent


def test_closing_a_clone_ends_a_wait(pair):
    ours = pair[0]
    clone = ours.CloneSocket()
    waiting = in_background(ours.ReceiveBytes)
    assert clone.Close(50)
    waiting.join()
    assert ours.ReceiveFailReason in (9, 10)


def test_receiving_to_a_file_appends_and_keeps_what_it_could_not_write(pair, tmp_path):
    ours, peer = pair
    (tmp_path / "out").write_bytes(b"old")
    peer.sendall(b"new")
    assert not ours.ReceiveBytesToFile(str(tmp_path))
    succeeds(ours, ours.ReceiveBytesToFile(str(tmp_path / "out")))
    assert (tmp_path / "out").read_bytes() == b"oldnew"


def test_session_log(pair):
    ours, peer = pair
    ours.KeepSessionLog = True
    ours.SendString("A B?\r\n")
    peer.sendall(bytes(41))
    ours.ReceiveBytes()
    assert ours.SessionLog.startswith("\r\nSendString: A\\x20B\\?\\r\\n\r\n\t\r\nReceiveBytes: \\0")
    assert configured(ours, SessionLogEncoding="HEX").SessionLog.endswith(": " + "00" * 40 + "\r\n\t00\r\n")
    ours.ClearSessionLog()
    assert ours.SessionLog == "\r\n"


@pytest.mark.parametrize("direction", ["Up", "Down"])
def test_a_throttle_holds_a_transfer_back(pair, direction):
    ours, peer = pair
    setattr(ours, "BandwidthThrottle" + direction, 100_000)
    data = noise(50_000)
    peer.sendall(data)
    start = time.monotonic()
    assert ours.SendBytes(memoryview(data)) and bytes(ours.ReceiveBytesN(len(data))) == data
    assert time.monotonic() - start > 0.3


def test_signals_high_descriptors_and_sigpipe():
    assert run_python("-c", """
import os, resource, signal, socket, vantrel2
resource.setrlimit(resource.RLIMIT_NOFILE, (2048, resource.getrlimit(resource.RLIMIT_NOFILE)[1]))
held = [os.dup(0) for _ in range(1100)]
signal.signal(signal.SIGPIPE, signal.SIG_DFL)
signal.signal(signal.SIGALRM, lambda *_: None)
listener, ours = socket.create_server(("127.0.0.1", 0)), vantrel2.Socket()
ours.Connect("127.0.0.1", listener.getsockname()[1], False, 5000)
ours.MaxReadIdleMs = 100
signal.setitimer(signal.ITIMER_REAL, 0.005, 0.005)
ours.ReceiveBytes()
signal.setitimer(signal.ITIMER_REAL, 0)
listener.accept()[0].close()
while ours.SendString("x"):
    pass
print(ours.ReceiveFailReason, ours.SendFailReason)
""").split() == ["5", "7"]
