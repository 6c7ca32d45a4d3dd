import base64
import fcntl
import os
import re
import struct
import tempfile
from pathlib import Path

import pytest
import vantrel2
from support import configured, noise, run_python, succeeds

READ, WRITE = 0x80000000, 0x40000000


@pytest.fixture
def files(tmp_path, monkeypatch):
    """A FileAccess whose current directory is a scratch folder."""
    monkeypatch.chdir(tmp_path)
    return vantrel2.FileAccess()


def put(name, content=b""):
    Path(name).parent.mkdir(parents=True, exist_ok=True)
    Path(name).write_bytes(content)
    return name


def content(name):
    return Path(name).read_bytes()


def test_whole_files(files):
    os.mkdir("dir")
    succeeds(files, files.WriteEntireFile("dir\\a:b?", memoryview(noise(1000))))
    assert content("dir/a:b?") == files.ReadEntireFile("dir/a:b?") == noise(1000)
    assert files.ReadBinaryToEncoded("dir/a:b?", "base64") == base64.b64encode(noise(1000)).decode()
    assert (files.ReadBinaryToEncoded("dir/a:b?", "nonsense"), files.LastMethodSuccess) == ("", False)
    assert (len(files.ReadEntireFile("dir")), files.LastMethodSuccess) == (0, False)
    assert not files.WriteEntireFile("/dev/full", memoryview(b"x"))

    for charset, preamble, codec in [("utf-8", True, "utf-8-sig"), ("utf-16", True, "utf-16"), ("", False, "cp1252")]:
        succeeds(files, files.WriteEntireTextFile("text", "né €", charset, preamble))
        assert content("text") == "né €".encode(codec)
        assert files.ReadEntireTextFile("text", charset or "ansi") == "né €"


def test_path_parts(files):
    methods = files.GetDirectoryName, files.GetFileName, files.GetFileNameWithoutExtension, files.GetExtension
    for path, expected in [
        ("/x.y/a.tar.gz", ["/x.y/", "a.tar.gz", "a.tar", ".gz"]),
        ("x\\README", ["x/", "README", "README", "README"]),
        ("dir/", ["dir/", "", "", ""]),
        (put("a\\b.c"), ["", "a\\b.c", "a\\b", ".c"]),
    ]:
        assert [method(path) for method in methods] == expected
    assert re.fullmatch(r"d/a\.b_[A-Z0-9]{4}\.c x_[A-Z0-9]{4}\.tmp", f"{files.GetTempFilename('d', 'a.b.c')} {files.GetTempFilename('', '')}")


def test_sizes_types_and_times(files):
    with open("sparse", "wb") as file:
        file.truncate(2**32 + 3_000_000_000)
    sizes = files.FileSize("sparse"), files.FileSize64("sparse"), files.FileSizeStr("sparse")
    assert sizes == (3_000_000_000 - 2**32, 7_294_967_296, "7294967296")
    assert files.OpenForRead("sparse") and files.GetNumBlocks(10**9) == 8
    assert len(files.ReadBlock(7_294_967, 1000)) == 296

    os.mkfifo("pipe")
    assert files.SymlinkCreate("sparse", "link") and not files.SymlinkCreate("none", "other")
    assert os.readlink("link") == files.SymlinkTarget("link") == os.path.abspath("sparse")
    assert [files.FileType(path) for path in ("", "none", "sparse", ".", "link", "pipe")] == [0, 0, 1, 2, 3, 99]

    os.utime(put("file"), (1_000_000_000, 2_000_000_000))
    accessed, modified = files.GetFileTime("file", 1), files.GetLastModified("file")
    assert files.SetFileTimes("sparse", modified, modified, accessed) and files.SetLastModified(".", accessed)
    assert [(os.stat(name).st_atime, os.stat(name).st_mtime) for name in ("sparse", ".")] == [(2e9, 1e9), (1e9, 1e9)]
    assert files.GetFileTime("none", 0) is None


def test_copy_rename_and_compare(files):
    data = noise(600_000)
    os.chmod(put("a", data), 0o700)
    os.utime("a", (5, 5))
    os.link("a", "twin")
    assert not files.FileCopy("a", "twin", False)
    assert files.FileCopy("a", "b", True) and not files.FileCopy("a", "b", True)
    assert (content("b"), os.stat("b").st_mtime, os.stat("b").st_mode & 0o777) == (data, 5, 0o700)
    assert files.FileContentsEqual("a", "b") and not files.FileContentsEqual("a", put("c", data[:-1] + b"?"))

    assert not files.FileRename("a", "c")
    with tempfile.TemporaryDirectory(dir="/dev/shm") as other_file_system:
        assert not files.FileRename("b", put(f"{other_file_system}/taken"))
        assert files.FileRename("b", f"{other_file_system}/b")
        assert content(f"{other_file_system}/b") == data and not os.path.exists("b")


