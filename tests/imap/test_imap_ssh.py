"""IMAP to Dovecot through sshd: a tunnel of the Imap object's own, and an Ssh object's connection."""
import pytest
from peers.dovecot import PASSWORD, USER, dovecot
from peers.sshd import sshd
from support import configured, fails, succeeds
from vantrel2 import Imap, Ssh, SshKey


@pytest.fixture(scope="module")
def servers(tmp_path_factory):
    with sshd(tmp_path_factory.mktemp("sshd")) as ssh_server, dovecot() as mail:
        mail.deliver(b"From: a@example.com\r\nSubject: tunnelled\r\n\r\nbody\r\n")
        yield ssh_server, mail


def user_key(server):
    key = SshKey()
    assert key.FromOpenSshPrivateKey(server.keys["ed25519"].read_text())
    return key


def read_subject(ours, mail):
    succeeds(ours, ours.Connect("127.0.0.1"))
    succeeds(ours, ours.Login(USER, PASSWORD))
    succeeds(ours, ours.SelectMailbox("INBOX"))
    return succeeds(ours, ours.FetchSingle(1, False)).Subject


def test_own_tunnel_survives_disconnect(servers):
    ssh_server, mail = servers
    ours = configured(Imap(), Port=mail.imap, ReadTimeout=10)
    succeeds(ours, ours.SshOpenTunnel("127.0.0.1", ssh_server.port))
    succeeds(ours, ours.SshAuthenticatePk(ssh_server.user, user_key(ssh_server)))
    assert read_subject(ours, mail) == "tunnelled"
    assert ours.Disconnect()
    # Only the channel closed: the next Connect opens another through the same tunnel.
    assert read_subject(ours, mail) == "tunnelled"
    succeeds(ours, ours.SshCloseTunnel())


def test_use_ssh(servers):
    ssh_server, mail = servers
    ours = configured(Imap(), Port=mail.imap, ReadTimeout=10)
    ssh = Ssh()
    fails(ours, ours.UseSsh(ssh), "No SSH transport exists")
    succeeds(ssh, ssh.Connect("127.0.0.1", ssh_server.port))
    succeeds(ssh, ssh.AuthenticatePk(ssh_server.user, user_key(ssh_server)))
    succeeds(ours, ours.UseSsh(ssh))
    assert read_subject(ours, mail) == "tunnelled"
    assert Imap().SshCloseTunnel()
