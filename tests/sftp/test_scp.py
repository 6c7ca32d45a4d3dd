"""Scp against OpenSSH's scp behind sshd: files, memory, trees and the names that a shell must not see."""
import os
import stat

import pytest
from support import fails, succeeds
from vantrel2 import BinData, Scp


@pytest.mark.parametrize("size", [0, 1, 32768, 1024 * 1024 + 3])
def test_files_both_ways(scp, tmp_path, size):
    data = os.urandom(size)
    local = tmp_path / "up.bin"
    local.write_bytes(data)
    os.chmod(local, 0o600)
    os.utime(local, (1_500_000_000, 1_600_000_000))
    remote = tmp_path / "remote.bin"
    succeeds(scp, scp.UploadFile(str(local), str(remote)))
    assert remote.read_bytes() == data
    # The real permission bits travel, so a private file stays private.
    assert stat.S_IMODE(remote.stat().st_mode) == 0o600
    assert int(remote.stat().st_mtime) == 1_600_000_000
    back = tmp_path / "back.bin"
    succeeds(scp, scp.DownloadFile(str(remote), str(back)))
    assert back.read_bytes() == data
    assert int(back.stat().st_mtime) == 1_600_000_000


def test_memory_transfers(scp, tmp_path):
    remote = tmp_path / "m.txt"
    succeeds(scp, scp.UploadString(str(remote), "Grüße", "iso-8859-1"))
    assert remote.read_bytes() == "Grüße".encode("latin-1")
    assert succeeds(scp, scp.DownloadString(str(remote), "iso-8859-1")) == "Grüße"
    assert succeeds(scp, scp.DownloadBinaryEncoded(str(remote), "hex")) == "Grüße".encode("latin-1").hex().upper()
    succeeds(scp, scp.UploadBinaryEncoded(str(remote), "AAEC", "base64"))
    assert bytes(succeeds(scp, scp.DownloadBinary(str(remote)))) == b"\x00\x01\x02"
    bd = BinData()
    bd.AppendBinary(memoryview(b"head:"))
    succeeds(scp, scp.DownloadBd(str(remote), bd))
    assert bytes(bd.GetBinary()) == b"head:\x00\x01\x02"
    fails(scp, scp.UploadString(str(remote), "x", "no-such-charset"))
    assert remote.read_bytes() == b"\x00\x01\x02"


def test_missing_remote_file_leaves_local_file(scp, tmp_path):
    local = tmp_path / "keep.txt"
    local.write_text("precious")
    fails(scp, scp.DownloadFile(str(tmp_path / "missing"), str(local)))
    assert local.read_text() == "precious"
    assert bytes(scp.DownloadBinary(str(tmp_path / "missing"))) == b"" and not scp.LastMethodSuccess


def test_fetched_read_only_mode_keeps_owner_write_only(scp, tmp_path):
    remote = tmp_path / "ro.txt"
    remote.write_text("r")
    os.chmod(remote, 0o444)
    back = tmp_path / "back.txt"
    succeeds(scp, scp.DownloadFile(str(remote), str(back)))
    assert not os.access(back, os.W_OK) or os.getuid() == 0
    assert not stat.S_IMODE(back.stat().st_mode) & 0o200


@pytest.mark.parametrize("name", ["a b.txt", "x;touch INJECTED.txt", "$(touch INJECTED).txt", "q'uote.txt", "-dash.txt", 'dq"x.txt'])
def test_names_full_of_shell_characters(scp, tmp_path, name):
    folder = tmp_path / "names"
    folder.mkdir()
    remote = folder / name
    succeeds(scp, scp.UploadBinary(str(remote), memoryview(b"payload")))
    assert remote.read_bytes() == b"payload"
    assert bytes(succeeds(scp, scp.DownloadBinary(str(remote)))) == b"payload"
    assert not (folder / "INJECTED.txt").exists() and not (folder / "INJECTED").exists()
    assert not list(tmp_path.glob("**/INJECTED*")) and not os.path.exists(os.path.expanduser("~/INJECTED.txt"))


def test_line_feed_in_a_name_is_refused(scp, tmp_path):
    fails(scp, scp.UploadBinary(str(tmp_path / "a\nC0644 1 b"), memoryview(b"x")), "line feed")
    assert list(tmp_path.iterdir()) == []


def make_tree(root):
    (root / "sub" / "deeper").mkdir(parents=True)
    (root / "top.txt").write_text("top")
    (root / "sub" / "b.txt").write_text("bee")
    (root / "sub" / "deeper" / "c.log").write_text("sea")
    (root / "skip.tmp").write_text("no")


def tree_of(root):
    return sorted(str(p.relative_to(root)) for p in root.rglob("*") if p.is_file())


def test_tree_download(scp, tmp_path):
    remote = tmp_path / "remote"
    make_tree(remote)
    local = tmp_path / "local"
    scp.SyncMustNotMatch = "*.tmp"
    succeeds(scp, scp.SyncTreeDownload(str(remote), str(local), 0, True))
    assert tree_of(local) == ["sub/b.txt", "sub/deeper/c.log", "top.txt"]
    assert sorted(scp.SyncedFiles.split("\r\n")) == ["sub/b.txt", "sub/deeper/c.log", "top.txt"]
    # Mode 1 takes only what is missing.
    (local / "top.txt").write_text("changed here")
    (local / "sub" / "b.txt").unlink()
    succeeds(scp, scp.SyncTreeDownload(str(remote), str(local), 1, True))
    assert scp.SyncedFiles == "sub/b.txt"
    assert (local / "top.txt").read_text() == "changed here"


