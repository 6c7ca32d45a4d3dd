"""ReKey against a paramiko server that has started a key exchange of its own, which a short channel poll left half
done: ReKey finishes that exchange and returns at its NEWKEYS."""
import contextlib
import socket
import threading
import time

import paramiko
import paramiko.kex_curve25519

import vantrel2
from peers.sshd import key_file
from support import succeeds


class Server(paramiko.ServerInterface):
    def get_allowed_auths(self, username):
        return "password"

    def check_auth_password(self, username, password):
        return paramiko.AUTH_SUCCESSFUL if (username, password) == ("anna", "right") else paramiko.AUTH_FAILED

    def check_channel_request(self, kind, chanid):
        return paramiko.OPEN_SUCCEEDED if kind == "session" else paramiko.OPEN_FAILED_ADMINISTRATIVELY_PROHIBITED


@contextlib.contextmanager
def server_transport():
    """Yields (port, a function that gives the server's transport once a client has connected)."""
    host = paramiko.Ed25519Key.from_private_key_file(str(key_file("host", "ed25519")))
    ready = threading.Event()
    holder = {}
    with socket.create_server(("127.0.0.1", 0)) as listener:
        def serve():
            with contextlib.suppress(OSError):
                connection = listener.accept()[0]
                transport = paramiko.Transport(connection)
                transport.add_server_key(host)
                transport.start_server(server=Server())
                holder["transport"] = transport
                ready.set()

        thread = threading.Thread(target=serve, daemon=True)
        thread.start()

        def transport():
            assert ready.wait(10)
            return holder["transport"]

        try:
            yield listener.getsockname()[1], transport
        finally:
            if "transport" in holder:
                holder["transport"].close()
            listener.shutdown(socket.SHUT_RDWR)
            thread.join()


def test_rekey_finishes_the_servers_exchange(monkeypatch):
    slow = threading.Event()
    original = paramiko.kex_curve25519.KexCurve25519._parse_kexecdh_init

    def answer_late(self, m):
        if slow.is_set():
            time.sleep(1.5)
        return original(self, m)

    monkeypatch.setattr(paramiko.kex_curve25519.KexCurve25519, "_parse_kexecdh_init", answer_late)
    with server_transport() as (port, transport):
        ssh = vantrel2.Ssh()
        ssh.IdleTimeoutMs = 6000
        succeeds(ssh, ssh.Connect("127.0.0.1", port))
        succeeds(ssh, ssh.AuthenticatePw("anna", "right"))
        channel = ssh.OpenSessionChannel()
        assert channel >= 0, ssh.LastErrorText
        server = transport()
        server_channel = server.accept(5)
        assert server_channel is not None

        slow.set()
        threading.Thread(target=server.renegotiate_keys, daemon=True).start()
        deadline = time.monotonic() + 5
        while not server.in_kex and time.monotonic() < deadline:
            time.sleep(0.01)
        time.sleep(0.2)
        # The poll answers the server's KEXINIT with ours and gives up before the server's late reply.
        ssh.ChannelPoll(channel, 200)
        started = time.monotonic()
        succeeds(ssh, ssh.ReKey())
        assert time.monotonic() - started < 4, "ReKey waited on past the end of the exchange"
        slow.clear()
        succeeds(ssh, ssh.ReKey())
        assert ssh.IsConnected
        server_channel.close()
