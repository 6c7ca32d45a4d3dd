"""ZIP archives among the resources of Windows executables, judged by pefile."""
import random
import struct
import zipfile

import pytest
import vantrel2
from pe_images import CERTIFICATE, RT_MANIFEST, RT_RCDATA, RT_STRING, make_image, parse, read_resources
from support import fails, noise, succeeds

OPTIONAL_HEADER = 0x98
SECTION_TABLE = OPTIONAL_HEADER + 224
RESOURCE_SECTION = 0x800


@pytest.fixture
def exe(tmp_path):
    path = tmp_path / "program.exe"
    path.write_bytes(make_image())
    return path


def make_zip(path, name="a.txt", content=b"content"):
    with zipfile.ZipFile(path, "w") as archive:
        archive.writestr(name, content)
    return path


def contents(sections):
    return [(section.__pack__(), section.get_data()) for section in sections]


@pytest.mark.parametrize("leading", [(".text",), (".text", ".rdata", ".data")])
def test_a_large_resource_moves_what_lies_behind_it(exe, tmp_path, leading):
    exe.write_bytes(make_image(leading))
    exe.chmod(0o751)
    before = parse(exe)
    archive = make_zip(tmp_path / "a.zip", content=noise(19_000))
    zip_ = vantrel2.Zip()
    succeeds(zip_, zip_.AddEmbedded(str(exe), "Данные", str(archive)))

    after = parse(exe)
    added = (RT_RCDATA, "Данные", 1, archive.read_bytes())
    assert read_resources(after) == [*read_resources(before)[:3], added, read_resources(before)[3]]
    *unmoved, resources, relocations = after.sections
    assert contents(unmoved) == contents(before.sections[:-2])
    assert resources.SizeOfRawData == 0x5000 and resources.get_data().endswith(b"XXXX")
    assert relocations.VirtualAddress == resources.VirtualAddress + 0x5000
    assert after.OPTIONAL_HEADER.SizeOfImage == relocations.VirtualAddress + 0x1000
    assert [entry.rva for entry in after.DIRECTORY_ENTRY_BASERELOC[0].entries] == [0x1004, 0x1008]
    directories = after.OPTIONAL_HEADER.DATA_DIRECTORY
    assert directories[2].Size == resources.Misc_VirtualSize
    assert exe.read_bytes()[directories[4].VirtualAddress :] == after.get_overlay() == CERTIFICATE
    assert exe.stat().st_mode & 0o777 == 0o751

    succeeds(zip_, zip_.OpenEmbedded(str(exe), "Данные"))
    exe.unlink()
    assert bytes(zip_.FirstEntry().Inflate()) == noise(19_000)


def test_names_are_sorted_and_compared_exactly(exe, tmp_path):
    first, second = (str(make_zip(tmp_path / f"{name}.zip", name)) for name in ("first", "second"))
    zip_ = vantrel2.Zip()

    def names():
        return [name for kind, name, _, _ in read_resources(parse(exe)) if kind == RT_RCDATA]

    def opened(name):
        succeeds(zip_, zip_.OpenEmbedded(str(exe), name))
        return zip_.FirstEntry().FileName

    for name, archive in [("b", first), ("A_", first), ("b", second), ("Az", first)]:
        succeeds(zip_, zip_.AddEmbedded(str(exe), name, archive))
    assert names() == ["Az", "A_", "b", "b"] and opened("b") == "first"
    fails(zip_, zip_.OpenEmbedded(str(exe), "B"), "Resource not found within EXE")
    assert zip_.NumEntries == 1

    succeeds(zip_, zip_.ReplaceEmbedded(str(exe), "b", second))
    succeeds(zip_, zip_.ReplaceEmbedded(str(exe), "C", first))
    assert names() == ["Az", "A_", "b", "C"] and opened("b") == "second"
    for name in ("b", "az", "absent"):
        succeeds(zip_, zip_.RemoveEmbedded(str(exe), name))
    assert names() == ["Az", "A_", "C"]
    types = [entry.id for entry in parse(exe).DIRECTORY_ENTRY_RESOURCE.entries[1:]]
    assert types == [RT_STRING, RT_RCDATA, RT_MANIFEST]


def test_missing_files_fail_and_change_nothing(exe, tmp_path):
    zip_, missing = vantrel2.Zip(), str(tmp_path / "missing")
    fails(zip_, zip_.AddEmbedded(str(exe), "N", missing), "Failed to find the file to embed.")
    fails(zip_, zip_.ReplaceEmbedded(str(exe), "N", missing))
    fails(zip_, zip_.RemoveEmbedded(missing, "N"))
    fails(zip_, zip_.OpenEmbedded(missing, "N"), "Failed to open EXE")
    fails(zip_, zip_.OpenMyEmbedded("N"), "Failed to open my EXE")
    assert list(tmp_path.iterdir()) == [exe] and exe.read_bytes() == make_image()


@pytest.mark.parametrize(
    "offset, form, value, message",
    [
        (0, "2s", b"ZM", "Failed to find DOS signature"),
        (60, "<I", 0xFFFFFFF0, "Failed to find NT header"),
        (OPTIONAL_HEADER - 18, "<H", 97, "too many sections"),
        (OPTIONAL_HEADER - 4, "<H", 240, "Not a 32-bit executable image."),
        (OPTIONAL_HEADER + 32, "<I", 0, "Invalid alignment"),
        (OPTIONAL_HEADER + 112, "<I", 0, "rva is NULL"),
        (OPTIONAL_HEADER + 112, "<I", 0x90000, "prd is NULL"),
        (OPTIONAL_HEADER + 104, "<I", 0x3010, "holds more than resources"),
        (SECTION_TABLE + 3 * 40 + 16, "<I", 0x10000, "outside the file"),
        (RESOURCE_SECTION + 20, "<I", 1 << 31, "The resource directory is damaged."),  # a loop
    ],
)
def test_unfit_images_are_refused(exe, offset, form, value, message):
    image = bytearray(make_image())
    struct.pack_into(form, image, offset, value)
    exe.write_bytes(image)
    zip_ = vantrel2.Zip()
    fails(zip_, zip_.RemoveEmbedded(str(exe), "N"), message)
    assert exe.read_bytes() == image


def test_mangled_images_do_no_harm(exe, tmp_path):
    archive, zip_, rng = str(make_zip(tmp_path / "a.zip")), vantrel2.Zip(), random.Random(1)
    places = [*range(60, 64), *range(0x80, SECTION_TABLE + 160), *range(RESOURCE_SECTION, RESOURCE_SECTION + 0x140)]
    for _ in range(600):
        image = bytearray(make_image())
        for place in rng.sample(places, 3):
            image[place] = rng.choice([0, 1, 0x7F, 0x80, 0xFF])
        exe.write_bytes(image)
        if not zip_.AddEmbedded(str(exe), "N", archive):
            assert exe.read_bytes() == image
        zip_.OpenEmbedded(str(exe), "N")
