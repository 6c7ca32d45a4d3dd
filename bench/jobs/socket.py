import contextlib
import socket
import sys

from harness import job
from peers.tcp import daemon, free_port
from support import succeeds
from vantrel2 import Socket

BULK = 64 << 20
LINES = 5000

# In a process of its own, so that it does not share an interpreter with either client.
SERVER = f"""
import socket, sys, threading
def serve(connection, bulk=bytearray({BULK})):
    reader = connection.makefile("rb")
    for line in reader:
        if line == b"put\\r\\n":
            reader.readinto(bulk)
        connection.sendall(bulk if line == b"get\\r\\n" else line)
listener = socket.create_server(("127.0.0.1", int(sys.argv[1])))
while True:
    threading.Thread(target=serve, args=(listener.accept()[0],)).start()
"""


@contextlib.contextmanager
def clients():
    port = free_port()
    with daemon([sys.executable, "-c", SERVER, port], port), socket.create_connection(("127.0.0.1", port)) as theirs:
        ours = Socket()
        succeeds(ours, ours.Connect("127.0.0.1", port, False, 5000))
        yield ours, theirs, theirs.makefile("rb")


@job("Receiving 64 MiB", peer="socket", floor=0.9)
def download(folder):
    with clients() as (ours, theirs, reader):
        yield (lambda: ours.SendString("get\r\n") and len(ours.ReceiveBytesN(BULK)),
               lambda: theirs.sendall(b"get\r\n") or len(reader.read(BULK)))


@job("Sending 64 MiB", peer="socket", floor=0.9)
def upload(folder):
    data = memoryview(b"put\r\n" + b"x" * BULK)
    with clients() as (ours, theirs, reader):
        yield (lambda: ours.SendBytes(data) and ours.ReceiveToCRLF(),
               lambda: theirs.sendall(data) or reader.readline().decode())


@job("5000 lines there and back", peer="socket", floor=0.9)
def ping_pong(folder):
    lines = [f"line {number}\r\n" for number in range(LINES)]
    with clients() as (ours, theirs, reader):
        yield (lambda: [ours.SendString(line) and ours.ReceiveToCRLF() for line in lines],
               lambda: [theirs.sendall(line.encode()) or reader.readline().decode() for line in lines])
