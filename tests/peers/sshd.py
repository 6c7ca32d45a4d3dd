"""SSH servers on loopback: OpenSSH's sshd from a folder of its own, and a scripted paramiko server.

`sshd(folder, kex=..., cipher=..., mac=..., host_key=...)` limits the server to one algorithm of a kind; `rekey_limit`
("256K") makes it re-key as it goes, `compression` switches zlib on. The user is the one running the tests, who logs in
with the keys in `server.keys` (Ed25519, ECDSA, RSA), all of them authorized.

`scripted(folder, ...)` serves passwords, keyboard-interactive prompts, partial success and forged host-key signatures,
and runs "echo TEXT" in a session channel; "exit-first TEXT" sends the exit status before the text, as sshd may for a
terminal session; "open-back" opens a channel to the client; "answer-late" is refused only after LATE_REPLY_SECONDS.
"""
import contextlib
import functools
import getpass
import os
import shutil
import struct
import subprocess
import tempfile
import threading
import time
from dataclasses import dataclass, field
from pathlib import Path

from peers.tcp import PortTaken, daemon, free_port, serving

HOST_KEY_KINDS = {"ed25519": ["-t", "ed25519"], "ecdsa": ["-t", "ecdsa", "-b", "256"], "rsa": ["-t", "rsa", "-b", "2048"]}
USER_KEY_KINDS = {**HOST_KEY_KINDS, "ecdsa384": ["-t", "ecdsa", "-b", "384"], "ecdsa521": ["-t", "ecdsa", "-b", "521"]}
HOST_KEY_ALGORITHMS = {"ed25519": "ssh-ed25519", "ecdsa": "ecdsa-sha2-nistp256", "rsa": "rsa-sha2-512,rsa-sha2-256,ssh-rsa"}


@functools.cache
def _key_store():
    """Keys made once per test process: generating RSA keys is slow."""
    folder = Path(tempfile.mkdtemp(prefix="sshkeys-"))
    for name, options in USER_KEY_KINDS.items():
        for role in ("host", "user"):
            path = folder / f"{role}_{name}"
            subprocess.run(["ssh-keygen", "-q", *options, "-N", "", "-C", f"{role}-{name}", "-f", path], check=True)
            path.chmod(0o600)
    return folder


def key_file(role, kind):
    """The private key file of a kind of USER_KEY_KINDS; its public key is beside it with ".pub"."""
    return _key_store() / f"{role}_{kind}"


def fingerprint(path, hash_name="sha256"):
    """ssh-keygen's fingerprint of a key file, such as "256 SHA256:... comment (ED25519)"."""
    return subprocess.run(["ssh-keygen", "-l", "-E", hash_name, "-f", path], check=True, capture_output=True, text=True).stdout.strip()


@dataclass
class Sshd:
    port: int
    folder: Path
    user: str
    keys: dict = field(default_factory=dict)
    host_key: Path = None

    def log(self):
        return (self.folder / "sshd.log").read_text(errors="replace")


SETTINGS = """
ListenAddress 127.0.0.1
Port {port}
HostKey {host_key}
PidFile {folder}/sshd.pid
AuthorizedKeysFile {folder}/authorized_keys
UsePAM no
StrictModes no
PermitRootLogin yes
PasswordAuthentication no
KbdInteractiveAuthentication no
PubkeyAuthentication yes
PubkeyAcceptedAlgorithms +ssh-rsa
HostKeyAlgorithms {host_key_algorithms}
Compression {compression}
Subsystem sftp {sftp_server}
LogLevel DEBUG1
MaxStartups 100
MaxSessions 100
{limits}
"""


@contextlib.contextmanager
def sshd(folder, kex=None, cipher=None, mac=None, host_key="ed25519", rekey_limit=None, compression=False, extra="",
         sftp_server="/usr/lib/openssh/sftp-server"):
    """Gives an Sshd. `kex`, `cipher` and `mac` are single names (or lists in sshd's form); `extra` is added lines;
    `sftp_server` is the program of the "sftp" subsystem."""
    folder = Path(folder)
    os.makedirs("/run/sshd", exist_ok=True)
    host_key_path = folder / "host_key"
    shutil.copy(key_file("host", host_key), host_key_path)
    host_key_path.chmod(0o600)
    keys = {kind: key_file("user", kind) for kind in USER_KEY_KINDS}
    (folder / "authorized_keys").write_text("".join(Path(f"{path}.pub").read_text() for path in keys.values()))
    limits = [f"KexAlgorithms {kex}" if kex else "", f"Ciphers {cipher}" if cipher else "", f"MACs {mac}" if mac else "",
              f"RekeyLimit {rekey_limit}" if rekey_limit else "", extra]
    settings = folder / "sshd_config"
    # Another process may take a free port before sshd binds it: then sshd has not said that it listens there.
    for _ in range(3):
        port = free_port()
        settings.write_text(SETTINGS.format(port=port, folder=folder, host_key=host_key_path, compression="yes" if compression else "no",
                                            host_key_algorithms=HOST_KEY_ALGORITHMS[host_key], sftp_server=sftp_server,
                                            limits="\n".join(limits)))
        with contextlib.ExitStack() as running:
            try:
                running.enter_context(daemon(["/usr/sbin/sshd", "-D", "-f", settings, "-E", folder / "sshd.log"], port))
            except PortTaken:
                continue
            if _says_listening(folder / "sshd.log", port):
                yield Sshd(port, folder, getpass.getuser(), keys, host_key_path)
                return
    raise AssertionError(f"sshd did not listen on a port of its own:\n{(folder / 'sshd.log').read_text()[-2000:]}")


