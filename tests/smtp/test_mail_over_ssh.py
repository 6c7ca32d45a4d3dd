"""SMTP and POP3 through one SSH tunnel to sshd: both connections are channels of it, and it outlives QUIT."""
import pytest
from peers.dovecot import PASSWORD, USER, dovecot
from peers.smtp_server import smtp_server
from peers.sshd import sshd
from support import configured, fails, succeeds
from vantrel2 import MailMan, Ssh, SshKey


@pytest.fixture(scope="module")
def server(tmp_path_factory):
    with sshd(tmp_path_factory.mktemp("sshd")) as running:
        yield running


def user_key(server):
    key = SshKey()
    assert key.FromOpenSshPrivateKey(server.keys["ed25519"].read_text())
    return key


def channels_to(server, port):
    return server.log().count(f"port {port}")


def test_smtp_and_pop3_share_one_tunnel(server, tmp_path):
    with smtp_server(tmp_path) as box, dovecot() as pop:
        pop.deliver(b"Subject: through\r\n\r\nbody\r\n")
        ours = configured(MailMan(), SmtpHost="127.0.0.1", SmtpPort=box.port, MailHost="127.0.0.1",
                          MailPort=pop.pop3, PopUsername=USER, PopPassword=PASSWORD, ReadTimeout=10)
        succeeds(ours, ours.SshOpenTunnel("127.0.0.1", server.port))
        succeeds(ours, ours.SshAuthenticatePk(server.user, user_key(server)))
        for n in range(2):
            succeeds(ours, ours.SendMime("a@example.com", "b@example.com", f"Subject: {n}\r\n\r\nx\r\n"))
            succeeds(ours, ours.CloseSmtpConnection())
        assert len(box.messages()) == 2 and channels_to(server, box.port) >= 2
        assert ours.GetMailboxCount() == 1 and channels_to(server, pop.pop3) >= 1
        succeeds(ours, ours.Pop3EndSession())
        assert ours.GetMailboxCount() == 1, "the tunnel outlives QUIT"
        succeeds(ours, ours.SshCloseTunnel())
        assert not ours.IsSmtpConnected and not ours.IsPop3Connected


def test_use_ssh(server, tmp_path):
    ours = MailMan()
    fails(ours, ours.UseSsh(Ssh()), "No SSH transport exists")
    ssh = Ssh()
    succeeds(ssh, ssh.Connect("127.0.0.1", server.port))
    succeeds(ssh, ssh.AuthenticatePk(server.user, user_key(server)))
    with smtp_server(tmp_path) as box:
        configured(ours, SmtpHost="127.0.0.1", SmtpPort=box.port)
        succeeds(ours, ours.UseSsh(ssh))
        succeeds(ours, ours.SendMime("a@example.com", "b@example.com", "Subject: x\r\n\r\nx\r\n"))
        assert len(box.messages()) == 1 and channels_to(server, box.port) >= 1
