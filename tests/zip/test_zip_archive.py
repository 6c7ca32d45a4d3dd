"""Opening, writing, editing and appending to archives."""
import fcntl
import os
import struct
import time
import zipfile
import zlib

import pytest
import vantrel2
from support import configured, noise, run, run_python, succeeds
from zip_tools import FILES, contents, files_in, names, new_zip, opened, peer_contents, peer_view, peer_zip, raw_zip, to_bytes

SMALL = {"a.txt": b"alpha", "b.bin": b"beta"}
ZIP64_END = b"PK\6\6"


@pytest.fixture
def path(tmp_path):
    (tmp_path / "old.zip").write_bytes(peer_zip(SMALL, comment=b"note"))
    return tmp_path / "old.zip"


@pytest.mark.parametrize("data, message", [
    (bytes(15), "Zip to small to be an actual .zip archive."),
    (bytes(16), "Failed to find end-of-central-directory-record."),
    (peer_zip(SMALL, comment=b"note")[:-1], "Failed to read the zip file comment."),
    (b"junk" + peer_zip(SMALL), "Did not find central file header signature."),
])
def test_open_failures(data, message):
    archive = new_zip(SMALL)
    assert not archive.OpenFromMemory(memoryview(b"")) and archive.NumEntries == 2
    assert not archive.OpenFromMemory(memoryview(data)) and message in archive.LastErrorText
    assert archive.NumEntries == 0


def test_entries_whose_data_overlap_are_left_out():
    """Two names for one stored data make a tiny archive unpack to any size: that is a malformed archive."""
    content = bytes(100_000)
    single = raw_zip(zlib.compress(content)[2:-4], content, name=b"a", method=8)
    end = single.index(b"PK\5\6")
    local_size = single.index(b"PK\1\2")
    central = single[local_size:end]
    doubled = single[:end] + central[:-1] + b"b" + b"PK\5\6" + struct.pack(
        "<4H2LH", 0, 0, 2, 2, 2 * len(central), local_size, 0)

    archive = opened(doubled)
    assert "The data of this entry overlaps that of another" in archive.LastErrorText
    assert archive.HasZipFormatErrors and names(archive) == ["a"]
    assert succeeds(archive, archive.OpenFromMemory(memoryview(single))) and not archive.HasZipFormatErrors


def test_headers_of_new_entries():
    archive = new_zip({"a.TXT": b"x" * 99, "photo.JPG": b"x" * 99, "empty": b"", "back\\slash": b"x"})
    archive.AppendNewDir("bare")
    archive.AppendNewDir("slashed/").Comment = "a folder"
    infos = peer_view(to_bytes(archive)).infolist()
    assert [(i.filename, i.compress_type, i.extract_version, i.internal_attr, i.external_attr, i.comment) for i in infos] == [
        ("a.TXT", 8, 20, 1, 128, b""), ("photo.JPG", 0, 20, 0, 128, b""), ("empty", 0, 20, 0, 128, b""),
        ("back/slash", 8, 20, 0, 128, b""), ("bare/", 0, 10, 0, 16, b""), ("slashed/", 0, 10, 0, 16, b"a folder")]
    archive.DiscardPaths = True
    assert len(peer_view(to_bytes(archive)).infolist()) == 4
    assert to_bytes(vantrel2.Zip()) == b"PK\5\6" + bytes(18)


def test_levels_and_stored_extensions():
    def stored_size(level):
        archive = new_zip({"a": FILES["a.txt"]})
        archive.SetCompressionLevel(level)
        return peer_view(to_bytes(archive)).getinfo("a").compress_size

    assert stored_size(-3) == len(FILES["a.txt"]) > stored_size(1) > stored_size(12) == stored_size(9)
    archive = new_zip({"a.pdf": bytes(99), "b.zip": bytes(99)})
    archive.RemoveNoCompressExtension("*")
    archive.AddNoCompressExtension(" .PDF ")
    assert archive.IsNoCompressExtension(".pdf") and not archive.IsNoCompressExtension("zip")
    assert [info.compress_type for info in peer_view(to_bytes(archive)).infolist()] == [0, 8]


