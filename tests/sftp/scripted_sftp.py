"""A scripted SFTP server in paramiko, for replies that no real server gives: too long, cut short, for the wrong
request, or naming files outside the folder. A test passes a `Script` whose methods answer the requests."""
import contextlib
import struct
import threading

import paramiko
from peers.sshd import key_file
from peers.tcp import serving

STATUS, HANDLE, DATA, NAME, ATTRS = 101, 102, 103, 104, 105


def string(data):
    data = data.encode() if isinstance(data, str) else data
    return struct.pack(">I", len(data)) + data


def packet(kind, request_id, body=b""):
    payload = bytes([kind]) + struct.pack(">I", request_id) + body
    return struct.pack(">I", len(payload)) + payload


def status(request_id, code, message=""):
    return packet(STATUS, request_id, struct.pack(">I", code) + string(message) + string(""))


def attrs(size=None, permissions=None, mtime=None, extended=()):
    flags, fields = 0, b""
    if size is not None:
        flags |= 1
        fields += struct.pack(">Q", size)
    if permissions is not None:
        flags |= 4
        fields += struct.pack(">I", permissions)
    if mtime is not None:
        flags |= 8
        fields += struct.pack(">II", mtime, mtime)
    if extended:
        flags |= 0x80000000
        fields += struct.pack(">I", len(extended)) + b"".join(string(kind) + string(data) for kind, data in extended)
    return struct.pack(">I", flags) + fields


def names(request_id, entries):
    """`entries`: (name, attrs bytes) pairs, in version 3's layout."""
    body = [struct.pack(">I", len(entries))]
    for name, attributes in entries:
        body.append(string(name) + string(b"long " + (name.encode() if isinstance(name, str) else name)) + attributes)
    return packet(NAME, request_id, b"".join(body))


class Script:
    """Answers like a well-behaved version 3 server over the files in `files` (path to bytes); a test overrides what
    it needs. Every method returns the bytes to send."""

    # A server that refuses the session channel, or the subsystem on it.
    refuses_channel = False
    refuses_subsystem = False
    # The window that the server grants on the session channel; None for paramiko's own.
    window = None

    def __init__(self, files=None):
        self.files = dict(files or {})
        self.handles = {}
        self.requests = []

    def version(self, requested):
        return struct.pack(">IBI", 5, 2, 3)

    def open(self, rid, path, flags):
        if path not in self.files and not flags & 0x08:
            return status(rid, 2, "No such file")
        self.files.setdefault(path, b"")
        handle = f"h{len(self.handles)}".encode()
        self.handles[handle] = path
        return packet(HANDLE, rid, string(handle))

    def read(self, rid, handle, offset, length):
        data = self.files[self.handles[handle]]
        if offset >= len(data):
            return status(rid, 1, "End of file")
        return packet(DATA, rid, string(data[offset:offset + length]))

    def write(self, rid, handle, offset, data):
        old = self.files[self.handles[handle]]
        self.files[self.handles[handle]] = old[:offset].ljust(offset, b"\0") + data + old[offset + len(data):]
        return status(rid, 0)

    def stat(self, rid, path):
        if path in self.files:
            return packet(ATTRS, rid, attrs(size=len(self.files[path]), permissions=0o100644, mtime=1_600_000_000))
        if path in self.directories():
            return packet(ATTRS, rid, attrs(permissions=0o40755))
        return status(rid, 2, "No such file")

    def directories(self):
        found = set()
        for path in self.files:
            parts = path.split("/")
            found.update("/".join(parts[:i]) for i in range(1, len(parts)))
        return found

    def opendir(self, rid, path):
        handle = f"d{len(self.handles)}".encode()
        self.handles[handle] = (path, False)
        return packet(HANDLE, rid, string(handle))

    def readdir(self, rid, handle):
        path, done = self.handles[handle]
        if done:
            return status(rid, 1, "End of file")
        self.handles[handle] = (path, True)
        return names(rid, self.listing(path))

    def listing(self, path):
        prefix = path.rstrip("/") + "/"
        entries = {}
        for name, data in self.files.items():
            if name.startswith(prefix):
                rest = name[len(prefix):]
                if "/" in rest:
                    entries[rest.split("/")[0]] = attrs(permissions=0o40755)
                else:
                    entries[rest] = attrs(size=len(data), permissions=0o100644, mtime=1_600_000_000)
        return sorted(entries.items())

    def close(self, rid, handle):
        self.handles.pop(handle, None)
        return status(rid, 0)

    def other(self, rid, kind, body):
        return status(rid, 8, "Unsupported")


