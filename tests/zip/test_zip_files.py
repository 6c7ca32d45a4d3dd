"""Adding local files to an archive, and extracting into directories."""
import os
import time
import zipfile

import pytest
import vantrel2
from support import configured, run, succeeds
from zip_tools import FILES, files_in, names, new_zip, opened, peer_contents, peer_view, peer_zip, plant, to_bytes

TREE = {"top.txt": b"1", "docs/a.txt": b"2", "docs/b.bak": b"3", "docs/.hidden": b"4", "docs/sub/c.TXT": b"5"}
STAMP = (2001, 2, 3, 4, 5, 6)
STAMP_SECONDS = time.mktime((*STAMP, 0, 0, -1))


def string_array(*strings):
    array = vantrel2.StringArray()
    for string in strings:
        array.Append(string)
    return array


@pytest.mark.parametrize("pattern, options, properties, expected", [
    ("docs\\*.txt", "", {}, "docs/a.txt"),
    ("docs/*.txt", "recurse", {"PathPrefix": "/pre/"}, "pre/docs/a.txt pre/docs/sub/c.TXT"),
    ("docs/*", "recurse", {"DiscardPaths": True}, "a.txt b.bak c.TXT"),
    ("docs", "recurse hidden", {}, ".hidden a.txt b.bak sub sub/c.TXT"),
    ("docs/a.txt", "", {}, "docs/a.txt"),
    ("{root}/docs/*.txt", "", {}, "a.txt"),
    ("{root}/docs/a.txt", "", {"PathPrefix": "pre"}, "pre/a.txt"),
    ("{root}/docs/*.txt", "extra", {}, "{inner}/docs/a.txt"),
    ("{root}/docs/sub", "extra", {}, "{inner}/docs/sub/c.TXT"),
    ("missing/*", "", {}, ""),
    ("missing/*", "recurse", {}, None),
    ("docs/?.txt", "", {}, None),
])
def test_names_of_added_files(tmp_path, pattern, options, properties, expected):
    os.mkfifo(plant(tmp_path, TREE) / "docs/pipe")
    archive = new_zip({}, AppendFromDir=str(tmp_path), **properties)
    added = archive.AppendFilesEx(pattern.format(root=tmp_path), "recurse" in options, "extra" in options, False,
                                  "hidden" in options, True)
    assert added == (expected is not None)
    assert sorted(names(archive)) == (expected or "").format(inner=str(tmp_path)[1:]).split()


def test_exclusions_and_several_patterns(tmp_path):
    archive = new_zip({}, AppendFromDir=str(plant(tmp_path, {**TREE, "skip/d.txt": b""})))
    archive.SetExclusions(string_array("*.BAK", "docs\\sub\\*", "*.hidden"))
    archive.ExcludeDir(" any/SKIP ")
    assert archive.GetExclusions().GetString(1) == "docs/sub/*"
    assert not archive.AppendMultiple(string_array("*", "missing", "docs/b.bak"), True)
    assert names(archive) == ["top.txt", "docs", "docs/a.txt", "docs/sub", "docs/b.bak"]


def test_tree_with_times_and_attributes_both_ways(tmp_path):
    source = plant(tmp_path / "in")
    (source / "hollow").mkdir()
    for name in ("one", "hollow"):
        os.utime(source / name, (STAMP_SECONDS, STAMP_SECONDS))
    (source / "one").chmod(0o444)
    (source / "tree.zip").write_text("an earlier archive")
    archive = new_zip({}, FileName=str(source / "tree.zip"))
    succeeds(archive, archive.AppendFiles(str(source), True))
    (source / "empty").write_bytes(b"grown")
    succeeds(archive, archive.WriteZip())
    expected = {**FILES, "empty": b"grown"}
    run("unzip", "-tq", source / "tree.zip")
    info = peer_view(source / "tree.zip").getinfo("one")
    assert (info.date_time, info.external_attr) == (STAMP, 0x21) and peer_contents(source / "tree.zip") == expected

    out = tmp_path / "out"
    for archive.ClearReadOnlyAttr in (False, True):
        assert archive.Unzip(f" {out}\n") == len(FILES) and files_in(out) == expected
        assert (out / "one").stat().st_mtime == (out / "hollow").stat().st_mtime == STAMP_SECONDS
        assert bool((out / "one").stat().st_mode & 0o200) == archive.ClearReadOnlyAttr


@pytest.mark.parametrize("method, arguments, properties, expected", [
    ("UnzipInto", (), {}, "top.txt a.txt b.bak .hidden c.TXT"),
    ("UnzipMatching", ("*.txt", 0), {}, "top.txt docs/a.txt docs/sub/c.TXT"),
    ("UnzipMatching", ("TOP.txt", 1), {}, "top.txt"),
    ("UnzipMatchingInto", ("docs/*.txt", 0), {"CaseSensitive": True}, "a.txt"),
    ("ExtractMatching", ("a.txt",), {}, ""),
])
@pytest.mark.parametrize("written", [False, True])
def test_selection(tmp_path, written, method, arguments, properties, expected):
    archive = opened(peer_zip(TREE), **properties) if written else new_zip(TREE, **properties)
    result = getattr(archive, method)(str(tmp_path), *arguments)
    assert sorted(files_in(tmp_path)) == sorted(expected.split())
    assert result is True if method.startswith("Extract") else result == len(expected.split())


def test_existing_files(tmp_path):
    archive = opened(peer_zip({zipfile.ZipInfo(name, STAMP): b"new" for name in ("d/older", "d/same", "d/absent")}))
    plant(tmp_path, {"d/older": b"old", "d/same": b"old", "same": b"old"})
    os.utime(tmp_path / "d/older", (0, STAMP_SECONDS - 1))
    os.utime(tmp_path / "d/same", (0, STAMP_SECONDS))
    assert archive.UnzipNewer(str(tmp_path)) == 2
    archive.OverwriteExisting = False
    assert archive.Unzip(str(tmp_path)) == 0 and archive.UnzipInto(str(tmp_path)) == 2
    assert [name for name, content in sorted(files_in(tmp_path).items()) if content == b"old"] == ["d/same", "same"]

    assert archive.ExtractOne(archive.GetEntryByName("d/same"), str(tmp_path))
    assert archive.GetEntryByName("d/same").ExtractInto(str(tmp_path)) and set(files_in(tmp_path).values()) == {b"new"}


def test_tolerated_failures(tmp_path):
    archive = opened(peer_zip({"blocked": b"x", "hollow": b"", "Thumbs.db": b"x", "fine": b"x"}))
    for name in ("blocked", "hollow", "Thumbs.db"):
        (tmp_path / name).mkdir()
    assert archive.Unzip(str(tmp_path)) == 1
    assert configured(archive, IgnoreAccessDenied=False).Unzip(str(tmp_path)) == -1
    assert archive.LastErrorText.count("UnzipFailedFilename") == 1


@pytest.mark.parametrize("name", ["../evil", "a/../../evil", "..\\evil", ".?./evil", "link/evil", "file_link"])
@pytest.mark.parametrize("written", [False, True])
def test_nothing_leaves_the_directory(tmp_path, written, name):
    out = tmp_path / "out"
    out.mkdir()
    (out / "link").symlink_to(tmp_path)
    (out / "file_link").symlink_to(tmp_path / "evil")
    archive = new_zip({name: b"x", "/rooted": b"y", "C:/drive": b"z"})
    archive = opened(to_bytes(archive)) if written else archive
    assert archive.Unzip(str(out)) == -1
    assert os.listdir(tmp_path) == ["out"] and sorted(os.listdir(out)) == ["drive", "file_link", "link", "rooted"]