@pytest.mark.parametrize("stored, code_page, name", [
    (b"gr\x81n", 437, "grün"), (b"caf\x82", 437, "café"), ("café".encode(), 437, "café"), (b"\xc4rger", 437, "Ärger"),
    (b"\xa0\xa2\xc4", 850, "áó─"), ("café".encode(), 1252, "cafÃ©"), ("файл".encode("cp866"), 866, "файл"),
    (b"a\\b?.txt", 437, "a/b.txt"),
])
def test_reading_names(stored, code_page, name):
    entry = opened(raw_zip(b"", b"", name=stored), OemCodePage=code_page).FirstEntry()
    assert (entry.FileName, entry.FileNameHex) == (name, stored.hex().upper())


@pytest.mark.parametrize("code_page", [437, 65001])
def test_writing_names(tmp_path, code_page):
    files = {"grün.txt": b"1", "файл.txt": b"2"}
    archive = new_zip(files, OemCodePage=code_page, FileName=str(tmp_path / "n.zip"))
    archive.AppendNewDir("папка")
    succeeds(archive, archive.WriteZip())
    run("7z", "x", f"-o{tmp_path}/out", archive.FileName, env={**os.environ, "LC_ALL": "C.UTF-8"})
    assert files_in(tmp_path / "out") == files and (tmp_path / "out/папка").is_dir()
    assert names(archive) == [*files, "папка/"]
    first = peer_view(tmp_path / "n.zip").infolist()[0]
    assert (first.filename, first.flag_bits) == ("grün.txt", 0x800 if code_page == 65001 else 0)


def test_empty_file_whose_name_the_code_page_lacks_is_no_directory():
    assert contents(opened(to_bytes(new_zip({"docs/файл": b""})))) == {"docs/файл": b""}


def test_comments(path):
    archive = opened(path, TempDir=str(path.parent))
    assert archive.Comment == "note"
    archive.Comment, archive.FirstEntry().Comment = "café", "a longer comment"
    for _ in range(2):
        succeeds(archive, archive.WriteZip())
        assert (peer_view(path).comment, archive.Comment) == (b"caf\xe9", "café")
    assert peer_view(path).getinfo("a.txt").comment == b"a longer comment" and peer_contents(path) == SMALL
    archive.Comment = "aпb"
    assert peer_view(to_bytes(archive)).comment == b"ab" and "non-ANSI characters" in archive.LastErrorText


def test_unchanged_archive_is_copied_byte_for_byte(path):
    target = vantrel2.BinData()
    target.AppendBinary(memoryview(b"0123456789"))
    assert configured(opened(path), Encryption=4, EncryptPassword="unused").WriteBd(target)
    assert bytes(target.GetBinary()) == b"0123456789" + path.read_bytes()


def test_forced_zip64(tmp_path):
    data = to_bytes(new_zip(UncommonOptions="forcezip64"))
    assert ZIP64_END in data[-98:] and struct.unpack("<2H", data[-14:-10]) == (len(FILES), len(FILES))
    assert struct.unpack("<2HQ", data[35:47]) == (1, 16, len(FILES["a.txt"])) and peer_contents(data) == FILES
    (tmp_path / "64.zip").write_bytes(data)
    run("7z", "t", tmp_path / "64.zip")
    assert to_bytes(opened(data)) == data


def test_more_than_65535_entries(tmp_path):
    path = tmp_path / "many.zip"
    archive = new_zip({}, FileName=str(path))
    for number in range(65535):
        archive.AppendNew(str(number))
    succeeds(archive, archive.WriteZip())
    assert ZIP64_END not in path.read_bytes()[-98:]
    archive.AppendString("last", "!")
    rewritten = to_bytes(archive)
    for extra in ("last", "more"):  # becomes zip64, then stays it
        assert new_zip({extra: b"!"}).QuickAppend(str(path))
    run("unzip", "-tq", path)
    for source, count in ((rewritten, 65536), (path, 65537)):
        reread = opened(source)
        assert reread.NumEntries == len(peer_view(source).infolist()) == count
        assert bytes(reread.GetEntryByName("last").Inflate()) == b"!"


