"""What the channel, tunnel and socket tests share: one sshd per test module, an echo destination, and the key that
logs in to sshd."""
import pytest
from peers.sshd import sshd
from peers.tcp import echo, serving
from vantrel2 import SshKey


@pytest.fixture(scope="module")
def server(tmp_path_factory):
    with sshd(tmp_path_factory.mktemp("sshd")) as running:
        yield running


@pytest.fixture(scope="module")
def destination():
    with serving(echo) as port:
        yield port


def user_key(server, kind="ed25519"):
    key = SshKey()
    assert key.FromOpenSshPrivateKey(server.keys[kind].read_text())
    return key
