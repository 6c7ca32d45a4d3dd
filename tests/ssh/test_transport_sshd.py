"""The SSH transport against OpenSSH's sshd: each key exchange, cipher, MAC and host key alone, user keys, re-keys and
compression."""
import contextlib
import socket
import threading

import pytest

import vantrel2
from peers.sshd import fingerprint, key_file, scripted, sshd
from support import fails, noise, succeeds


KEX = ["curve25519-sha256@libssh.org", "ecdh-sha2-nistp256", "ecdh-sha2-nistp384", "ecdh-sha2-nistp521",
       "diffie-hellman-group14-sha1", "diffie-hellman-group14-sha256", "diffie-hellman-group16-sha512",
       "diffie-hellman-group18-sha512", "diffie-hellman-group-exchange-sha1", "diffie-hellman-group-exchange-sha256"]
CIPHERS = ["chacha20-poly1305@openssh.com", "aes128-ctr", "aes192-ctr", "aes256-ctr", "aes128-cbc", "aes192-cbc",
           "aes256-cbc", "3des-cbc"]
MACS = ["hmac-sha1", "hmac-sha1-96", "hmac-md5", "hmac-sha2-256", "hmac-sha2-512", "hmac-sha1-etm@openssh.com",
        "hmac-sha2-256-etm@openssh.com", "hmac-sha2-512-etm@openssh.com"]


def user_key(kind="ed25519"):
    key = vantrel2.SshKey()
    succeeds(key, key.FromOpenSshPrivateKey(key_file("user", kind).read_text()))
    return key


def logged_in(server, kind="ed25519", **settings):
    ssh = vantrel2.Ssh()
    for name, value in settings.items():
        setattr(ssh, name, value)
    succeeds(ssh, ssh.Connect("127.0.0.1", server.port))
    succeeds(ssh, ssh.AuthenticatePk(server.user, user_key(kind)))
    return ssh


@pytest.fixture(scope="module")
def server(tmp_path_factory):
    with sshd(tmp_path_factory.mktemp("sshd")) as running:
        yield running


@pytest.mark.parametrize("limit", [{"kex": name} for name in KEX] + [{"cipher": name} for name in CIPHERS]
                         + [{"mac": name, "cipher": "aes128-ctr"} for name in MACS])
def test_each_algorithm_alone(limit, tmp_path):
    with sshd(tmp_path, **limit) as server:
        ssh = logged_in(server)
        assert ssh.IsConnected and ssh.AuthFailReason == 0


@pytest.mark.parametrize("host_key", ["ed25519", "ecdsa", "rsa"])
def test_host_key_fingerprint(host_key, tmp_path):
    with sshd(tmp_path, host_key=host_key) as server:
        ssh = vantrel2.Ssh()
        succeeds(ssh, ssh.Connect("127.0.0.1", server.port))
        digest = fingerprint(server.host_key, "md5").split()[1].removeprefix("MD5:")
        name = {"ed25519": "ssh-ed25519  ", "ecdsa": "ecdsa-sha2-nistp256 256 ", "rsa": "ssh-rsa 2048 "}[host_key]
        assert ssh.HostKeyFingerprint == name + digest


@pytest.mark.parametrize("kind", ["ed25519", "ecdsa", "ecdsa384", "ecdsa521", "rsa"])
def test_user_keys(server, kind):
    ssh = logged_in(server, kind)
    report = ssh.LastJsonData().Emit()
    assert '"authResult":"success"' in report.replace(" ", "")


def test_refusals(server, tmp_path):
    ssh = vantrel2.Ssh()
    fails(ssh, ssh.AuthenticatePw(server.user, "x"), "Must first connect to the SSH server.")
    assert ssh.AuthFailReason == 1
    succeeds(ssh, ssh.Connect("127.0.0.1", server.port))

    public = vantrel2.SshKey()
    succeeds(public, public.FromOpenSshPublicKey((key_file("user", "rsa").parent / "user_rsa.pub").read_text()))
    fails(ssh, ssh.AuthenticatePk(server.user, public), "Requires a private key, not a public key.")
    assert ssh.AuthFailReason == 2

    stranger = vantrel2.SshKey()
    succeeds(stranger, stranger.GenerateEd25519Key())
    fails(ssh, ssh.AuthenticatePk(server.user, stranger), "Publickey authentication failed")
    assert ssh.AuthFailReason == 5 and ssh.IsConnected

    succeeds(ssh, ssh.AuthenticatePk(server.user, user_key()))
    fails(ssh, ssh.AuthenticatePk(server.user, user_key()), "Already authenticated.")
    assert ssh.AuthFailReason == 6


def test_forced_cipher_is_the_only_one_offered(tmp_path):
    with sshd(tmp_path, cipher="aes256-ctr,aes128-ctr") as server:
        ssh = logged_in(server, ForceCipher="aes256-ctr")
        succeeds(ssh, ssh.ReKey())
        assert succeeds(ssh, ssh.QuickCommand("echo forced", "utf-8")) == "forced\n"
        ssh = vantrel2.Ssh()
        ssh.ForceCipher = "aes192-ctr"
        fails(ssh, ssh.Connect("127.0.0.1", server.port), "Unable to agree upon client-to-server encryption algorithm.")


