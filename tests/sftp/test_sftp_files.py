"""SFtp against OpenSSH's sftp-server: whole files, handles, listings and path operations, each judged by the file
system the server works on."""
import os

import pytest
from support import fails, succeeds
from vantrel2 import BinData, StringBuilder

SIZES = [0, 1, 32767, 32768, 32769, 16371 * 12 + 5, 3 * 1024 * 1024 + 7]


@pytest.mark.parametrize("size", SIZES)
def test_upload_and_download_by_name(sftp, tmp_path, size):
    data = os.urandom(size)
    local = tmp_path / "local.bin"
    local.write_bytes(data)
    remote = tmp_path / "remote.bin"
    succeeds(sftp, sftp.UploadFileByName(str(remote), str(local)))
    assert remote.read_bytes() == data
    back = tmp_path / "back.bin"
    succeeds(sftp, sftp.DownloadFileByName(str(remote), str(back)))
    assert back.read_bytes() == data
    assert sftp.XferByteCount64 == size


def test_memory_transfers(sftp, tmp_path):
    remote = tmp_path / "text.txt"
    sb = StringBuilder()
    sb.Append("Grüße\n")
    succeeds(sftp, sftp.UploadSb(sb, str(remote), "iso-8859-1", False))
    assert remote.read_bytes() == "Grüße\n".encode("latin-1")
    back = StringBuilder()
    succeeds(sftp, sftp.DownloadSb(str(remote), "iso-8859-1", back))
    assert back.GetAsString() == "Grüße\n"
    bd = BinData()
    bd.AppendBinary(memoryview(b"\x00\x01\x02"))
    succeeds(sftp, sftp.UploadBd(bd, str(remote)))
    got = BinData()
    succeeds(sftp, sftp.DownloadBd(str(remote), got))
    assert bytes(got.GetBinary()) == b"\x00\x01\x02"


def test_missing_remote_file_keeps_local_file(sftp, tmp_path):
    local = tmp_path / "keep.txt"
    local.write_text("precious")
    fails(sftp, sftp.DownloadFileByName(str(tmp_path / "missing"), str(local)))
    assert local.read_text() == "precious"
    assert sftp.LastStatusCode == 2
    # The session goes on.
    assert sftp.FileExists(str(local), True) == 1


def test_handles_read_in_steps_and_report_end(sftp, tmp_path):
    remote = tmp_path / "h.txt"
    remote.write_bytes(b"0123456789abcdefghijklmno")
    handle = succeeds(sftp, sftp.OpenFile(str(remote), "readOnly", "openExisting"))
    assert handle == handle.upper() and handle
    steps = [bytes(sftp.ReadFileBytes(handle, 10)) for _ in range(3)]
    assert steps == [b"0123456789", b"abcdefghij", b"klmno"]
    assert sftp.LastReadNumBytes(handle) == 5
    assert bytes(succeeds(sftp, sftp.ReadFileBytes(handle, 10))) == b""
    assert sftp.Eof(handle)
    # The end of the file stops reads at the current position only.
    assert bytes(succeeds(sftp, sftp.ReadFileBytes64(handle, 3, 4))) == b"3456"
    assert bytes(succeeds(sftp, sftp.ReadFileBytes64s(handle, "20", 10))) == b"klmno"
    succeeds(sftp, sftp.CloseHandle(handle))
    assert sftp.Eof(handle) and "Handle is invalid." in sftp.LastErrorText
    assert sftp.LastReadFailed(handle)


def test_writes_through_a_handle(sftp, tmp_path):
    remote = tmp_path / "w.txt"
    remote.write_bytes(b"start:")
    handle = succeeds(sftp, sftp.OpenFile(str(remote), "readWrite", "openExisting"))
    # A fresh handle writes at the end of the file.
    succeeds(sftp, sftp.WriteFileBytes(handle, memoryview(b"one,")))
    succeeds(sftp, sftp.WriteFileText(handle, "utf-8", "two"))
    succeeds(sftp, sftp.WriteFileBytes64(handle, 0, memoryview(b"S")))
    succeeds(sftp, sftp.CloseHandle(handle))
    assert remote.read_bytes() == b"Start:one,two"


