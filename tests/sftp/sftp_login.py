"""Logging in to a test server."""
from support import configured, succeeds
from vantrel2 import SFtp, SshKey


def user_key(server):
    key = SshKey()
    assert key.FromOpenSshPrivateKey(server.keys["ed25519"].read_text())
    return key


def logged_in(server, **settings):
    """An SFtp object that is connected, logged in and initialised."""
    sftp = configured(SFtp(), **settings)
    succeeds(sftp, sftp.Connect("127.0.0.1", server.port))
    succeeds(sftp, sftp.AuthenticatePk(server.user, user_key(server)))
    succeeds(sftp, sftp.InitializeSftp())
    return sftp
