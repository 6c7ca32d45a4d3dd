"""Tar against Python's tarfile, GNU tar and dpkg-deb."""
import contextlib
import gzip
import io
import os
import random
import shutil
import subprocess
import tarfile
from pathlib import Path

import pytest
from lxml import etree
from support import configured, files_in, noise, run, succeeds
from vantrel2 import BinData, Gzip, Tar, UnixCompress

LONG = "d" * 90 + "/" + "é" * 40 + ".txt"
VERY_LONG = "deep" * 20 + "/" + "leaf" * 50
FILES = {"empty": b"", "run.sh": b"#!/bin/sh\n", "sub/odd.bin": noise(513), "sub/big.bin": noise(600_000), LONG: b"long"}


def make_tree(folder, files):
    for name, content in files.items():
        (folder / name).parent.mkdir(parents=True, exist_ok=True)
        (folder / name).write_bytes(content)
        os.utime(folder / name, (1e9, 1e9))
    return folder


def folders_in(folder):
    return {str(path.relative_to(folder)) for path in Path(folder).rglob("*") if path.is_dir()}


def archive_of(files, format=tarfile.GNU_FORMAT, **fields):
    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode="w", format=format) as archive:
        for name, content in files.items():
            archive.addfile(configured(tarfile.TarInfo(name), size=len(content), **fields), io.BytesIO(content))
    return buffer.getvalue()


@pytest.fixture
def out(tmp_path):
    return tmp_path / "out"


@pytest.fixture
def tar(out):
    return configured(Tar(), UntarFromDir=str(out))


@pytest.mark.parametrize("format, method", [("gnu", "WriteTar"), ("POSIX ", "WriteTarGz"), ("ustar", "WriteTarBz2")])
def test_peers_read_what_we_write(tmp_path, out, format, method):
    files, path = {**FILES, VERY_LONG: b"x"}, tmp_path / "archive"
    tar = configured(Tar(), WriteFormat=format, DirPrefix="top/", UserId=3_000_000, UserName="ann")
    assert tar.AddDirRoot2("in", str(make_tree(tmp_path / "tree", files)))
    succeeds(tar, getattr(tar, method)(str(path)))

    out.mkdir()
    run("tar", "-xf", path, "--no-same-owner", "-C", out)
    assert files_in(out / "top/in") == files
    with tarfile.open(path) as archive:
        script, plain = archive.getmember("top/in/run.sh"), archive.getmember("top/in/" + LONG)
        assert (script.mode, plain.mode, plain.uid, plain.uname, plain.mtime) == (0o755, 0o644, 3_000_000, "ann", 1e9)
        assert archive.getmember("top/in/sub").isdir()


@pytest.mark.parametrize(
    "options, method",
    [("--format=ustar", "Untar"), ("--format=pax", "Untar"), ("-z", "UntarGz"), ("-j", "UntarBz2"), ("-Icompress -f", "UntarZ")],
)
def test_we_read_what_gnu_tar_writes(tmp_path, tar, out, options, method):
    run("tar", "-cf", tmp_path / "archive", options, "-C", make_tree(tmp_path / "tree", FILES), ".")
    succeeds(tar, getattr(tar, method)(str(tmp_path / "archive")))
    assert files_in(out) == FILES and {(out / name).stat().st_mtime for name in FILES} == {1e9}


@pytest.mark.parametrize("cls, method, option", [(Gzip, "UnTarGz", "-z"), (UnixCompress, "UnTarZ", "-Icompress -f")])
def test_the_compression_types_untar_too(tmp_path, out, cls, method, option):
    run("tar", "-cf", tmp_path / "archive", option, "-C", make_tree(tmp_path / "tree", FILES), ".")
    codec = cls()
    succeeds(codec, getattr(codec, method)(str(tmp_path / "archive"), str(out), True))
    assert files_in(out) == FILES


def test_links_pipes_and_the_archive_itself_do_not_derail_writing(tmp_path):
    tree, tar = make_tree(tmp_path / "tree", {"z": b"last", "self.tar": b"old"}), Tar()
    (tree / "link").symlink_to("z")
    (tree / "dangling").symlink_to("nowhere")
    os.mkfifo(tree / "pipe")
    assert tar.AddDirRoot(str(tree)) and succeeds(tar, tar.WriteTar(str(tree / "self.tar")))
    with tarfile.open(tree / "self.tar") as archive:
        assert {member.name: member.size for member in archive} == {"z": 4, "link": 0, "dangling": 0, "pipe": 0}


