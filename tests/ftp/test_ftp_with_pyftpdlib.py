"""Ftp2 against pyftpdlib: MLSD listings, MFMT and MDTM times, ASCII transfers and resume, with a password."""
import time

import pytest

import vantrel2
from peers.pyftpd import PASSWORD, USER, pyftpd
from support import configured, fails, noise, succeeds

DATA = noise(500_000, seed=3)


@pytest.fixture(scope="module")
def root(tmp_path_factory):
    root = tmp_path_factory.mktemp("pyftpd")
    (root / "data.bin").write_bytes(DATA)
    (root / "lines.txt").write_bytes(b"one\ntwo\nthree\n")
    (root / "a&b <c>.txt").write_bytes(b"odd name")
    (root / "sub").mkdir()
    (root / "sub" / "inner.txt").write_bytes(b"inner")
    with pyftpd(root) as port:
        yield root, port


def client(root, **settings):
    _, port = root
    ftp = configured(vantrel2.Ftp2(), Hostname="127.0.0.1", Port=port, Username=USER, Password=PASSWORD,
                     KeepSessionLog=True, IdleTimeoutMs=10000, **settings)
    succeeds(ftp, ftp.Connect())
    return ftp


def test_a_wrong_password_fails_the_connect(root):
    _, port = root
    ftp = configured(vantrel2.Ftp2(), Hostname="127.0.0.1", Port=port, Username=USER, Password="wrong")
    fails(ftp, ftp.Connect())
    assert ftp.ConnectFailReason == 301 and not ftp.IsConnected


def test_mlsd_entries(root):
    ftp = client(root)
    count = ftp.GetDirCount()
    entries = {ftp.GetFilename(i): (ftp.GetIsDirectory(i), ftp.GetSize64(i), ftp.GetPermType(i)) for i in range(count)}
    assert entries["data.bin"] == (False, len(DATA), "mlsd")
    assert entries["sub"][0] and "MLSD" in ftp.SessionLog
    xml = succeeds(ftp, ftp.GetXmlDirListing("*"))
    assert "<name>a&amp;b &lt;c&gt;.txt</name>" in xml and "sub</dir>" in xml
    # A single name is listed with LIST, which MLSD cannot do.
    ftp.ClearDirCache()
    assert "lines.txt" in succeeds(ftp, ftp.GetTextDirListing("lines.txt"))


def test_times_by_mfmt_and_mdtm(root):
    ftp = client(root)
    succeeds(ftp, ftp.SetRemoteFileDateTimeStr("Tue, 01 Jan 2019 12:34:56 GMT", "lines.txt"))
    assert "MFMT 20190101123456 lines.txt" in ftp.SessionLog
    assert succeeds(ftp, ftp.GetLastModifiedTimeByNameStr("lines.txt")) == "Tue, 01 Jan 2019 12:34:56 GMT"
    dt = succeeds(ftp, ftp.GetLastModDtByName("lines.txt"))
    assert dt.GetAsUnixTime(False) == 1546346096


def test_ascii_transfers(root):
    ftp = client(root)
    succeeds(ftp, ftp.SetTypeAscii())
    ftp.CrlfMode = 2
    assert succeeds(ftp, ftp.GetRemoteFileTextData("lines.txt")) == "one\ntwo\nthree\n"
    ftp.CrlfMode = 1
    assert succeeds(ftp, ftp.GetRemoteFileTextC("lines.txt", "utf-8")) == "one\r\ntwo\r\nthree\r\n"
    succeeds(ftp, ftp.SetTypeBinary())
    assert bytes(succeeds(ftp, ftp.GetRemoteFileBinaryData("lines.txt"))) == b"one\ntwo\nthree\n"


def test_resume_and_sizes(root, tmp_path):
    folder, _ = root
    ftp = client(root)
    local = tmp_path / "data.bin"
    local.write_bytes(DATA[:123_456])
    ftp.RestartNext = True
    succeeds(ftp, ftp.GetFile("data.bin", str(local)))
    assert local.read_bytes() == DATA
    (folder / "upload.bin").write_bytes(DATA[:1000])
    ftp.RestartNext = True
    succeeds(ftp, ftp.PutFile(str(local), "upload.bin"))
    assert (folder / "upload.bin").read_bytes() == DATA
    assert ftp.GetSizeByName("upload.bin") == len(DATA)
    assert ftp.GetSizeStrByName("upload.bin") == str(len(DATA))


