"""Logins and transfers against SSH servers other than OpenSSH's: asyncssh, dropbear and ProFTPD."""
import os

import pytest

import vantrel2
from peers.sshd import key_file
from peers.ssh_servers import asyncssh_server, dropbear, proftpd
from support import fails, succeeds


def user_key(kind="ed25519"):
    key = vantrel2.SshKey()
    succeeds(key, key.FromOpenSshPrivateKey(key_file("user", kind).read_text()))
    return key


def connected(server):
    ssh = vantrel2.Ssh()
    ssh.IdleTimeoutMs = ssh.ReadTimeoutMs = 10000
    succeeds(ssh, ssh.Connect("127.0.0.1", server.port))
    return ssh


@pytest.fixture(scope="module")
def other(tmp_path_factory):
    with asyncssh_server(tmp_path_factory.mktemp("asyncssh"), {"anna": "right"}) as server:
        yield server


def secure(text):
    value = vantrel2.SecureString()
    value.Append(text)
    return value


def keyboard(ssh):
    succeeds(ssh, ssh.StartKeyboardAuth("anna"))
    return ssh.ContinueKeyboardAuth("<response><response1>right</response1></response>") == \
        "<success>USERAUTH success</success>"


def reconnected(ssh, port):
    # A new connection asks for the service again.
    ssh.Disconnect()
    succeeds(ssh, ssh.Connect("127.0.0.1", port))
    return ssh.AuthenticatePw("anna", "right")


NEXT_LOGINS = {
    "password": lambda ssh, port: ssh.AuthenticatePw("anna", "right"),
    "key": lambda ssh, port: ssh.AuthenticatePk("anna", user_key()),
    "keyboard-interactive": lambda ssh, port: keyboard(ssh),
    "secure password": lambda ssh, port: ssh.AuthenticateSecPw(secure("anna"), secure("right")),
    "after reconnecting": reconnected,
}


@pytest.mark.parametrize("then", NEXT_LOGINS)
def test_a_refused_password_leaves_the_connection_for_the_next_login(other, then):
    # asyncssh takes the "ssh-userauth" service once per connection and disconnects at a second request.
    ssh = connected(other)
    fails(ssh, ssh.AuthenticatePw("anna", "wrong"))
    assert ssh.AuthFailReason == 5 and ssh.IsConnected
    succeeds(ssh, NEXT_LOGINS[then](ssh, other.port))
    assert succeeds(ssh, ssh.QuickCommand("echo again", "utf-8")) == "again\n"


def test_dropbear_takes_a_key_after_a_refused_one(tmp_path):
    with dropbear(tmp_path) as server:
        ssh = connected(server)
        stranger = vantrel2.SshKey()
        succeeds(stranger, stranger.GenerateEd25519Key())
        fails(ssh, ssh.AuthenticatePk(server.user, stranger))
        succeeds(ssh, ssh.AuthenticatePk(server.user, user_key()))
        assert succeeds(ssh, ssh.QuickCommand("echo dropbear", "utf-8")) == "dropbear\n"


def test_scp_both_ways_with_proftpd(tmp_path):
    # ProFTPD speaks SCP itself and takes a times message only when the command asks for times.
    with proftpd(tmp_path / "server") as server:
        ssh = connected(server)
        succeeds(ssh, ssh.AuthenticatePk(server.user, user_key()))
        scp = vantrel2.Scp()
        succeeds(scp, scp.UseSsh(ssh))
        local = tmp_path / "up.bin"
        local.write_bytes(os.urandom(100000))
        os.utime(local, (1_500_000_000, 1_600_000_000))
        remote = tmp_path / "remote.bin"
        succeeds(scp, scp.UploadFile(str(local), str(remote)))
        assert remote.read_bytes() == local.read_bytes() and int(remote.stat().st_mtime) == 1_600_000_000
        succeeds(scp, scp.UploadString(str(tmp_path / "text.txt"), "from memory", "utf-8"))
        assert (tmp_path / "text.txt").read_text() == "from memory"
        back = tmp_path / "back.bin"
        succeeds(scp, scp.DownloadFile(str(remote), str(back)))
        assert back.read_bytes() == local.read_bytes()


def test_scp_after_a_failed_transfer_with_dropbear(tmp_path):
    # Dropbear may close a new channel unanswered while it still ends the channel of a failed transfer.
    (tmp_path / "f.txt").write_text("hello")
    with dropbear(tmp_path / "server") as server:
        ssh = connected(server)
        ssh.IdleTimeoutMs = 5000
        succeeds(ssh, ssh.AuthenticatePk(server.user, user_key()))
        scp = vantrel2.Scp()
        succeeds(scp, scp.UseSsh(ssh))
        scp.VerboseLogging = True  # slower, which gives the race its chance
        for _ in range(30):
            fails(scp, scp.DownloadFile(str(tmp_path / "missing"), str(tmp_path / "out")), "No such file")
            assert bytes(succeeds(scp, scp.DownloadBinary(str(tmp_path / "f.txt")))) == b"hello"