def test_reads_sizes_from_the_zip64_field():
    extra = struct.pack("<2HQ", 1, 8, 5 << 30) + struct.pack("<2H", 0x9901, 99)  # the second runs past the area
    archive = opened(raw_zip(b"x", b"x", size=0xFFFFFFFF, extra=extra))
    for entry in (archive.FirstEntry(), opened(to_bytes(archive)).FirstEntry()):
        assert (entry.UncompressedLength, entry.UncompressedLength64, entry.IsAesEncrypted) == (0xFFFFFFFF, 5 << 30, False)


@pytest.mark.parametrize("way", ["OpenZip", "AppendZip"])
def test_replacing_a_file_that_entries_are_read_from(path, way):
    path.chmod(0o640)
    (path.parent / "link.zip").symlink_to(path)
    archive = configured(vantrel2.Zip(), TempDir=str(path.parent))
    assert getattr(archive, way)(str(path)) and archive.AppendString("c", "gamma")
    archive.FileName = str(path.parent / "link.zip")
    succeeds(archive, archive.WriteZip())
    assert peer_contents(path) == contents(archive) == {**SMALL, "c": b"gamma"}
    assert sorted(os.listdir(path.parent)) == ["link.zip", "old.zip"] and path.stat().st_mode & 0o777 == 0o640


def test_replacing_a_file_that_another_object_reads(path):
    reader = opened(path)
    assert new_zip({"c": b"gamma"}, FileName=str(path)).WriteZipAndClose()
    assert contents(reader) == SMALL and peer_contents(path) == {"c": b"gamma"}


def test_exclusive_access(path):
    holder = opened(path, UncommonOptions="ExclusiveZipAccess")
    assert not new_zip(SMALL, FileName=str(path)).WriteZip()
    with open(path) as file:
        with pytest.raises(BlockingIOError):
            fcntl.flock(file, fcntl.LOCK_SH | fcntl.LOCK_NB)
        holder.CloseZip()
        fcntl.flock(file, fcntl.LOCK_SH | fcntl.LOCK_NB)


def test_failed_writes(path):
    before = path.read_bytes()
    archive = new_zip(SMALL, FileName=str(path), Encryption=4)
    for write in (archive.WriteZip, lambda: archive.QuickAppend(str(path))):
        assert not write() and "without a password" in archive.LastErrorText and path.read_bytes() == before
    assert not new_zip(SMALL, FileName="/dev/full").WriteZipAndClose()


@pytest.mark.parametrize("options, complete", [("", False), ("ZipAllowFileNotFound", True)])
def test_vanished_file_is_left_out(tmp_path, options, complete):
    (tmp_path / "gone").write_text("x")
    archive = new_zip(SMALL, FileName=str(tmp_path / "n.zip"), UncommonOptions=options)
    assert archive.AppendOneFileOrDir(str(tmp_path / "gone"), False)
    (tmp_path / "gone").unlink()
    assert archive.WriteZip() == complete and peer_contents(tmp_path / "n.zip") == SMALL


@pytest.mark.parametrize("entry_name, method", [("x" * 65536, 8), ("odd", 7)], ids=["name", "method"])
def test_unwritable_entry_is_left_out(entry_name, method):
    archive = new_zip(SMALL)
    archive.AppendString(entry_name, "text").CompressionMethod = method
    assert peer_contents(bytes(archive.WriteToMemory())) == SMALL and not archive.LastMethodSuccess


def test_quick_append(path):
    with open(path, "ab") as file:
        file.write(bytes(3000))
    archive = new_zip({"c": b"gamma"})
    assert archive.AppendOneFileOrDir(str(path), False)  # the target is never read into itself
    succeeds(archive, archive.QuickAppend(str(path)))
    assert list(peer_contents(path).items()) == [("c", b"gamma"), *SMALL.items()]
    assert path.read_bytes().endswith(b"note") and archive.NumEntries == 2
    run("unzip", "-tq", path)