def test_many_files(root, tmp_path):
    folder, _ = root
    ftp = client(root)
    target = tmp_path / "many"
    target.mkdir()
    # pyftpdlib matches no wildcard, and takes "*.txt" for a missing file: nothing to download.
    assert ftp.MGetFiles("*.txt", str(target)) == 0
    files = sorted(path.name.replace("<", "_").replace(">", "_") for path in folder.iterdir() if path.is_file())
    assert ftp.MGetFiles("*", str(target)) == len(files)
    assert sorted(path.name for path in target.iterdir()) == files and "a&b _c_.txt" in files
    succeeds(ftp, ftp.CreateRemoteDir("put"))
    succeeds(ftp, ftp.ChangeRemoteDir("put"))
    assert ftp.MPutFiles(str(target / "*.txt")) == 2
    assert (folder / "put" / "lines.txt").read_bytes() == b"one\ntwo\nthree\n"


def test_sync_modes_and_plans(root, tmp_path):
    folder, _ = root
    ftp = client(root)
    local = tmp_path / "tree"
    (local / "s").mkdir(parents=True)
    (local / "x,y.txt").write_bytes(b"xy")
    (local / "s" / "t.txt").write_bytes(b"t")
    succeeds(ftp, ftp.CreateRemoteDir("synced"))
    succeeds(ftp, ftp.ChangeRemoteDir("synced"))
    plan = succeeds(ftp, ftp.CreatePlan(str(local)))
    lines = plan.split("\r\n")
    assert lines[0] == "c,/synced" and lines[1] == f"p,{local}/x\\,y.txt,x\\,y.txt" and "d,/synced/s" in lines
    done = tmp_path / "done.txt"
    succeeds(ftp, ftp.PutPlan(plan, str(done)))
    assert (folder / "synced" / "x,y.txt").read_bytes() == b"xy"
    assert (folder / "synced" / "s" / "t.txt").read_bytes() == b"t"
    succeeds(ftp, ftp.ChangeRemoteDir("/synced"))
    succeeds(ftp, ftp.SyncRemoteTree(str(local), 1))
    assert ftp.SyncedFiles == ""
    (local / "new.txt").write_bytes(b"new")
    succeeds(ftp, ftp.SyncRemoteTree2(str(local), 2, True, True))
    assert ftp.SyncPreview.strip() == str(local / "new.txt")
    assert not (folder / "synced" / "new.txt").exists()
    succeeds(ftp, ftp.SyncRemoteTree(str(local), 4))
    assert ftp.SyncedFiles == "new.txt"

    copy = tmp_path / "copy"
    succeeds(ftp, ftp.SyncLocalTree(str(copy), 2))
    assert (copy / "s" / "t.txt").read_bytes() == b"t"
    ftp.VerboseLogging = True
    succeeds(ftp, ftp.SyncLocalTree(str(copy), 2))
    assert ftp.SyncedFiles == "" and "Skipping because file on server is not newer." in ftp.LastErrorText
    ftp.VerboseLogging = False
    (copy / "s" / "t.txt").unlink()
    succeeds(ftp, ftp.SyncDeleteRemote(str(copy)))
    assert not (folder / "synced" / "s" / "t.txt").exists() and ftp.SyncedFiles == "s/t.txt"


