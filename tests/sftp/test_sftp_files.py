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


def test_handles_read_in_pieces_and_report_end(sftp, tmp_path):
    remote = tmp_path / "h.txt"
    remote.write_bytes(b"0123456789abcdefghijklmno")
    handle = succeeds(sftp, sftp.OpenFile(str(remote), "readOnly", "openExisting"))
    assert handle == handle.upper() and handle
    pieces = [bytes(sftp.ReadFileBytes(handle, 10)) for _ in range(3)]
    assert pieces == [b"0123456789", b"abcdefghij", b"klmno"]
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


def test_remove_retries_relative_to_home(sftp, tmp_path):
    home = os.path.expanduser("~")
    name = f"vantrel-sftp-{os.getpid()}.tmp"
    path = os.path.join(home, name)
    open(path, "w").close()
    try:
        # The server resolves a relative name against the home directory, so the first try already works.
        succeeds(sftp, sftp.RemoveFile(name))
        assert not os.path.exists(path)
    finally:
        if os.path.exists(path):
            os.remove(path)