def test_failed_quick_append_restores_the_archive(path):
    before = path.read_bytes()
    script = """if True:
        import os, resource, sys, vantrel2
        resource.setrlimit(resource.RLIMIT_FSIZE, (5000, 5000))
        archive = vantrel2.Zip()
        archive.AppendData("big", memoryview(os.urandom(900_000)))
        print(archive.QuickAppend(sys.argv[1]))"""
    assert run_python("-c", script, path).strip() == "False" and path.read_bytes() == before

    path.write_bytes(b"a program" + peer_zip({}))
    assert not new_zip(SMALL).QuickAppend(str(path)) and path.read_bytes().startswith(b"a program")


def test_kinds_of_content():
    deflated = zlib.compress(b"packed", wbits=-15)
    archive, bin_data = vantrel2.Zip(), vantrel2.BinData()
    bin_data.AppendBinary(memoryview(deflated))
    archive.AppendString("utf8", "é")
    archive.AppendString2("latin", "é€", "iso-8859-1")
    archive.AppendString2("bom", "é", "bom-utf-16")
    archive.AppendBd("bd", bin_data)
    archive.AppendDataEncoded("encoded", "hex", "00FF")
    archive.AppendCompressed("raw", memoryview(deflated))
    archive.AppendHex("hex", deflated.hex())
    archive.AppendBase64("base64", bin_data.GetEncoded("base64"))
    archive.InsertNew("last", 0)
    for refused in (archive.AppendString("", "x"), archive.AppendBase64("x", "===="), archive.InsertNew("", 0),
                    archive.AppendString2("x", "п", "us-ascii"), archive.AppendCompressed("x", memoryview(deflated[:-2]))):
        assert refused is None
    assert list(peer_contents(to_bytes(archive)).items()) == [
        ("utf8", b"\xc3\xa9"), ("latin", b"\xe9\x80"), ("bom", b"\xff\xfe\xe9\0"), ("bd", deflated), ("encoded", b"\0\xff"),
        ("raw", b"packed"), ("hex", b"packed"), ("base64", b"packed"), ("last", b"")]


def test_lookups_follow_changes():
    archive = opened(peer_zip({"dir/sub/": b"", "A.txt": b"1", "a.txt": b"2", "b.txt": b"3"}))
    assert archive.GetEntryByName("DIR\\sub\\").IsDirectory and (archive.NumEntries, archive.FileCount) == (4, 3)
    assert archive.GetEntryByName("/b.txt") is archive.GetEntryByIndex(-1) is archive.GetEntryByIndex(4) is None
    first = archive.GetEntryByName("a.txt")
    assert first.FileName == "A.txt" == archive.GetEntryByID(first.EntryID).FileName
    archive.CaseSensitive = True
    assert archive.GetEntryByName("a.txt").FileName == "a.txt" and archive.GetEntryByName("B.txt") is None
    assert archive.FirstMatchingEntry("*.TXT").NextMatchingEntry("B*").NextEntry() is None

    first.FileName = "renamed"
    assert archive.GetEntryByName("A.txt") is None and archive.GetEntryByName("renamed").EntryID == first.EntryID
    assert archive.DeleteEntry(first) and not archive.DeleteEntry(first)
    assert archive.GetEntryByName("renamed") is None and bytes(archive.GetEntryByName("b.txt").Inflate()) == b"3"
    assert (first.FileName, first.EntryID, first.NextEntry(), first.AppendString("x", "utf-8")) == ("", 0, None, False)