def test_every_kind_of_data(root, tmp_path):
    folder, _ = root
    ftp = client(root)
    builder = vantrel2.StringBuilder()
    builder.Append("Grüße")
    succeeds(ftp, ftp.PutFileSb(builder, "iso-8859-1", 0, "sb.txt"))
    assert (folder / "sb.txt").read_bytes() == "Grüße".encode("latin-1")
    succeeds(ftp, ftp.PutFileSb(builder, "utf-8", 2, "bom.txt"))
    assert (folder / "bom.txt").read_bytes() == b"\xef\xbb\xbf" + "Grüße".encode()
    succeeds(ftp, ftp.AppendFileFromTextData("sb.txt", "!", "utf-8"))
    succeeds(ftp, ftp.AppendFileFromBinaryData("sb.txt", memoryview(b"?")))
    local = tmp_path / "tail.txt"
    local.write_bytes(b"end")
    succeeds(ftp, ftp.AppendFile(str(local), "sb.txt"))
    assert (folder / "sb.txt").read_bytes() == "Grüße".encode("latin-1") + b"!?end"

    data = vantrel2.BinData()
    data.LoadBinary(memoryview(b"old:"))
    succeeds(ftp, ftp.GetFileBd("lines.txt", data))
    assert bytes(data.GetBinary()) == b"old:one\ntwo\nthree\n"
    succeeds(ftp, ftp.PutFileBd(data, "bd.bin"))
    assert (folder / "bd.bin").read_bytes() == b"old:one\ntwo\nthree\n"
    text = vantrel2.StringBuilder()
    succeeds(ftp, ftp.GetFileSb("sb.txt", "iso-8859-1", text))
    assert text.GetAsString() == "Grüße!?end"
    assert succeeds(ftp, ftp.GetRemoteFileTextC("bom.txt", "utf-8")) == "\ufeffGrüße"

    stream = vantrel2.Stream()
    succeeds(ftp, ftp.GetFileToStream("lines.txt", stream))
    assert bytes(stream.ReadBytes()) == b"one\ntwo\nthree\n"
    fails(ftp, ftp.PutFileBd(data, "   "), "empty string")
    fails(ftp, ftp.LargeFileUpload(str(local), "x", 0), "Chunk size cannot be <= 0.")


def test_entry_times_and_setting_them(root):
    folder, _ = root
    (folder / "timed.txt").write_bytes(b"t")
    ftp = client(root)
    when = vantrel2.VnDateTime()
    succeeds(when, when.SetFromRfc822("Sat, 02 Mar 2019 10:11:12 GMT"))
    succeeds(ftp, ftp.SetRemoteFileDt(when, "timed.txt"))
    ftp.ClearDirCache()
    index = next(i for i in range(ftp.GetDirCount()) if ftp.GetFilename(i) == "timed.txt")
    assert ftp.GetLastModifiedTimeStr(index) == "Sat, 02 Mar 2019 10:11:12 GMT"
    assert ftp.GetCreateTimeStr(index) == ftp.GetLastModifiedTimeStr(index)
    assert succeeds(ftp, ftp.GetLastModDt(index)).GetAsUnixTime(False) == 1551521472
    assert succeeds(ftp, ftp.GetCreateTimeByNameStr("timed.txt")) == "Sat, 02 Mar 2019 10:11:12 GMT"
    assert ftp.GetLastModDt(9999) is None and not ftp.LastMethodSuccess


@pytest.mark.parametrize("passive", [True, False])
def test_bandwidth_limits_hold_on_every_data_connection(root, tmp_path, passive):
    # 30 kB at 20 kB/s takes 1.5 s each way; unthrottled it takes milliseconds.
    folder, _ = root
    ftp = client(root, Passive=passive, BandwidthThrottleDown=20_000, BandwidthThrottleUp=20_000)
    local = tmp_path / "throttled.bin"
    local.write_bytes(DATA[:30_000])
    started = time.monotonic()
    succeeds(ftp, ftp.PutFile(str(local), "throttled.bin"))
    assert time.monotonic() - started > 1.0
    started = time.monotonic()
    succeeds(ftp, ftp.GetFile("throttled.bin", str(tmp_path / "back.bin")))
    assert time.monotonic() - started > 1.0
    assert (tmp_path / "back.bin").read_bytes() == DATA[:30_000] == (folder / "throttled.bin").read_bytes()
    succeeds(ftp, ftp.DeleteRemoteFile("throttled.bin"))


def test_a_tree_upload_takes_linked_files_but_never_follows_a_linked_folder(root, tmp_path):
    folder, _ = root
    ftp = client(root)
    local = tmp_path / "linked"
    (local / "real").mkdir(parents=True)
    (local / "real" / "f.txt").write_bytes(b"f")
    (local / "alias.txt").symlink_to(local / "real" / "f.txt")
    (local / "real" / "loop").symlink_to(local)
    succeeds(ftp, ftp.CreateRemoteDir("linked"))
    succeeds(ftp, ftp.ChangeRemoteDir("linked"))
    succeeds(ftp, ftp.SyncRemoteTree(str(local), 1))
    assert (folder / "linked" / "alias.txt").read_bytes() == (folder / "linked" / "real" / "f.txt").read_bytes() == b"f"
    assert not (folder / "linked" / "real" / "loop").exists()
