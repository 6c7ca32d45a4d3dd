import os

import vantrel2
from support import configured


def walk(base, read=lambda tree: tree.RelativePath, **properties):
    tree = configured(vantrel2.DirTree(), BaseDir=str(base), **properties)
    entries = []
    tree.BeginIterate()
    while not tree.DoneIterating:
        entries.append(read(tree))
        tree.AdvancePosition()
    assert (tree.FullPath, tree.RelativePath, tree.FileSizeStr, tree.FileSize64) == ("", "", "", 0)
    return entries


def test_lists_what_os_walk_lists_breadth_first(tmp_path):
    # The base's own path recurs below it, and one name holds a backslash.
    for name in ["a.txt", "s/b.txt", "s/t/é.txt", "odd\\name/c:d", f"s{tmp_path}/again"]:
        (tmp_path / name).parent.mkdir(parents=True, exist_ok=True)
        (tmp_path / name).write_text(name)
    paths = [os.path.join(top, name) for top, dirs, files in os.walk(tmp_path) for name in dirs + files]
    expected = [
        (path, os.path.relpath(path, tmp_path), os.path.isdir(path), os.path.getsize(path) * os.path.isfile(path))
        for path in paths
    ]

    found = walk(f"{tmp_path}/", lambda tree: (tree.FullPath, tree.RelativePath, tree.IsDirectory, tree.FileSize32))
    assert sorted(found) == sorted(expected)
    depths = [relative.count("/") for _, relative, _, _ in found]
    assert depths == sorted(depths)
    assert sorted(walk(tmp_path, Recurse=False)) == sorted(os.listdir(tmp_path))


def test_follows_links_but_enters_no_directory_twice(tmp_path):
    for name in ["base/deep/real", "outside"]:
        (tmp_path / name).mkdir(parents=True)
        (tmp_path / name / "file").touch()
    for link, target in [("deep/real/up", "base"), ("alias", "base/deep/real"), ("out", "outside"), ("dead", "none")]:
        (tmp_path / "base" / link).symlink_to(tmp_path / target)
    expected = ["alias", "dead", "deep", "deep/real", "deep/real/file", "deep/real/up", "out", "out/file"]
    assert sorted(walk(tmp_path / "base")) == expected


def test_empty_and_missing_directories_and_large_files(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    tree = vantrel2.DirTree()
    assert (tree.BaseDir, tree.BeginIterate(), tree.DoneIterating) == (str(tmp_path), False, True)
    tree.BaseDir = "x\\..\\missing"
    assert (tree.BaseDir, tree.BeginIterate()) == (str(tmp_path / "missing"), False)
    assert "ffWin32OpenDir_longPath" in tree.LastErrorText

    with open("sparse", "wb") as file:
        file.truncate(3_000_000_000)
    sizes = walk(".", lambda tree: (tree.FileSize32, tree.FileSize64, tree.FileSizeStr))
    assert sizes == [(0, 3_000_000_000, "3000000000")]
