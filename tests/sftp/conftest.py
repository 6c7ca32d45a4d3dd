"""The OpenSSH server that the SFTP and SCP tests share, and logged-in clients of it."""
import pytest
from peers.sshd import sshd
from sftp_login import logged_in, user_key
from support import configured, succeeds
from vantrel2 import Scp, Ssh


@pytest.fixture(scope="session")
def server(tmp_path_factory):
    with sshd(tmp_path_factory.mktemp("sshd")) as running:
        yield running


@pytest.fixture
def sftp(server):
    ours = logged_in(server, IdleTimeoutMs=20000)
    yield ours
    ours.Disconnect()


@pytest.fixture
def ssh(server):
    ours = configured(Ssh(), ReadTimeoutMs=20000, IdleTimeoutMs=20000)
    succeeds(ours, ours.Connect("127.0.0.1", server.port))
    succeeds(ours, ours.AuthenticatePk(server.user, user_key(server)))
    yield ours
    ours.Disconnect()


@pytest.fixture
def scp(ssh):
    ours = Scp()
    succeeds(ours, ours.UseSsh(ssh))
    return ours
