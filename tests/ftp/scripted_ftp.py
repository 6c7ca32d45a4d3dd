"""A scripted FTP server on loopback, for the replies that real servers do not send.

Each command is answered by `replies[VERB]`: a text (sent as it stands, with CR LF added), or a function of the
client connection and the argument. The defaults log anyone in, keep files in `files` and serve `listing` to LIST, MLSD and
NLST over passive data connections. Every command line the server read is in `commands`.
"""
import contextlib
import socket
import threading

from peers.tcp import serving


class Client:
    def __init__(self, server, connection):
        self.server = server
        self.connection = connection
        self.reader = connection.makefile("rb")
        self.listener = None
        self.rest = 0

    def send(self, text):
        self.connection.sendall(text.encode("latin-1") + b"\r\n")

    def send_raw(self, data):
        self.connection.sendall(data)

    def open_passive(self, announced="127,0,0,1"):
        self.listener = socket.create_server(("127.0.0.1", 0))
        port = self.listener.getsockname()[1]
        self.send(f"227 Entering Passive Mode ({announced},{port // 256},{port % 256}).")

    def data_connection(self):
        self.listener.settimeout(10)
        connection, _ = self.listener.accept()
        self.listener.close()
        self.listener = None
        return connection

    def transfer_out(self, data, preliminary="150 Opening data connection.", final="226 Transfer complete."):
        self.send(preliminary)
        with self.data_connection() as connection:
            connection.sendall(data)
        if final:
            self.send(final)

    def transfer_in(self, preliminary="150 Ok to send data.", final="226 Transfer complete."):
        self.send(preliminary)
        chunks = []
        with self.data_connection() as connection:
            while chunk := connection.recv(65536):
                chunks.append(chunk)
        if final:
            self.send(final)
        return b"".join(chunks)


def _retr(client, name):
    data = client.server.files.get(name)
    if data is None:
        client.send("550 No such file.")
        return
    client.transfer_out(data[client.rest:], f"150 Opening BINARY mode data connection for {name} ({len(data)} bytes).")
    client.rest = 0


def _stor(client, name):
    client.server.files[name] = client.transfer_in()


def _appe(client, name):
    client.server.files[name] = client.server.files.get(name, b"") + client.transfer_in()


def _size(client, name):
    data = client.server.files.get(name)
    client.send("550 No such file." if data is None else f"213 {len(data)}")


def _rest(client, position):
    client.rest = int(position)
    client.send(f"350 Restarting at {position}.")


def _listing(client, argument):
    client.transfer_out(client.server.listing.encode("utf-8"))


DEFAULTS = {
    "USER": "331 Password please.",
    "PASS": "230 Logged in.",
    "TYPE": "200 Type set.",
    "SYST": "215 UNIX Type: L8",
    "FEAT": "211-Features:\r\n SIZE\r\n MDTM\r\n211 End",
    "OPTS": "200 OK",
    "PWD": '257 "/" is the current directory',
    "CWD": "250 OK",
    "MKD": '257 "dir" created',
    "RMD": "250 Removed",
    "DELE": "250 Deleted",
    "NOOP": "200 OK",
    "MODE": "200 OK",
    "PASV": lambda client, argument: client.open_passive(),
    "RETR": _retr,
    "STOR": _stor,
    "APPE": _appe,
    "SIZE": _size,
    "REST": _rest,
    "LIST": _listing,
    "NLST": _listing,
    "MLSD": _listing,
    "MDTM": "550 No time.",
}


class ScriptedFtp:
    def __init__(self, greeting="220 Scripted FTP server ready.", **replies):
        self.greeting = greeting
        self.replies = {**DEFAULTS, **replies}
        self.files = {}
        self.listing = ""
        self.commands = []
        self.port = None
        self._serving = None

    def __enter__(self):
        self._serving = serving(self._handle)
        self.port = self._serving.__enter__()
        return self

    def __exit__(self, *exception):
        return self._serving.__exit__(*exception)

    def _handle(self, connection):
        client = Client(self, connection)
        # A list of greetings gives one to each connection in turn.
        client.send(self.greeting.pop(0) if isinstance(self.greeting, list) else self.greeting)
        for raw in client.reader:
            line = raw.rstrip(b"\r\n").decode("latin-1")
            self.commands.append(line)
            verb, _, argument = line.partition(" ")
            if verb.upper() == "QUIT":
                client.send("221 Bye.")
                return
            reply = self.replies.get(verb.upper(), "502 Not implemented.")
            if callable(reply):
                reply(client, argument)
            else:
                client.send(reply)
