"""Transfers that outlast several key exchanges: the server re-keys after every 256 KiB."""
import os

import pytest
from peers.sshd import sshd
from sftp_login import logged_in, user_key
from support import succeeds
from vantrel2 import Scp, Ssh


@pytest.fixture(scope="module")
def rekeying(tmp_path_factory):
    with sshd(tmp_path_factory.mktemp("sshd-rekey"), rekey_limit="256K") as running:
        yield running


def test_sftp_both_ways(rekeying, tmp_path):
    sftp = logged_in(rekeying, IdleTimeoutMs=20000)
    data = os.urandom(3 << 20)
    (tmp_path / "l").write_bytes(data)
    succeeds(sftp, sftp.UploadFileByName(str(tmp_path / "r"), str(tmp_path / "l")))
    succeeds(sftp, sftp.DownloadFileByName(str(tmp_path / "r"), str(tmp_path / "back")))
    assert (tmp_path / "r").read_bytes() == data and (tmp_path / "back").read_bytes() == data


def test_scp_both_ways(rekeying, tmp_path):
    ssh = Ssh()
    ssh.ReadTimeoutMs = 20000
    succeeds(ssh, ssh.Connect("127.0.0.1", rekeying.port))
    succeeds(ssh, ssh.AuthenticatePk(rekeying.user, user_key(rekeying)))
    scp = Scp()
    scp.UseSsh(ssh)
    data = os.urandom(3 << 20)
    (tmp_path / "l").write_bytes(data)
    succeeds(scp, scp.UploadFile(str(tmp_path / "l"), str(tmp_path / "r")))
    succeeds(scp, scp.DownloadFile(str(tmp_path / "r"), str(tmp_path / "back")))
    assert (tmp_path / "r").read_bytes() == data and (tmp_path / "back").read_bytes() == data