def read_exactly(channel, count):
    data = b""
    while len(data) < count:
        chunk = channel.recv(count - len(data))
        if not chunk:
            raise EOFError
        data += chunk
    return data


def serve_sftp(channel, script):
    script.channel = channel
    with contextlib.suppress(EOFError, OSError):
        while True:
            length = struct.unpack(">I", read_exactly(channel, 4))[0]
            body = read_exactly(channel, length)
            kind = body[0]
            if kind == 1:
                channel.sendall(script.version(struct.unpack(">I", body[1:5])[0]))
                continue
            rid = struct.unpack(">I", body[1:5])[0]
            rest = body[5:]
            script.requests.append(kind)

            def take_string(at):
                size = struct.unpack(">I", rest[at:at + 4])[0]
                return rest[at + 4:at + 4 + size], at + 4 + size

            if kind == 3:
                path, at = take_string(0)
                reply = script.open(rid, path.decode(), struct.unpack(">I", rest[at:at + 4])[0])
            elif kind == 5:
                handle, at = take_string(0)
                offset, length = struct.unpack(">QI", rest[at:at + 12])
                reply = script.read(rid, handle, offset, length)
            elif kind == 6:
                handle, at = take_string(0)
                offset = struct.unpack(">Q", rest[at:at + 8])[0]
                data, _ = take_string(at + 8)
                reply = script.write(rid, handle, offset, data)
            elif kind in (7, 17):
                reply = script.stat(rid, take_string(0)[0].decode())
            elif kind == 11:
                reply = script.opendir(rid, take_string(0)[0].decode())
            elif kind == 12:
                reply = script.readdir(rid, take_string(0)[0])
            elif kind == 4:
                reply = script.close(rid, take_string(0)[0])
            else:
                reply = script.other(rid, kind, rest)
            if reply:
                # A view, so that each packet that paramiko cuts from a long reply is not a copy of all that is left.
                channel.sendall(memoryview(reply))
    channel.close()


@contextlib.contextmanager
def scripted_sftp(script, scp_reply=None):
    """Gives the port of a server that takes any user with the password "pw" (also as the answer to a
    keyboard-interactive prompt) and runs `script` as its SFTP
    subsystem."""
    host = paramiko.Ed25519Key.from_private_key_file(str(key_file("host", "ed25519")))

    class Server(paramiko.ServerInterface):
        def get_allowed_auths(self, username):
            return "password,keyboard-interactive"

        def check_auth_interactive(self, username, submethods):
            query = paramiko.InteractiveQuery("login", "")
            query.add_prompt("Password: ", False)
            return query

        def check_auth_interactive_response(self, responses):
            return paramiko.AUTH_SUCCESSFUL if list(responses) == ["pw"] else paramiko.AUTH_FAILED

        def check_auth_password(self, username, password):
            return paramiko.AUTH_SUCCESSFUL if password == "pw" else paramiko.AUTH_FAILED

        def check_channel_request(self, kind, chanid):
            if kind == "session" and not script.refuses_channel:
                return paramiko.OPEN_SUCCEEDED
            return paramiko.OPEN_FAILED_ADMINISTRATIVELY_PROHIBITED

        def check_channel_exec_request(self, channel, command):
            """Plays `scp_reply` (bytes, or a list of chunks each sent after one byte from the client) to any
            command, then ends the channel without EOF."""
            if scp_reply is None:
                return False

            def play():
                with contextlib.suppress(OSError, EOFError):
                    for chunk in scp_reply if isinstance(scp_reply, list) else [scp_reply]:
                        read_exactly(channel, 1)
                        channel.sendall(chunk)
                    read_exactly(channel, 1)
                channel.close()
            threading.Thread(target=play, daemon=True).start()
            return True

        def check_channel_subsystem_request(self, channel, name):
            if script.refuses_subsystem:
                return False
            threading.Thread(target=serve_sftp, args=(channel, script), daemon=True).start()
            return True

    def serve(connection):
        transport = paramiko.Transport(connection)
        if script.window is not None:
            transport.default_window_size = script.window
        transport.add_server_key(host)
        with contextlib.suppress(Exception):
            transport.start_server(server=Server())
            while transport.is_active():
                transport.join(0.2)
        transport.close()

    with serving(serve) as port:
        yield port