def test_strict_key_exchange_only_where_the_server_asks(server):
    ssh = vantrel2.Ssh()
    succeeds(ssh, ssh.Connect("127.0.0.1", server.port))
    assert "Strict key exchange is on." in ssh.LastErrorText
    succeeds(ssh, ssh.AuthenticatePk(server.user, user_key()))
    assert succeeds(ssh, ssh.QuickCommand("echo strict", "utf-8")) == "strict\n"
    # Debian's paramiko has no strict mode: the marker is then only a name that nobody chooses.
    with scripted({"anna": "right"}) as other:
        ssh = vantrel2.Ssh()
        succeeds(ssh, ssh.Connect("127.0.0.1", other.port))
        assert "Strict key exchange" not in ssh.LastErrorText
        succeeds(ssh, ssh.AuthenticatePw("anna", "right"))


def test_auth_methods_then_disconnected(server):
    ssh = vantrel2.Ssh()
    succeeds(ssh, ssh.Connect("127.0.0.1", server.port))
    assert succeeds(ssh, ssh.GetAuthMethods()) == "publickey"
    assert not ssh.IsConnected


@pytest.mark.parametrize("compression", [False, True])
def test_rekeys_under_traffic(compression, tmp_path):
    # sshd asks for the strict key exchange, so sequence numbers restart at each NEWKEYS: any slip fails a MAC.
    with sshd(tmp_path, rekey_limit="256K", compression=compression) as server:
        ssh = logged_in(server, KeepSessionLog=True, EnableCompression=compression)
        for _ in range(2):
            out = succeeds(ssh, ssh.QuickCommand("head -c 1500000 /dev/urandom | base64 -w0", "utf-8"))
            assert len(out) == 2000000
            succeeds(ssh, ssh.ReKey())
        assert ssh.SessionLog.count("TRAN< KEXINIT") >= 6
        assert ("zlib@openssh.com" in ssh.SessionLog) == compression
        assert succeeds(ssh, ssh.QuickCommand("echo done", "utf-8")) == "done\n"



@pytest.mark.parametrize("compression", [False, True])
def test_duplex_stream_through_rekeys(compression, tmp_path):
    """More than both windows each way at once, while the server re-keys every 256 KiB: what goes out during a key
    exchange must wait for its end, or the server drops the connection."""
    with sshd(tmp_path, rekey_limit="256K", compression=compression) as server:
        ssh = logged_in(server, EnableCompression=compression)
        data = noise(5 << 20)
        channel = ssh.OpenSessionChannel()
        succeeds(ssh, ssh.SendReqExec(channel, "cat"))
        succeeds(ssh, ssh.ChannelSendData(channel, memoryview(data)))
        succeeds(ssh, ssh.ChannelSendEof(channel))
        succeeds(ssh, ssh.ChannelReceiveToClose(channel))
        assert bytes(ssh.GetReceivedData(channel)) == data


@contextlib.contextmanager
def bit_flipping_relay(port, after):
    """Passes the bytes on both ways, flipping one bit of the server's byte number `after`."""
    listener = socket.create_server(("127.0.0.1", 0))

    def pump(source, sink, flip_at):
        seen = 0
        with contextlib.suppress(OSError):
            while data := source.recv(65536):
                if seen <= flip_at < seen + len(data):
                    data = bytearray(data)
                    data[flip_at - seen] ^= 0x08
                seen += len(data)
                sink.sendall(data)
        with contextlib.suppress(OSError):
            sink.shutdown(socket.SHUT_WR)

    def serve():
        with contextlib.suppress(OSError):
            client, _ = listener.accept()
            upstream = socket.create_connection(("127.0.0.1", port))
            threading.Thread(target=pump, args=(client, upstream, -1), daemon=True).start()
            pump(upstream, client, after)

    threading.Thread(target=serve, daemon=True).start()
    try:
        yield listener.getsockname()[1]
    finally:
        listener.close()


@pytest.mark.parametrize("cipher", ["chacha20-poly1305@openssh.com", "aes128-ctr", "aes128-cbc"])
def test_one_flipped_bit_ends_the_connection(cipher, tmp_path):
    with sshd(tmp_path, cipher=cipher) as server, bit_flipping_relay(server.port, 200000) as port:
        ssh = vantrel2.Ssh()
        succeeds(ssh, ssh.Connect("127.0.0.1", port))
        succeeds(ssh, ssh.AuthenticatePk(server.user, user_key()))
        fails(ssh, ssh.QuickCommand("head -c 1000000 /dev/zero", "utf-8"))
        # A flip in an encrypted length gives a length that is refused, or one whose MAC then fails.
        assert any(line in ssh.LastErrorText for line in ("MAC is invalid.", "Poly1305 mac is invalid.", "Invalid packet length",
                                                       "not a whole number of cipher blocks"))
        assert not ssh.IsConnected