def _says_listening(log, port, seconds=5):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if f"Server listening on 127.0.0.1 port {port}." in log.read_text(errors="replace"):
            return True
        time.sleep(0.02)
    return False


def ssh_command(server, key="ed25519", *command):
    """OpenSSH's own client against the server, for comparisons."""
    return ["ssh", "-q", "-F", "/dev/null", "-i", str(server.keys[key]), "-p", str(server.port), "-o", "StrictHostKeyChecking=no",
            "-o", "UserKnownHostsFile=/dev/null", "-o", "BatchMode=yes", f"{server.user}@127.0.0.1", *command]


# The scripted server.


@dataclass
class Scripted:
    port: int
    attempts: list  # (method, user, secret) in the order they came
    floods: list  # the bytes each flood sent before it stopped
    late_replies: list  # the "answer-late" commands answered, after LATE_REPLY_SECONDS


LATE_REPLY_SECONDS = 6


@contextlib.contextmanager
def scripted(users=None, prompts=None, partial=False, methods="password,keyboard-interactive", forge=False,
             user_keys=(), banner=None, flood=0):
    """Gives a Scripted server. `users` maps names to passwords. `prompts` is a list of (text, echo) that
    keyboard-interactive asks, each answered with the password. With `partial`, a right password gives partial success
    and asks for "publickey". With `forge`, the host key's signature is damaged. `user_keys` are public-key files the
    server accepts. With `flood`, direct-tcpip channels are opened and sent that many bytes without regard to the
    client's window, until the client closes the channel."""
    import paramiko

    users = users or {}
    attempts = []
    floods = []
    late_replies = []
    accepted = [paramiko.PKey.from_path(f"{path}.pub") if hasattr(paramiko.PKey, "from_path") else _load_public(path) for path in user_keys]
    host = paramiko.Ed25519Key.from_private_key_file(str(key_file("host", "ed25519")))

    class ForgedKey(paramiko.Ed25519Key):
        def sign_ssh_data(self, data, algorithm=None):
            message = host.sign_ssh_data(data, algorithm)
            blob = bytearray(message.asbytes())
            blob[-1] ^= 1
            return paramiko.Message(bytes(blob))

    class Server(paramiko.ServerInterface):
        def get_allowed_auths(self, username):
            return methods

        def check_auth_none(self, username):
            attempts.append(("none", username, None))
            return paramiko.AUTH_FAILED

        def check_auth_password(self, username, password):
            attempts.append(("password", username, password))
            if users.get(username) != password:
                return paramiko.AUTH_FAILED
            return paramiko.AUTH_PARTIALLY_SUCCESSFUL if partial else paramiko.AUTH_SUCCESSFUL

        def check_auth_publickey(self, username, key):
            attempts.append(("publickey", username, key.get_base64()))
            return paramiko.AUTH_SUCCESSFUL if any(key == known for known in accepted) else paramiko.AUTH_FAILED

        def check_auth_interactive(self, username, submethods):
            attempts.append(("keyboard-interactive", username, None))
            self.user = username
            query = paramiko.InteractiveQuery("login", "Answer <each> & every prompt")
            for text, echo in prompts or [("Password: ", False)]:
                query.add_prompt(text, echo)
            return query

        def check_auth_interactive_response(self, responses):
            attempts.append(("responses", self.user, list(responses)))
            right = bool(responses) and all(answer == users.get(self.user) for answer in responses)
            if not right:
                return paramiko.AUTH_FAILED
            return paramiko.AUTH_PARTIALLY_SUCCESSFUL if partial else paramiko.AUTH_SUCCESSFUL

        def get_banner(self):
            return (banner, "en") if banner else (None, None)

        def check_channel_request(self, kind, chanid):
            return paramiko.OPEN_SUCCEEDED if kind == "session" else paramiko.OPEN_FAILED_ADMINISTRATIVELY_PROHIBITED

        def check_channel_direct_tcpip_request(self, chanid, origin, destination):
            if not flood:
                return paramiko.OPEN_FAILED_ADMINISTRATIVELY_PROHIBITED
            self.direct = getattr(self, "direct", set()) | {chanid}
            return paramiko.OPEN_SUCCEEDED

        def check_channel_exec_request(self, channel, command):
            if command == b"answer-late":
                # Holds the reply back, as a stuck server would.
                time.sleep(LATE_REPLY_SECONDS)
                late_replies.append(command)
                return False

            def run():
                text = command.decode()
                if text == "open-back":
                    # A channel opened from the server's side, which the client is to refuse.
                    try:
                        channel.get_transport().open_session(timeout=5)
                        text = "echo opened"
                    except paramiko.ChannelException as refused:
                        text = f"echo refused {refused.code}"
                    except paramiko.SSHException:
                        text = "echo no answer"
                exit_first = text.startswith("exit-first ")
                if exit_first:
                    # After the reply to the request, and well before the output; the status is sent once.
                    time.sleep(0.2)
                    channel.send_exit_status(0)
                    time.sleep(0.3)
                    text = "echo " + text[len("exit-first "):]
                channel.sendall((text[5:] + "\n").encode() if text.startswith("echo ") else b"")
                if not exit_first:
                    channel.send_exit_status(0)
                channel.close()
            threading.Thread(target=run, daemon=True).start()
            return True

    def serve(connection):
        transport = paramiko.Transport(connection)
        transport.add_server_key(ForgedKey(data=host.asbytes()) if forge else host)
        with contextlib.suppress(Exception):
            server = Server()
            transport.start_server(server=server)
            while transport.is_active():
                channel = transport.accept(0.2) if flood else transport.join(0.2)
                if channel is not None and channel.get_id() in getattr(server, "direct", ()):
                    threading.Thread(target=_flood, args=(transport, channel, flood, floods), daemon=True).start()
        transport.close()

    with serving(serve) as port:
        yield Scripted(port, attempts, floods, late_replies)