def test_reads_of_a_count_keep_it_and_decimal_offsets_take_blanks_and_signs(sftp, tmp_path):
    remote = tmp_path / "r.txt"
    remote.write_bytes(b"0123456789abcdefghij")
    # A server whose sizes are not trusted reads whole files to the end, but a read of a count stays within it.
    sftp.UncommonOptions = "TreadLightly"
    handle = succeeds(sftp, sftp.OpenFile(str(remote), "readOnly", "openExisting"))
    assert bytes(succeeds(sftp, sftp.ReadFileBytes(handle, 4))) == b"0123"
    assert bytes(succeeds(sftp, sftp.ReadFileBytes64s(handle, " +12", 3))) == b"cde"
    # A negative offset is the handle's own position, which every read moves on by what it gave.
    assert bytes(succeeds(sftp, sftp.ReadFileBytes64s(handle, "-1", 2))) == b"78"
    assert succeeds(sftp, sftp.ReadFileText64s(handle, "", 3, "utf-8")) == "012"
    succeeds(sftp, sftp.CloseHandle(handle))


@pytest.mark.parametrize("options, chunk", [("SftpUploadProfile4", 12288),
                                            ("SftpUploadProfile4,TreadLightly", 8192)])
def test_upload_profiles_through_a_handle(sftp, tmp_path, options, chunk):
    data = os.urandom(100_000)
    local = tmp_path / "up.bin"
    local.write_bytes(data)
    fails(sftp, sftp.OpenFile(str(tmp_path / "missing"), "readOnly", "openExisting"))
    assert sftp.LastStatusCode == 2
    sftp.UncommonOptions = options
    handle = succeeds(sftp, sftp.OpenFile(str(tmp_path / "up.out"), "writeOnly", "createTruncate"))
    succeeds(sftp, sftp.UploadFile(handle, str(local)))
    assert sftp.LastStatusCode == 0
    succeeds(sftp, sftp.CloseHandle(handle))
    assert (tmp_path / "up.out").read_bytes() == data
    assert sftp.UploadChunkSize == chunk


def test_wrong_order_of_access_and_disposition(sftp, tmp_path):
    remote = tmp_path / "new.txt"
    handle = succeeds(sftp, sftp.OpenFile(str(remote), "createTruncate", "writeOnly"))
    assert "wrong order" in sftp.LastErrorText
    succeeds(sftp, sftp.WriteFileBytes32(handle, 0, memoryview(b"x")))
    succeeds(sftp, sftp.CloseHandle(handle))
    assert remote.read_bytes() == b"x"


def test_empty_and_unknown_handles(sftp):
    fails(sftp, sftp.ReadFileBytes("", 10), "The handle you passed in is empty!")
    fails(sftp, sftp.ReadFileBytes64("", 0, 10), "Invalid handle.")
    fails(sftp, sftp.CloseHandle(""), "handle is empty.")
    fails(sftp, sftp.CloseHandle("zz"), "handle is empty..")


def test_listing(sftp, tmp_path):
    (tmp_path / "b.txt").write_bytes(b"bb")
    (tmp_path / "a.csv").write_bytes(b"a")
    (tmp_path / "c.log").write_bytes(b"ccc")
    (tmp_path / "sub").mkdir()
    handle = succeeds(sftp, sftp.OpenDir(str(tmp_path) + "//"))
    listing = succeeds(sftp, sftp.ReadDir(handle))
    succeeds(sftp, sftp.CloseHandle(handle))
    assert listing.OriginalPath == str(tmp_path)
    names = sorted(listing.GetFilename(i) for i in range(listing.NumFilesAndDirs))
    assert names == ["a.csv", "b.txt", "c.log", "sub"]
    files = [listing.GetFileObject(i) for i in range(listing.NumFilesAndDirs)]
    listing.Sort("size", False)
    sizes = [listing.GetFileObject(i).Size64 for i in range(listing.NumFilesAndDirs)]
    assert sizes == sorted((f.Size64 for f in files), reverse=True)
    listing.Sort("filenameNoCase", True)
    assert [listing.GetFilename(i) for i in range(4)] == ["a.csv", "b.txt", "c.log", "sub"]
    assert listing.GetFileObject(99) is None and not listing.LastMethodSuccess
    by_name = {listing.GetFileObject(i).Filename: listing.GetFileObject(i) for i in range(listing.NumFilesAndDirs)}
    assert by_name["sub"].IsDirectory and by_name["sub"].FileType == "directory"
    assert by_name["c.log"].IsRegular and by_name["c.log"].Size64 == 3
    assert by_name["c.log"].Permissions & 0o777 == (tmp_path / "c.log").stat().st_mode & 0o777

    sftp.ReadDirMustMatch = "*.TXT; *.csv"
    handle = succeeds(sftp, sftp.OpenDir(str(tmp_path)))
    listing = succeeds(sftp, sftp.ReadDir(handle))
    sftp.CloseHandle(handle)
    assert sorted(listing.GetFilename(i) for i in range(listing.NumFilesAndDirs)) == ["a.csv", "b.txt"]