def test_directory_as_xml():
    xml = opened(peer_zip({"b.txt": b"", "a/x&y.txt": b"", "a.txt": b"", "c/": b"", "a/d/z": b""})).GetDirectoryAsXML()
    assert "".join(line.strip() for line in xml.splitlines()).replace(" />", "/>") == (
        '<?xml version="1.0" encoding="utf-8"?><zip_contents><dir name="a"><dir name="d"><file>z</file></dir>'
        '<file>x&amp;y.txt</file></dir><dir name="c"/><file>a.txt</file><file>b.txt</file></zip_contents>')
    assert "<file>ab</file>" in opened(raw_zip(b"", b"", name=b"a\0\1b")).GetDirectoryAsXML()


def test_entry_outlives_its_zip_and_gives_its_content_in_every_form():
    content = "é\r\nb\nc\r".encode("cp1252")
    entry = opened(peer_zip({"t": content}, zipfile.ZIP_STORED)).FirstEntry()
    assert [entry.UnzipToString(mode, "ansi") for mode in range(3)] == ["é\r\nb\nc\r", "é\nb\nc\r", "é\r\nb\r\nc\r\n"]
    builder, bin_data, stream = vantrel2.StringBuilder(), vantrel2.BinData(), vantrel2.Stream()
    assert builder.Append(">") and entry.UnzipToSb(1, "windows-1252", builder) and builder.GetAsString() == ">é\nb\nc\r"
    assert entry.UnzipToBd(bin_data) and entry.UnzipToBd(bin_data) and bytes(bin_data.GetBinary()) == content * 2
    assert entry.UnzipToStream(stream) and bytes(stream.ReadBytes()) == content
    assert (bytes(entry.Copy()), entry.CopyToHex(), entry.CopyToBase64()) == (content, content.hex().upper(), "6Q0KYgpjDQ==")
    assert entry.Crc == struct.unpack("<i", struct.pack("<I", zlib.crc32(content)))[0]


def test_editing_entries(path):
    archive = opened(path)
    first, second = archive.FirstEntry(), archive.GetEntryByIndex(1)
    first.Comment, first.FileDateTimeStr, entry_id = "kept", "Sat, 03 Feb 2001 04:05:07 GMT", first.EntryID
    assert first.AppendData(memoryview(b"+")) and first.AppendData(memoryview(b"+")) and first.AppendString("é", "ansi")
    assert (first.EntryType, first.EntryID, first.CompressionMethod) == (2, entry_id, 8)
    assert bytes(first.Copy()) == b"" and "Must be an entry within an opened zip archive." in first.LastErrorText
    second.SetDt(first.GetDt())
    assert second.ReplaceString("é", "bom-utf-8") and second.GetDt().GetAsTimestamp(False) == "2001-02-03T04:05:08Z"
    data = to_bytes(archive)
    assert peer_contents(data) == {"a.txt": b"alpha++\xe9", "b.bin": "é".encode("utf-8-sig")}
    info = peer_view(data).getinfo("a.txt")
    assert (info.comment, info.date_time) == (b"kept", time.localtime(981173108)[:6])


def test_zip_crc(tmp_path):
    crc, data = vantrel2.ZipCrc(), noise(600_000)
    (tmp_path / "file").write_bytes(data)
    bin_data, builder = vantrel2.BinData(), vantrel2.StringBuilder()
    assert bin_data.AppendBinary(memoryview(data)) and builder.Append("é")
    crc.MoreData(memoryview(b"dropped"))
    crc.BeginStream()
    crc.MoreData(memoryview(data)[:5])
    crc.EndStream()
    crc.MoreData(memoryview(data)[5:])
    assert {crc.CalculateCrc(memoryview(data)), crc.CrcBd(bin_data), crc.FileCrc(str(tmp_path / "file")), crc.EndStream()} == {
        zlib.crc32(data)}
    for charset, encoding in (("", "cp1252"), ("utf-16", "utf-16le"), ("unknown", "utf-8")):
        assert crc.CrcString("é", charset) == crc.CrcSb(builder, charset) == zlib.crc32("é".encode(encoding))
    assert crc.FileCrc(str(tmp_path / "missing")) == 0 and "Failed." in crc.LastErrorText
    assert crc.ToHex(0xCBF40026) == "CBF40026"