def _flood(transport, channel, total, floods):
    import paramiko

    sent = 0
    with contextlib.suppress(Exception):
        while sent < total and not channel.closed and transport.is_active():
            message = paramiko.Message()
            message.add_byte(bytes([94]))  # CHANNEL_DATA, past the channel's own window keeping
            message.add_int(channel.remote_chanid)
            message.add_string(bytes(32000))
            transport._send_user_message(message)
            sent += 32000
    floods.append(sent)


def _load_public(path):
    import paramiko

    kind, blob = Path(f"{path}.pub").read_text().split()[:2]
    classes = {"ssh-rsa": paramiko.RSAKey, "ssh-ed25519": paramiko.Ed25519Key}
    return classes.get(kind, paramiko.ECDSAKey)(data=__import__("base64").b64decode(blob))


# A server that breaks the rules, speaking SSH in the clear until its key-exchange reply.


def ssh_string(data):
    data = data.encode() if isinstance(data, str) else data
    return struct.pack(">I", len(data)) + data


def ssh_mpint(value):
    data = value.to_bytes((value.bit_length() + 8) // 8, "big") if value else b""
    return ssh_string(data)


def ssh_packet(payload, block=8):
    padding = block - (len(payload) + 5) % block
    padding += block if padding < 4 else 0
    return struct.pack(">IB", len(payload) + padding + 1, padding) + payload + bytes(padding)


def kexinit(kex="curve25519-sha256@libssh.org", host_key="ssh-ed25519", cipher="aes128-ctr", mac="hmac-sha2-256",
            compression="none"):
    lists = [kex, host_key, cipher, cipher, mac, mac, compression, compression, "", ""]
    return b"\x14" + os.urandom(16) + b"".join(ssh_string(names) for names in lists) + b"\0" + bytes(4)


class HostilePeer:
    """One connection of `hostile`: what the client sent, and the means to answer it."""

    def __init__(self, connection):
        self.connection = connection
        self.client_version = b""

    def send(self, data):
        self.connection.sendall(data)

    def read_version(self):
        while not self.client_version.endswith(b"\n"):
            more = self.connection.recv(1)
            if not more:
                break
            self.client_version += more
        return self.client_version

    def read_packet(self):
        """The payload of the client's next packet in the clear."""
        from peers.tcp import receive_exactly

        head = receive_exactly(self.connection, 5)
        if len(head) < 5:
            return b""
        length, padding = struct.unpack(">IB", head)
        return receive_exactly(self.connection, length - 1)[: length - 1 - padding]


@contextlib.contextmanager
def hostile(script):
    """Gives the port of a server that runs `script(peer)` for each connection and then closes it."""
    with serving(lambda connection: script(HostilePeer(connection))) as port:
        yield port