def test_tree_download_of_a_missing_root_fails(scp, tmp_path):
    fails(scp, scp.SyncTreeDownload(str(tmp_path / "absent"), str(tmp_path / "local"), 0, True))


def test_tree_upload(scp, tmp_path):
    local = tmp_path / "local"
    make_tree(local)
    remote = tmp_path / "remote"
    remote.mkdir()
    succeeds(scp, scp.SyncTreeUpload(str(local), str(remote), 0, True))
    assert tree_of(remote) == tree_of(local)
    assert (remote / "sub" / "deeper" / "c.log").read_text() == "sea"
    # Mode 1 sends nothing that is there already.
    (local / "new.txt").write_text("new")
    succeeds(scp, scp.SyncTreeUpload(str(local), str(remote), 1, True))
    assert scp.SyncedFiles == "new.txt"
    # Without recursion only the top level goes.
    other = tmp_path / "other"
    other.mkdir()
    succeeds(scp, scp.SyncTreeUpload(str(local), str(other), 0, False))
    assert tree_of(other) == ["new.txt", "skip.tmp", "top.txt"]


def test_tree_upload_to_a_missing_root_fails(scp, tmp_path):
    local = tmp_path / "local"
    make_tree(local)
    fails(scp, scp.SyncTreeUpload(str(local), str(tmp_path / "absent"), 0, True))
    assert not (tmp_path / "absent").exists()


def test_without_ssh(tmp_path):
    scp = Scp()
    fails(scp, scp.DownloadFile("/x", str(tmp_path / "x")), "Must call UseSsh first.")


def test_unix_perm_override(scp, tmp_path):
    scp.UnixPermOverride = " 0751 "
    assert scp.UnixPermOverride == "0751"
    remote = tmp_path / "p"
    succeeds(scp, scp.UploadBinary(str(remote), memoryview(b"p")))
    assert stat.S_IMODE(remote.stat().st_mode) == 0o751
    scp.UnixPermOverride = "75x"
    assert scp.UnixPermOverride == ""


def test_send_env(scp, tmp_path):
    remote = tmp_path / "e"
    # The server accepts no environment variables, so a refused "env" request stops the transfer before it runs.
    scp.SendEnv = '{"LANG": "C"}'
    fails(scp, scp.UploadBinary(str(remote), memoryview(b"e")))
    assert not remote.exists()
    for harmless in ('{" ": "blank names are passed over"}', "not JSON at all", ""):
        scp.SendEnv = harmless
        succeeds(scp, scp.UploadBinary(str(remote), memoryview(b"e")))


SCP_DOWNLOAD_MODES = {
    0: ["missing.txt", "newer.txt", "older.txt", "same.txt", "sized.txt", "sub/deep.txt"],
    1: ["missing.txt", "sub/deep.txt"],
    2: ["missing.txt", "newer.txt", "sub/deep.txt"],
    3: ["newer.txt"],
    4: ["newer.txt"],
    5: ["missing.txt", "sized.txt", "sub/deep.txt"],
    6: ["missing.txt", "newer.txt", "sized.txt", "sub/deep.txt"],
}

SCP_UPLOAD_MODES = {
    0: ["missing.txt", "newer.txt", "older.txt", "same.txt", "sized.txt", "sub/deep.txt"],
    1: ["missing.txt", "sub/deep.txt"],
    2: ["missing.txt", "newer.txt", "sub/deep.txt"],
    3: ["newer.txt"],
    4: ["missing.txt", "sized.txt", "sub/deep.txt"],
    5: ["missing.txt", "newer.txt", "sized.txt", "sub/deep.txt"],
}


def listed(scp):
    return sorted(line for line in scp.SyncedFiles.split("\r\n") if line)


@pytest.mark.parametrize("mode", sorted(SCP_DOWNLOAD_MODES))
def test_tree_download_modes(scp, tmp_path, mode):
    from test_sftp_sync import build

    remote, local = tmp_path / "remote", tmp_path / "local"
    build(remote, local)
    succeeds(scp, scp.SyncTreeDownload(str(remote), str(local), mode, True))
    assert listed(scp) == SCP_DOWNLOAD_MODES[mode]
    for name in SCP_DOWNLOAD_MODES[mode]:
        assert (local / name).read_bytes() == (remote / name).read_bytes()


@pytest.mark.parametrize("mode", sorted(SCP_UPLOAD_MODES))
def test_tree_upload_modes(scp, tmp_path, mode):
    from test_sftp_sync import build

    local, remote = tmp_path / "local", tmp_path / "remote"
    build(local, remote)
    succeeds(scp, scp.SyncTreeUpload(str(local), str(remote), mode, True))
    assert listed(scp) == SCP_UPLOAD_MODES[mode]
    for name in SCP_UPLOAD_MODES[mode]:
        assert (remote / name).read_bytes() == (local / name).read_bytes()