def test_a_failed_write_leaves_the_old_archive(tmp_path):
    tree, tar = make_tree(tmp_path, {"old.tar": b"old", "f": b"x"}), configured(Tar(), WriteFormat="ustar")
    assert tar.AddFile2(str(tree / "f"), "n" * 101) and not tar.WriteTar(str(tree / "old.tar"))
    assert "Max lengths for ustar format" in tar.LastErrorText and files_in(tree) == {"old.tar": b"old", "f": b"x"}

    (tree / "gone").mkdir()
    assert tar.ClearDirRootsAndFiles() and tar.AddDirRoot(str(tree / "gone"))
    (tree / "gone").rmdir()
    assert not tar.WriteTar(str(tree / "old.tar")) and (tree / "old.tar").read_bytes() == b"old"


@pytest.mark.parametrize(
    "settings, names",
    [
        ({"MustMatch": "*.BIN"}, {"sub/odd.bin", "sub/big.bin"}),
        ({"MustMatch": "*.bin", "MustNotMatch": "big.bin"}, {"sub/odd.bin"}),
        ({"MustMatch": "*.BIN", "UntarCaseSensitive": True}, set()),
        ({"MustMatch": "odd.bin", "UntarDiscardPaths": True}, {"odd.bin"}),
        ({"UntarMaxCount": 2}, {"empty", "run.sh"}),
    ],
)
def test_choosing_members(tar, out, settings, names):
    assert configured(tar, **settings).UntarFromMemory(memoryview(archive_of(FILES))) == len(names)
    assert set(files_in(out)) == names


def test_nothing_is_written_outside_the_folder(tmp_path, tar, out):
    hostile = {"../up": b"x", "a/../../up": b"x", "..\\up": b"x", "/rooted": b"inside"}
    assert configured(tar, NoAbsolutePaths=False).UntarFromMemory(memoryview(archive_of(hostile))) == 1
    assert tar.LastErrorText.count("Refusing a name that leads out of the target directory.") == 3
    (out / "exit").symlink_to(tmp_path)
    assert tar.UntarFromMemory(memoryview(archive_of({"exit/up": b"x"}))) == -1
    assert sorted(os.listdir(tmp_path)) == ["out"] and (out / "rooted").read_bytes() == b"inside"


def member(name, kind, size=0, data=b"", linkname=""):
    """A header and the data that follows it, which need not be what its size field says."""
    header = configured(tarfile.TarInfo(name), type=kind, size=size, linkname=linkname).tobuf(tarfile.USTAR_FORMAT)
    return header + data + bytes(-len(data) % 512)


def without_magic(header, prefix):
    """The header as an archive older than the ustar format has it, with bytes where ustar keeps its prefix."""
    block = bytearray(header[:512])
    block[257:500] = bytes(88) + prefix.ljust(155, b"\0")
    block[148:156] = b" " * 8
    block[148:156] = b"%06o\0 " % sum(block)
    return bytes(block) + header[512:]


ACL = b"user::rw-,other::r--"