def test_directories(files):
    put("file")
    assert files.DirEnsureExists("a\\b//c/") and files.DirAutoCreate("d/e/file") and files.DirCreate("a")
    assert os.path.isdir("a/b/c") and os.listdir("d/e") == []
    assert not any([files.DirCreate("file"), files.DirCreate("x/y"), files.DirEnsureExists("file"), files.DirAutoCreate("file/x/y")])
    assert files.DirDelete("none") and files.FileDelete("none")
    assert not any([files.DirDelete("none/below"), files.DirDelete("a"), files.FileDelete("a")])
    assert files.SetCurrentDir("a") and files.CurrentDir == os.getcwd()


def test_tree_deletion_follows_no_link(files):
    put("kept/file")
    put("tree/sub/odd\\name")
    os.symlink("../../kept", "tree/sub/link")
    os.symlink("kept", "top")
    assert not files.TreeDelete("tr*") and not files.TreeDelete("kept/file")
    assert files.TreeDelete("tree") and files.TreeDelete("top/") and files.TreeDelete("none")
    assert os.listdir() == ["kept"] and os.listdir("kept") == ["file"]


def run_confined(folder, script):
    """Runs a script as a user who is not root and, when we are, for whom `folder` is the whole file system."""
    prelude = """if True:
        import os, sys, vantrel2
        files = vantrel2.FileAccess()
        os.chdir(sys.argv[1])
        confined = os.getuid() == 0
        if confined:
            os.chown(".", 65534, 65534), os.chroot("."), os.setgid(65534), os.setuid(65534)
    """
    run_python("-c", prelude + script, folder)


def test_as_an_ordinary_user(tmp_path):
    script = """
        for name in "one", "two":
            open(name, "w").write("old"), os.chmod(name, 0o444)
        assert files.OpenForRead("one") and os.stat("one").st_mode & 0o777 == 0o444
        assert files.OpenForWrite("one") and files.WriteEntireFile("two", memoryview(b"new"))
        assert [os.stat(name).st_mode & 0o777 for name in ("one", "two")] == [0o644, 0o644]

        os.mkdir("closed", 0)
        assert (files.FileExists("closed/x"), files.FileExists3("closed/x"), files.FileType("closed/x")) == (True, -1, -1)
        assert (files.OpenForRead("closed/x"), files.FileOpenErrorMsg) == (False, "Access denied.")
        os.rmdir("closed")

        assert files.SplitFile("two", "part", "x", 1, ".")
        os.chmod("part2.x", 0)
        assert not files.ReassembleFile(".", "part", "x", "joined")

        for blank in ("", " \\t") if confined else ():
            assert not files.TreeDelete(blank) and os.path.exists("two")
    """
    run_confined(tmp_path, script)


def test_reading_and_writing_the_open_file(files):
    assert not files.FileWrite(memoryview(b"x")) and "File not open" in files.LastErrorText
    data, builder = vantrel2.BinData(), vantrel2.StringBuilder()
    builder.Append("é")
    assert files.OpenForReadWrite(put("file", b"0123456789"))
    assert (files.FileRead(10), files.EndOfFile) == (b"0123456789", False)
    assert (files.FileRead(2**31 - 1), files.EndOfFile, files.LastMethodSuccess) == (b"", True, True)
    assert files.FileSeek(-3, 2) and files.FileReadBd(9, data) and files.FileSeek(2, 0) and files.FileSeek(-1, 1)
    assert files.FileWriteBd(data, 1, 0) and not files.FileWriteBd(data, 3, 0) and files.Truncate()
    assert files.OpenForAppend("file") and files.AppendBd(data) and files.AppendAnsi("€") and files.AppendUtf8BOM()
    assert files.AppendUnicodeBOM() and files.AppendText("a", "utf-16") and files.AppendSb(builder, "utf-8")
    assert content("file") == b"089789\x80\xef\xbb\xbf\xff\xfea\0\xc3\xa9"

    assert (files.GetNumBlocks(5), files.GetNumBlocks(0), files.ReadBlock(3, 5)) == (4, -1, b"\xa9")
    assert files.ReadBlockBd(0, 2, data) and data.NumBytes == 2 and not files.ReadBlockBd(4, 5, data)
    assert [files.GenBlockId(5, 4, "base64"), files.GenBlockId(12345, 4, "base64")] == ["MDAwNQ==", ""]