def test_path_operations(sftp, tmp_path):
    base = str(tmp_path)
    succeeds(sftp, sftp.CreateDir(base + "/d"))
    assert (tmp_path / "d").is_dir()
    fails(sftp, sftp.CreateDir(base + "/d"))
    (tmp_path / "d" / "f").write_text("f")
    succeeds(sftp, sftp.RenameFileOrDir(base + "/d/f", base + "/d/g"))
    assert (tmp_path / "d" / "g").exists()
    succeeds(sftp, sftp.SymLink(base + "/d/g", base + "/link"))
    assert os.readlink(tmp_path / "link") == base + "/d/g"
    assert succeeds(sftp, sftp.ReadLink(base + "/link")) == base + "/d/g"
    assert sftp.FileExists(base + "/link", False) == 3
    assert sftp.FileExists(base + "/link", True) == 1
    assert sftp.FileExists(base + "/nothing", True) == 0
    succeeds(sftp, sftp.HardLink(base + "/d/g", base + "/hard"))
    assert os.stat(tmp_path / "hard").st_ino == os.stat(tmp_path / "d" / "g").st_ino
    assert succeeds(sftp, sftp.RealPath(base + "/d/../d/g", "")) == base + "/d/g"
    succeeds(sftp, sftp.RemoveFile(base + "/d/g"))
    assert not (tmp_path / "d" / "g").exists()
    succeeds(sftp, sftp.RemoveDir(base + "/d"))
    assert not (tmp_path / "d").exists()
    handle = succeeds(sftp, sftp.OpenFile(base + "/hard", "readWrite", "openExisting"))
    succeeds(sftp, sftp.Fsync(handle))
    succeeds(sftp, sftp.CloseHandle(handle))


def test_attributes_of_version_3(sftp, tmp_path):
    remote = tmp_path / "a.txt"
    remote.write_text("abc")
    path = str(remote)
    assert sftp.GetFileSize64(path, True, False) == 3
    assert succeeds(sftp, sftp.GetFileOwner(path, True, False)) == str(os.getuid())
    succeeds(sftp, sftp.SetPermissions(path, False, 0o640))
    assert remote.stat().st_mode & 0o777 == 0o640
    assert "640" in sftp.LastErrorText
    # Version 3 sets the owner by number, as GetFileOwner gives it.
    succeeds(sftp, sftp.SetOwnerAndGroup(path, False, str(os.getuid()), str(os.getgid())))
    fails(sftp, sftp.SetOwnerAndGroup(path, False, "root", "wheel"), "decimal ids")
    succeeds(sftp, sftp.SetLastModifiedTimeStr(path, False, "Tue, 01 Jun 2021 17:00:00 +0000"))
    assert int(remote.stat().st_mtime) == 1622566800
    # In version 3 one time sets both.
    assert int(remote.stat().st_atime) == 1622566800
    sftp.UtcMode = True
    assert "17:00:00" in succeeds(sftp, sftp.GetFileLastModifiedStr(path, True, False))
    assert sftp.GetFileCreateDt(str(tmp_path / "missing"), True, False) is None
    local = tmp_path / "local"
    local.write_text("l")
    os.utime(local, (1_500_000_000, 1_500_000_100))
    succeeds(sftp, sftp.CopyFileAttr(str(local), path, False))
    assert int(remote.stat().st_mtime) == 1_500_000_100