@pytest.mark.parametrize(
    "members, links",
    [
        ([member("old/", b"\0", 1), member("old/f", b"0", 2, b"hi")], []),
        ([member("dir", b"5", 255), member("dir/f", b"0", 2, b"hi")], []),
        (
            [member("f", b"0", 2, b"hi"), member("s", b"2", 600, linkname="f"), member("h", b"1", 600, linkname="f")]
            + [member("g", b"0", 2, b"yo")],
            ["s"],
        ),
        ([member("f", b"A", 20, ACL), member("f", b"0", 2, b"hi"), member("d/", b"A", 20, ACL), member("d/", b"5")], []),
        ([member("pax_global_header", b"g", 30, b"30 comment=0123456789abcdefgh\n"), member("e", b"0", 1, b"e")], []),
        ([member("label", b"V"), member("e", b"0", 1, b"e")], []),
        ([without_magic(member("f", b"0", 2, b"hi"), b"junk"), without_magic(member("d/", b"\0"), b"junk")], []),
    ],
    ids=[
        "directory by its slash",
        "directory with a size",
        "links with a size",
        "access lists",
        "global header",
        "vendor kinds",
        "old headers have no prefix",
    ],
)
def test_which_members_carry_data_and_which_are_extracted(tmp_path, tar, out, members, links):
    """A symbolic link becomes an empty file; GNU tar makes a link."""
    archive, theirs = tmp_path / "archive", tmp_path / "theirs"
    archive.write_bytes(b"".join(members) + bytes(1024))
    theirs.mkdir()
    run("tar", "-xf", archive, "-C", theirs)
    expected = {**files_in(theirs), **dict.fromkeys(links, b"")}
    for method, content in (tar.Untar, archive.read_bytes()), (tar.UntarGz, gzip.compress(archive.read_bytes())):
        shutil.rmtree(out, ignore_errors=True)
        (tmp_path / "given").write_bytes(content)
        assert succeeds(tar, method(str(tmp_path / "given")))
        assert files_in(out) == expected and folders_in(out) == folders_in(theirs)
    if any(header[156:157] in b"AgV" for header in members):
        assert "Skipping a member of a kind that is not extracted." in tar.LastErrorText


def extracted_by_peers(archive, folder):
    """What GNU tar extracts; Python's tarfile, which stops at a link that it refuses, extracts alike up to there."""
    (folder / "gnu").mkdir(parents=True)
    (folder / "python").mkdir()
    subprocess.run(["tar", "-xf", archive, "-C", folder / "gnu"], capture_output=True)
    with tarfile.open(archive) as opened, contextlib.suppress(KeyError):
        opened.extractall(folder / "python")
    assert files_in(folder / "python").items() <= files_in(folder / "gnu").items()
    return files_in(folder / "gnu")


def untar_both_ways(tmp_path, tar, out, archive):
    """What we extract from the archive as it is and gzipped, which must be alike."""
    results = []
    for method, content in (tar.Untar, archive.read_bytes()), (tar.UntarGz, gzip.compress(archive.read_bytes())):
        shutil.rmtree(out, ignore_errors=True)
        (tmp_path / "given").write_bytes(content)
        assert succeeds(tar, method(str(tmp_path / "given")))
        results.append(files_in(out))
    assert results[0] == results[1]
    return results[0]


@pytest.mark.parametrize("format", ["gnu", "pax", "ustar"])
def test_a_hard_link_has_its_targets_data(tmp_path, tar, out, format):
    tree = make_tree(tmp_path / "tree", {"f": b"target", "big": noise(100_000)})
    (tree / "t").mkdir()
    os.link(tree / "f", tree / "t/a")
    os.link(tree / "big", tree / "t/big")
    os.link(tree / "f", tree / "z")
    if format != "ustar":  # whose link names stop at 100 bytes
        make_tree(tree, {LONG: b"long"})
        (tree / VERY_LONG).parent.mkdir()
        os.link(tree / LONG, tree / VERY_LONG)
    archive = tmp_path / "archive"
    run("tar", f"--format={format}", "-cf", archive, "-C", tree, ".")
    links = [info.name for info in tarfile.open(archive) if info.type == tarfile.LNKTYPE]
    assert len(links) == (3 if format == "ustar" else 4)
    assert any(len(info.linkname) > 100 for info in tarfile.open(archive)) == (format != "ustar")
    assert untar_both_ways(tmp_path, tar, out, archive) == extracted_by_peers(archive, tmp_path / "peers")
    assert all(files_in(out)[link[2:]] for link in links)


