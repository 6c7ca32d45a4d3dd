"""What every kind of archive does with the things that stand where its members go."""
import io
import os
import tarfile
import zipfile

import pytest
from support import configured
from vantrel2 import Tar, Zip

CONTENT = b"new content"


def zip_of(name):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        archive.writestr(name, CONTENT)
    return buffer.getvalue()


def unzip(name, out, damaged=False):
    data, archive = zip_of(name), configured(Zip(), IgnoreAccessDenied=False)
    assert archive.OpenFromMemory(memoryview(data.replace(CONTENT, CONTENT.upper()) if damaged else data))
    return archive.Extract(str(out))


def untar(name, out, damaged=False):
    data = configured(tarfile.TarInfo(name), size=len(CONTENT)).tobuf() + CONTENT
    data = data[:-1] if damaged else data.ljust(2048, b"\0")
    return configured(Tar(), UntarFromDir=str(out)).UntarFromMemory(memoryview(data)) == 1


def extract_exe(name, out, damaged=False):
    archive, exe = Zip(), out.parent / "in.exe"
    assert archive.OpenFromMemory(memoryview(zip_of(name)))
    data = bytes(archive.WriteExeToMemory())
    exe.write_bytes(data[:-12] if damaged else data)
    return archive.ExtractExe(str(exe), str(out))


@pytest.fixture(params=[unzip, untar, extract_exe])
def extract(request):
    return request.param


@pytest.fixture
def out(tmp_path):
    (tmp_path / "out").mkdir()
    return tmp_path / "out"


def test_a_damaged_member_leaves_the_existing_file(extract, out):
    (out / "file").write_bytes(b"old")
    assert not extract("file", out, damaged=True)
    assert os.listdir(out) == ["file"] and (out / "file").read_bytes() == b"old"
    assert extract("file", out) and (out / "file").read_bytes() == CONTENT


def test_a_pipe_is_not_opened(extract, out):
    os.mkfifo(out / "pipe")
    assert not extract("pipe", out)


def test_nothing_is_written_through_a_hard_link(extract, out, tmp_path):
    (tmp_path / "outside").write_bytes(b"old")
    os.link(tmp_path / "outside", out / "file")
    assert extract("file", out)
    assert ((out / "file").read_bytes(), (tmp_path / "outside").read_bytes()) == (CONTENT, b"old")


@pytest.mark.parametrize("name", [".", "a/..", "C:"])
def test_no_file_takes_the_place_of_the_folder(extract, tmp_path, name):
    extract(name, tmp_path / "new")
    assert not (tmp_path / "new").is_file()
