"""The OpenSSH server that the SFTP and SCP tests share, and logged-in clients of it."""
import pytest
from peers.sshd import sshd
from support import configured, succeeds
from vantrel2 import SFtp, Ssh, SshKey


@pytest.fixture(scope="session")
def server(tmp_path_factory):
    with sshd(tmp_path_factory.mktemp("sshd")) as running:
        yield running


def user_key(server):
    key = SshKey()
    assert key.FromOpenSshPrivateKey(server.keys["ed25519"].read_text())
    return key


def sftp_session(server, **settings):
    """An SFtp object that is connected, logged in and initialised."""
    sftp = configured(SFtp(), **settings)
    succeeds(sftp, sftp.Connect("127.0.0.1", server.port))
    succeeds(sftp, sftp.AuthenticatePk(server.user, user_key(server)))
    succeeds(sftp, sftp.InitializeSftp())
    return sftp


@pytest.fixture
def sftp(server):
    ours = sftp_session(server, IdleTimeoutMs=20000)
    yield ours
    ours.Disconnect()


@pytest.fixture
def ssh(server):
    ours = configured(Ssh(), ReadTimeoutMs=20000, IdleTimeoutMs=20000)
    succeeds(ours, ours.Connect("127.0.0.1", server.port))
    succeeds(ours, ours.AuthenticatePk(server.user, user_key(server)))
    yield ours
    ours.Disconnect()
