"""SFtp synchronisation against OpenSSH's sftp-server: every mode over one fixed pair of trees."""
import os

import pytest
from support import fails, link_trap, succeeds

OLD, NEW = 1_500_000_000, 1_600_000_000


def build(source, target):
    """source: missing.txt (absent on the target), newer.txt (newer at the source), older.txt (older at the
    source), sized.txt (same time, other size), same.txt (identical), sub/deep.txt (absent on the target)."""
    (source / "sub").mkdir(parents=True)
    target.mkdir(parents=True, exist_ok=True)
    files = {"missing.txt": (b"m", NEW, None), "newer.txt": (b"n", NEW, (b"n", OLD)),
             "older.txt": (b"o", OLD, (b"o", NEW)), "sized.txt": (b"sss", OLD, (b"s", OLD)),
             "same.txt": (b"x", OLD, (b"x", OLD)), "sub/deep.txt": (b"d", NEW, None)}
    for name, (data, when, there) in files.items():
        (source / name).write_bytes(data)
        os.utime(source / name, (when, when))
        if there:
            (target / name).parent.mkdir(parents=True, exist_ok=True)
            (target / name).write_bytes(there[0])
            os.utime(target / name, (there[1], there[1]))


def synced(sftp):
    return sorted(line for line in sftp.SyncedFiles.split("\r\n") if line)


DOWNLOAD_MODES = {
    0: ["missing.txt", "newer.txt", "older.txt", "same.txt", "sized.txt", "sub/deep.txt"],
    1: ["missing.txt", "sub/deep.txt"],
    2: ["missing.txt", "newer.txt", "sub/deep.txt"],
    3: ["newer.txt"],
    5: ["missing.txt", "sized.txt", "sub/deep.txt"],
    6: ["missing.txt", "newer.txt", "sized.txt", "sub/deep.txt"],
}


@pytest.mark.parametrize("mode", sorted(DOWNLOAD_MODES))
def test_download_modes(sftp, tmp_path, mode):
    remote, local = tmp_path / "remote", tmp_path / "local"
    build(remote, local)
    succeeds(sftp, sftp.SyncTreeDownload(str(remote), str(local), mode, True))
    assert synced(sftp) == DOWNLOAD_MODES[mode]
    for name in DOWNLOAD_MODES[mode]:
        assert (local / name).read_bytes() == (remote / name).read_bytes()


def test_download_mode_4_is_refused(sftp, tmp_path):
    fails(sftp, sftp.SyncTreeDownload(str(tmp_path), str(tmp_path / "x"), 4, True), "Not a valid mode")


def test_download_mode_99_deletes_remote_files_missing_here(sftp, tmp_path):
    remote, local = tmp_path / "remote", tmp_path / "local"
    build(remote, local)
    succeeds(sftp, sftp.SyncTreeDownload(str(remote), str(local), 99, True))
    assert synced(sftp) == ["missing.txt", "sub/deep.txt"]
    assert not (remote / "missing.txt").exists() and not (remote / "sub" / "deep.txt").exists()
    assert (remote / "same.txt").exists()


def test_download_mode_99_keeps_remote_files_whose_local_entry_cannot_be_read(sftp, tmp_path):
    remote, local = tmp_path / "remote", tmp_path / "local"
    build(remote, local)
    (local / "missing.txt").symlink_to("missing.txt")  # it is there, but leads nowhere
    succeeds(sftp, sftp.SyncTreeDownload(str(remote), str(local), 99, True))
    assert synced(sftp) == ["sub/deep.txt"]
    assert (remote / "missing.txt").exists()


UPLOAD_MODES = {
    0: ["missing.txt", "newer.txt", "older.txt", "same.txt", "sized.txt", "sub/deep.txt"],
    1: ["missing.txt", "sub/deep.txt"],
    2: ["missing.txt", "newer.txt", "sub/deep.txt"],
    3: ["newer.txt"],
    4: ["missing.txt", "sized.txt", "sub/deep.txt"],
    5: ["missing.txt", "newer.txt", "sized.txt", "sub/deep.txt"],
}


@pytest.mark.parametrize("mode", sorted(UPLOAD_MODES))
def test_upload_modes(sftp, tmp_path, mode):
    local, remote = tmp_path / "local", tmp_path / "remote"
    build(local, remote)
    succeeds(sftp, sftp.SyncTreeUpload(str(local), str(remote), mode, True))
    files = [line for line in synced(sftp) if line != "sub"]
    assert files == UPLOAD_MODES[mode]
    for name in UPLOAD_MODES[mode]:
        assert (remote / name).read_bytes() == (local / name).read_bytes()
        # The remote copy takes the local time, whatever PreserveDate says.
        assert int((remote / name).stat().st_mtime) == int((local / name).stat().st_mtime)


def test_filters_and_single_level(sftp, tmp_path):
    remote, local = tmp_path / "remote", tmp_path / "local"
    build(remote, local)
    sftp.SyncMustMatch = "*ER.txt;missing*"
    succeeds(sftp, sftp.SyncTreeDownload(str(remote), str(local), 0, False))
    assert synced(sftp) == ["missing.txt", "newer.txt", "older.txt"]


# Neither a folder on the way nor the file written may be a link that leads out of the target: the download fails
# and the outside stays as it was, over SFTP and SCP alike. A link at a name that the filters pass over is left alone.
@pytest.mark.parametrize("client", ["sftp", "scp"])
@pytest.mark.parametrize("kind, skipped", [("sub", ""), ("top.txt", ""), ("sub", "sub"), ("top.txt", "top.txt")])
def test_a_tree_download_never_follows_a_link_in_the_target(request, tmp_path, client, kind, skipped):
    ours = request.getfixturevalue(client)
    if kind == "sub":
        ours.SyncMustNotMatchDir = skipped
    else:
        ours.SyncMustNotMatch = skipped
    remote, local = tmp_path / "remote", tmp_path / "local"
    outside = link_trap(remote, local, kind)
    if skipped:
        succeeds(ours, ours.SyncTreeDownload(str(remote), str(local), 0, True))
        other = "top.txt" if kind == "sub" else "sub/deep.txt"
        assert (local / other).read_bytes() == (remote / other).read_bytes()
    else:
        fails(ours, ours.SyncTreeDownload(str(remote), str(local), 0, True), "symbolic link")
    assert sorted(os.listdir(outside)) == ["top.txt"] and (outside / "top.txt").read_bytes() == b"outside"
    assert (local / kind).is_symlink()