@pytest.mark.parametrize(
    "members, left_empty",
    [
        ([member("f", b"0", 2, b"hi"), member("h1", b"1", linkname="f"), member("d/h2", b"1", linkname="h1")], []),
        ([member("h", b"1", linkname="f"), member("f", b"0", 2, b"hi")], ["h"]),
        ([member("h", b"1", linkname="nowhere")], ["h"]),
        ([member("f", b"0", 2, b"hi"), member("s", b"2", linkname="f"), member("h", b"1", linkname="s")], ["s", "h"]),
        ([member("f", b"0", 2, b"hi"), member("f", b"2", linkname="g"), member("h", b"1", linkname="f")], ["f", "h"]),
        ([member("d/", b"5"), member("f", b"0", 2, b"hi"), member("h", b"1", linkname="d/../f")], ["h"]),
        ([member("f", b"0", 2, b"hi"), member("h", b"1", linkname="/f")], []),
    ],
    ids=["links to links", "later target", "missing target", "symbolic link", "replaced target", "parent step", "rooted"],
)
def test_a_hard_link_copies_only_a_file_extracted_before_it(tmp_path, tar, out, members, left_empty):
    """The peers link to whatever the name leads to; where we cannot copy the target, the link is an empty file."""
    archive = tmp_path / "archive"
    archive.write_bytes(b"".join(members) + bytes(1024))
    expected = {**extracted_by_peers(archive, tmp_path / "peers"), **dict.fromkeys(left_empty, b"")}
    assert untar_both_ways(tmp_path, tar, out, archive) == expected
    if left_empty:  # the log names the link that is left empty, beside the target that it gives
        lines = [line.strip() for line in tar.LastErrorText.splitlines()]
        assert lines[lines.index("name: h") - 1].endswith("the link is left empty.")


def test_a_hard_link_copies_nothing_from_before_or_outside(tmp_path, tar, out):
    (tmp_path / "secret").write_bytes(b"secret")
    out.mkdir()
    (out / "old").write_bytes(b"old")
    (out / "exit").symlink_to(tmp_path)
    names = ["old", "exit/secret", "../secret", str(tmp_path / "secret"), "", "."]
    archive = b"".join(member(f"h{i}", b"1", linkname=name) for i, name in enumerate(names)) + bytes(1024)
    assert tar.UntarFromMemory(memoryview(archive)) == len(names)
    assert {name: data for name, data in files_in(out).items() if name.startswith("h")} == dict.fromkeys(
        (f"h{i}" for i in range(len(names))), b""
    )
    assert sorted(os.listdir(tmp_path)) == ["out", "secret"] and (tmp_path / "secret").read_bytes() == b"secret"


def test_gnu_incremental_archives_keep_their_directories(tmp_path, tar, out):
    tree = make_tree(tmp_path / "tree", {"sub/a": b"a"})
    (tree / "empty").mkdir()
    archive = tmp_path / "archive"
    run("tar", "-g", tmp_path / "snapshot", "-cf", archive, "-C", tree, ".")
    succeeds(tar, tar.Untar(str(archive)))
    assert files_in(out) == {"sub/a": b"a"} and folders_in(out) == {"sub", "empty"}
    # A dumpdir member is a directory whose data lists names: it matches as a directory and gives no content.
    for pattern in "", "*", "./sub/":
        directory = run("tar", "-xOf", archive, "--no-recursion", "./" if pattern != "./sub/" else pattern)
        assert succeeds(tar, tar.UntarFirstMatchingToMemory(memoryview(archive.read_bytes()), pattern)) == directory
    assert tar.UntarFirstMatchingToMemory(memoryview(archive.read_bytes()), "*/a") == b"a"


def test_pax_records_and_long_link_names(tar, out):
    name = "line\nfeed/" + "x/" * 600 + "f"
    archive = archive_of({name: b"data"}, tarfile.PAX_FORMAT, mode=0o600, uid=77, mtime=1234.5)
    assert configured(tar, CaptureXmlListing=True, SuppressOutput=True).UntarFromMemory(memoryview(archive)) == 1
    entry = etree.fromstring(tar.XmlListing.encode())[0]
    assert (entry.findtext("filename"), entry.find("mode").get("octal"), entry.findtext("uid")) == (name, "600", "77")
    assert entry.find("mtime").get("t") == "1234" and not out.exists()

    link = archive_of({LONG: b""}, type=tarfile.SYMTYPE, linkname=VERY_LONG)
    assert configured(tar, SuppressOutput=False).UntarFromMemory(memoryview(link)) == 1 and files_in(out) == {LONG: b""}


