"""Protocol versions 4 to 6 against the Green End SFTP server behind sshd, with this process in a zone other than UTC."""
import os
import pwd
import time
from datetime import datetime, timezone

import pytest
from peers.sshd import sshd
from sftp_login import logged_in
from support import succeeds
from vantrel2 import BinData


@pytest.fixture(scope="module")
def green_end(tmp_path_factory):
    with sshd(tmp_path_factory.mktemp("sshd-ge"), sftp_server="/usr/libexec/gesftpserver") as running:
        yield running


@pytest.fixture(scope="module", autouse=True)
def away_from_utc():
    saved = os.environ.get("TZ")
    os.environ["TZ"] = "America/New_York"
    time.tzset()
    yield
    if saved is None:
        del os.environ["TZ"]
    else:
        os.environ["TZ"] = saved
    time.tzset()


@pytest.fixture
def sftp(green_end):
    ours = logged_in(green_end, ForceV3=False, IdleTimeoutMs=20000)
    yield ours
    ours.Disconnect()


def test_version_six_transfers_and_listing(sftp, tmp_path):
    assert sftp.ProtocolVersion == 6
    data = os.urandom(100_000)
    bd = BinData()
    bd.AppendBinary(memoryview(data))
    remote = tmp_path / "six.bin"
    succeeds(sftp, sftp.UploadBd(bd, str(remote)))
    assert remote.read_bytes() == data
    back = BinData()
    succeeds(sftp, sftp.DownloadBd(str(remote), back))
    assert bytes(back.GetBinary()) == data
    handle = succeeds(sftp, sftp.OpenDir(str(tmp_path)))
    listing = succeeds(sftp, sftp.ReadDir(handle))
    succeeds(sftp, sftp.CloseHandle(handle))
    entry = listing.GetFileObject(0)
    assert entry.Filename == "six.bin" and entry.Size64 == len(data) and entry.IsRegular
    assert entry.Owner == pwd.getpwuid(os.getuid()).pw_name
    assert succeeds(sftp, sftp.GetFileOwner(str(remote), True, False)) == entry.Owner
    succeeds(sftp, sftp.RenameFileOrDir(str(remote), str(tmp_path / "moved.bin")))
    assert (tmp_path / "moved.bin").exists()


def test_times_are_sent_as_utc(sftp, tmp_path):
    remote = tmp_path / "t.txt"
    remote.write_text("t")
    # 13:00 in New York is 17:00 UTC.
    succeeds(sftp, sftp.SetLastModifiedTimeStr(str(remote), False, "Tue, 01 Jun 2021 13:00:00 -0400"))
    expected = datetime(2021, 6, 1, 17, 0, tzinfo=timezone.utc).timestamp()
    assert int(remote.stat().st_mtime) == int(expected)
    got = succeeds(sftp, sftp.GetFileLastModifiedDt(str(remote), True, False))
    assert got is not None
    sftp.UtcMode = True
    assert "17:00:00" in succeeds(sftp, sftp.GetFileLastModifiedStr(str(remote), True, False))


def test_permissions(sftp, tmp_path):
    remote = tmp_path / "p.txt"
    remote.write_text("p")
    succeeds(sftp, sftp.SetPermissions(str(remote), False, 0o640))
    assert remote.stat().st_mode & 0o777 == 0o640
    assert sftp.GetFilePermissions(str(remote), True, False) & 0o777 == 0o640