@pytest.mark.parametrize(
    "disposition, error_if_missing, error_if_present, left",
    [(1, 0, 3, b"old"), (2, 0, 0, b""), (3, 2, 0, b"old"), (4, 0, 0, b"old"), (5, 2, 0, b""), (6, 3, 3, b"old")],
)
def test_dispositions(files, disposition, error_if_missing, error_if_present, left):
    for name, error in [("missing", error_if_missing), (put("present", b"old"), error_if_present)]:
        assert (files.FileOpen(name, READ | WRITE, 3, disposition, 0x80), files.FileOpenError) == (error == 0, error)
    assert content("present") == left


def test_locks_hold_both_ways(files):
    locker = configured(vantrel2.FileAccess(), LockFileOnOpen=True)
    assert locker.OpenForRead(put("file", b"old"))
    assert (files.OpenForWrite("file"), files.FileOpenError, content("file")) == (False, 1, b"old")
    with open("file") as peer:
        with pytest.raises(BlockingIOError):
            fcntl.flock(peer, fcntl.LOCK_SH | fcntl.LOCK_NB)
        locker.FileClose()
        fcntl.flock(peer, fcntl.LOCK_SH | fcntl.LOCK_NB)
        assert files.OpenForRead("file") and not files.FileOpen("file", READ, 0, 3, 0)


def test_split_and_reassemble(files):
    data = noise(250)
    assert not files.SplitFile(put("whole", data), "part", ".dat", 0, ".")
    assert files.SplitFile("whole", " part", ".dat", 100, ".")
    assert [content(f"part{number}.dat") for number in (1, 2, 3)] == [data[:100], data[100:200], data[200:]]
    assert not files.ReassembleFile(".", "part", "dat", "part2.dat") and not files.ReassembleFile(".", "no", "", "out")
    assert files.ReassembleFile(".", "part", "dat", "out") and content("out") == data


@pytest.mark.parametrize("charset", ["utf-8", "utf-16le"])
def test_fragments(files, charset):
    # Records of every length, and one larger than a block, so that markers fall on the ends of blocks.
    records = [f"<rec{['>', ' a=1>', chr(10) + '>'][n % 3]}{'é' * (n % 7)}</rec>" for n in range(60_000)]
    records.insert(5, f"<rec>{'x' * 600_000}</rec>")
    assert files.OpenForRead(put("file", ("<record>".join(records) + "<rec>open").encode(charset)))
    builder = vantrel2.StringBuilder()
    results = [files.ReadNextFragment(False, "<rec>", "</rec>", charset, builder) for _ in range(len(records) + 2)]
    assert results == [1] * len(records) + [0, 0]
    assert files.ReadNextFragment(True, "<rec>", "</rec>", charset, builder) == 1
    assert builder.GetAsString() == "".join(records) + records[0]
    files.FileClose()
    assert files.ReadNextFragment(False, "<rec>", "</rec>", charset, builder) == -1


def test_replace_strings(files):
    put("file", "aébé".encode("utf-16"))
    assert [files.ReplaceStrings("file", "ascii", old, "--") for old in ("é", "é", "")] == [2, 0, -1]
    assert content("file") == "a--b--".encode("utf-16") and os.listdir() == ["file"]


def test_shortcuts(files):
    texts = b"".join(struct.pack("<H", len(text)) + text.encode("utf-16le") for text in ("..\\bin\\é.exe", "C:\\app\\work"))
    header = struct.pack("<I16xI52x", 76, 0x1B)
    shortcut = header + struct.pack("<HH3sH", 7, 5, b"abc", 0) + struct.pack("<I4x", 8) + texts + struct.pack("<I4xI", 8, 0)
    put("good.lnk", shortcut)
    assert [files.FileType("good.lnk"), files.FileType("good"), files.SymlinkTarget("good")] == [4, 4, "C:/app/bin/é.exe"]
    broken = [shortcut[:length] for length in range(len(shortcut))] + [header + noise(300, seed) for seed in range(50)]
    for bad in broken + [shortcut + bytes(100_000)]:
        assert (files.FileType(put("bad.lnk", bad)), files.SymlinkTarget("bad.lnk")) == (1, "")