def test_preserve_date_both_ways(sftp, tmp_path):
    local = tmp_path / "l.bin"
    local.write_bytes(b"data")
    os.utime(local, (1_400_000_000, 1_400_000_000))
    sftp.PreserveDate = True
    succeeds(sftp, sftp.UploadFileByName(str(tmp_path / "r.bin"), str(local)))
    assert int((tmp_path / "r.bin").stat().st_mtime) == 1_400_000_000
    succeeds(sftp, sftp.DownloadFileByName(str(tmp_path / "r.bin"), str(tmp_path / "back.bin")))
    assert int((tmp_path / "back.bin").stat().st_mtime) == 1_400_000_000


def test_resume_both_ways(sftp, tmp_path):
    data = os.urandom(300_000)
    remote = tmp_path / "r.bin"
    remote.write_bytes(data)
    local = tmp_path / "l.bin"
    local.write_bytes(data[:100_000])
    succeeds(sftp, sftp.ResumeDownloadFileByName(str(remote), str(local)))
    assert local.read_bytes() == data
    remote.write_bytes(data[:123_456])
    succeeds(sftp, sftp.ResumeUploadFileByName(str(remote), str(local)))
    assert remote.read_bytes() == data
    # Nothing here yet: the whole file comes; already complete: nothing moves.
    fresh = tmp_path / "fresh.bin"
    succeeds(sftp, sftp.ResumeDownloadFileByName(str(remote), str(fresh)))
    assert fresh.read_bytes() == data
    succeeds(sftp, sftp.ResumeDownloadFileByName(str(remote), str(fresh)))
    assert sftp.XferByteCount64 == 0 and fresh.read_bytes() == data


def test_a_full_disk_fails_the_upload(sftp, tmp_path):
    local = tmp_path / "l.bin"
    local.write_bytes(b"x" * 100)
    fails(sftp, sftp.UploadFileByName("/dev/full", str(local)))
    assert sftp.LastStatusCode != 0
    assert sftp.GetFileSize64(str(local), True, False) == 100


def test_offsets_above_4_gib(sftp, tmp_path):
    remote = tmp_path / "sparse.bin"
    with open(remote, "wb") as f:
        f.truncate((5 << 30))
    handle = succeeds(sftp, sftp.OpenFile(str(remote), "readWrite", "openExisting"))
    offset = (4 << 30) + 12345
    succeeds(sftp, sftp.WriteFileBytes64(handle, offset, memoryview(b"far away")))
    assert bytes(succeeds(sftp, sftp.ReadFileBytes64(handle, offset, 8))) == b"far away"
    assert bytes(succeeds(sftp, sftp.ReadFileBytes64s(handle, str(offset + 4), 4))) == b"away"
    succeeds(sftp, sftp.CloseHandle(handle))
    assert sftp.GetFileSize64(str(remote), True, False) == 5 << 30
    assert sftp.GetFileSize32(str(remote), True, False) == -1
    with open(remote, "rb") as f:
        f.seek(offset)
        assert f.read(8) == b"far away"


def test_through_another_ssh_connection_with_a_session_log(server, ssh, tmp_path):
    from sftp_login import user_key
    from vantrel2 import SFtp

    sftp = SFtp()
    sftp.KeepSessionLog = True
    succeeds(sftp, sftp.ConnectThroughSsh(ssh, "127.0.0.1", server.port))
    succeeds(sftp, sftp.AuthenticatePk(server.user, user_key(server)))
    succeeds(sftp, sftp.InitializeSftp())
    (tmp_path / "f").write_bytes(b"through")
    assert sftp.GetFileSize64(str(tmp_path / "f"), True, False) == 7
    log = sftp.SessionLog
    assert "SFTP> Sending SSH_FXP_STAT" in log and "SFTP< Received SSH_FXP_ATTRS" in log
    sftp.ClearSessionLog()
    assert sftp.SessionLog == ""
    fails(sftp, sftp.InitializeSftp(), "already called once")
    sftp.Disconnect()
    assert not sftp.IsConnected