def test_first_match_and_listing(tmp_path, tar):
    path, found = tmp_path / "archive", BinData()
    path.write_bytes(archive_of(FILES))
    assert tar.UntarFirstMatchingToMemory(memoryview(path.read_bytes()), "*é.txt") == b"long"
    assert tar.UntarFirstMatchingToBd(str(path), "sub/*", found) and found.GetBinary() == FILES["sub/odd.bin"]
    assert not tar.UntarFirstMatchingToBd(str(path), "*.none", found) and "No match found" in tar.LastErrorText
    tar.VerboseLogging = True
    listing = etree.fromstring(tar.ListXml(str(path)).encode())
    assert listing.xpath("entry/typeFlag/text()") == list("0000L0") and listing.xpath("entry/longFilename/text()") == [LONG]


def test_damaged_archives_fail(tmp_path, tar):
    def with_pax_size(text):
        return archive_of({"f": b""}, tarfile.PAX_FORMAT, pax_headers={"size": text})

    path, whole = tmp_path / "archive", archive_of(FILES)
    packed = gzip.compress(whole)
    for method, content, message in [
        (tar.VerifyTar, whole[:5000], "Failed to read TAR header."),
        (tar.VerifyTar, b"PK\3\4" + bytes(600), "This is a .zip archive"),
        (tar.VerifyTar, archive_of({"n" * 100_001: b""}), "Invalid size in long filename header."),
        (tar.ListXml, whole[:5000], "Failed to read TAR header."),
        (tar.VerifyTar, b"?" * 1024, "Failed to parse header from data source (2)"),
        (tar.VerifyTar, with_pax_size("1x"), "Failed to parse PAX extended header."),
        (tar.VerifyTar, with_pax_size("0").replace(b"9 size", b"8 size"), "Failed to parse PAX extended header."),
        (tar.UntarGz, gzip.compress(whole[:5000]), "Unexpected end of archive file."),
        (tar.UntarGz, packed[:-8] + bytes(8), "unTarGz inflate failed"),
    ]:
        path.write_bytes(content)
        assert not method(str(path)) and message in tar.LastErrorText


def test_an_archive_in_many_gzip_members(tmp_path, tar, out):
    whole = archive_of(FILES)
    (tmp_path / "archive").write_bytes(b"".join(gzip.compress(whole[at : at + 333]) for at in range(0, len(whole), 333)))
    assert succeeds(tar, tar.UntarGz(str(tmp_path / "archive"))) and files_in(out) == FILES


def test_mangled_headers_are_harmless(tar):
    whole, chance = archive_of({LONG: b"x", "b": b"y"}, tarfile.PAX_FORMAT)[:3584], random.Random(1)
    configured(tar, SuppressOutput=True, CaptureXmlListing=True)
    for _ in range(2000):
        mangled = bytearray(whole)
        for _ in range(3):
            mangled[chance.choice([0, 512, 1024]) + chance.randrange(160)] = chance.choice(b"\0\x80\xff079Lx+ ")
        tar.UntarFromMemory(memoryview(mangled))


def test_dpkg_reads_a_package(tmp_path, out):
    control = b"Package: demo\nVersion: 1\nArchitecture: all\nMaintainer: Ann\nDescription: demo\n"
    tar = Tar()
    for name, files in ("control", {"control": control}), ("data", FILES):
        assert tar.ClearDirRootsAndFiles() and tar.AddDirRoot(str(make_tree(tmp_path / name, files)))
        assert tar.WriteTarGz(f"{tmp_path}/{name}.tar.gz")
    succeeds(tar, tar.CreateDeb(f"{tmp_path}/control.tar.gz", f"{tmp_path}/data.tar.gz", f"{tmp_path}/demo.deb"))
    run("dpkg-deb", "--extract", tmp_path / "demo.deb", out)
    assert run("dpkg-deb", "--field", tmp_path / "demo.deb", "Package") == b"demo\n" and files_in(out) == FILES


def test_a_package_member_too_large_for_its_size_field_fails(tmp_path):
    (tmp_path / "control.tar.gz").write_bytes(b"control")
    with open(tmp_path / "data.tar.xz", "wb") as data:
        data.truncate(10**10)  # sparse: eleven digits
    tar = Tar()
    assert not tar.CreateDeb(f"{tmp_path}/control.tar.gz", f"{tmp_path}/data.tar.xz", f"{tmp_path}/demo.deb")
    assert "too large for a member" in tar.LastErrorText and not (tmp_path / "demo.deb").exists()
