"""XMP in JPEG and TIFF files, judged by exiftool and Pillow."""
import io
import json
import random
import re
import struct

import pytest
import vantrel2
from PIL import Image, ImageSequence, TiffImagePlugin
from support import configured, noise, run
from xml_support import compact, load

CAMERA_TAGS = ["-ExifIFD:ISO=200", "-GPS:GPSLatitude=48.5", "-InteropIFD:InteropIndex=R98"]


def picture(seed=0):
    return Image.frombytes("RGB", (70, 50), noise(70 * 50 * 3, seed))


def pixels(path):
    with Image.open(path) as image:
        return [page.tobytes() for page in ImageSequence.Iterator(image)]


def tags(path):
    return json.loads(run("exiftool", "-json", "-n", path))[0]


def make_image(folder, kind):
    path = folder / ("image.JPG" if kind == "jpeg" else "image.tif")
    if kind == "jpeg":
        picture().save(path, progressive=True)
    else:
        picture().save(folder / "pages.tif", save_all=True, append_images=[picture(1)])
        run("tiffcp", *kind.split(), folder / "pages.tif", path)
    return path


def strings(array):
    return [array.GetString(index) for index in range(array.Count)]


def packet(xmp, title):
    document = xmp.NewXmp()
    assert xmp.AddSimpleStr(document, "dc:source", title)
    return document


def titles(data, extension):
    xmp = vantrel2.Xmp()
    assert xmp.LoadFromBuffer(memoryview(data), extension)
    return [xmp.GetSimpleStr(xmp.GetEmbedded(index), "dc:source") for index in range(xmp.NumEmbedded)]


@pytest.mark.parametrize("kind", ["jpeg", "-L -r 8", "-B -c lzw", "-t -w 16 -l 16"])
def test_metadata_passes_between_us_and_exiftool(tmp_path, kind):
    path = make_image(tmp_path, kind)
    run("exiftool", "-XMP:Rating=3", "-XMP:Subject=one", "-XMP:Subject=two", *CAMERA_TAGS, path)
    before, original = pixels(path), tmp_path / "original"
    original.write_bytes(path.read_bytes())

    xmp = vantrel2.Xmp()
    assert xmp.LoadAppFile(str(path)) and xmp.NumEmbedded == 1
    document = xmp.GetEmbedded(0)
    assert xmp.GetSimpleInt(document, "xmp:Rating") == 3
    assert strings(xmp.GetArray(document, "dc:subject")) == ["one", "two"]
    assert xmp.AddSimpleStr(document, "dc:subject", "<é&>") and xmp.AddSimpleStr(document, "photoshop:City", "Oslo" * 99)
    assert xmp.SaveAppFile(str(path)), xmp.LastErrorText

    expected = {"Subject": ["one", "two", "<é&>"], "City": "Oslo" * 99, "ISO": 200, "GPSLatitude": 48.5, "InteropIndex": "R98"}
    assert expected.items() <= tags(path).items()
    assert pixels(path) == before
    if kind != "jpeg" and "-t" not in kind:  # libtiff's own comparison of the pages and their strips
        run("tiffcmp", original, path)

    assert xmp.RemoveAllEmbedded() and xmp.SaveAppFile(str(path))
    assert b"xmpmeta" not in path.read_bytes() and pixels(path) == before


@pytest.mark.parametrize("kind, extension", [("jpeg", " JPG "), ("-B", "tiff")])
def test_every_save_starts_from_the_loaded_image(tmp_path, kind, extension):
    path, xmp = make_image(tmp_path, kind), vantrel2.Xmp()
    assert xmp.LoadFromBuffer(memoryview(path.read_bytes()), extension) and xmp.NumEmbedded == 0
    assert xmp.Append(packet(xmp, "first")) and xmp.Append(packet(xmp, "second"))
    both = bytes(xmp.SaveToBuffer())
    assert titles(both, extension) == ["first", "second"]
    assert b"</x:xmpmeta>" + (b" " * 100 + b"\n") * 40 + b"<?xpacket end='w'?>" in both

    path.write_bytes(both)
    assert xmp.LoadAppFile(str(path)) and xmp.RemoveEmbedded(0) and xmp.RemoveEmbedded(7) and xmp.NumEmbedded == 2
    for _ in range(2):
        assert xmp.SaveAppFile(str(path)) and titles(path.read_bytes(), extension) == ["second"]
    assert not xmp.SaveToBuffer() and not xmp.LastMethodSuccess


def test_a_packet_stays_with_its_page(tmp_path):
    def page_titles(data):
        with Image.open(io.BytesIO(data)) as image:
            packets = [page.tag_v2.get(700, b"") for page in ImageSequence.Iterator(image)]
        return [b"".join(re.findall(rb"<dc:source>(\w+)", packet)) for packet in packets]

    xmp, pages = vantrel2.Xmp(), io.BytesIO()
    with TiffImagePlugin.AppendingTiffWriter(pages) as writer:
        for title in "one", "two":
            picture().save(writer, "TIFF", tiffinfo={700: compact(packet(xmp, title)).encode()})
            writer.newFrame()
    assert xmp.LoadFromBuffer(pages.getbuffer(), "tif") and xmp.RemoveEmbedded(0)
    assert page_titles(xmp.SaveToBuffer()) == [b"", b"two"]
    assert xmp.Append(packet(xmp, "new")) and page_titles(xmp.SaveToBuffer()) == [b"new", b"two"]


@pytest.mark.parametrize("wrapper", ["{}", "<x:xapmeta xmlns:x='adobe:ns:meta/'>{}</x:xapmeta>"])
def test_a_packet_without_xmpmeta_can_be_edited(tmp_path, wrapper):
    old = wrapper.format("""<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>
        <rdf:Description xmlns:dc='http://purl.org/dc/elements/1.1/' dc:source='old'/></rdf:RDF>""").encode()
    path, xmp = tmp_path / "image.tif", vantrel2.Xmp()
    picture().save(path, tiffinfo={700: b"<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>" + old + b"<?xpacket end='w'?>"})
    assert xmp.LoadAppFile(str(path))
    document = xmp.GetEmbedded(0)
    assert xmp.GetSimpleStr(document, "dc:source") == "old"
    assert xmp.SaveAppFile(str(path)) and old in path.read_bytes()

    assert xmp.RemoveSimple(document, "dc:source") and xmp.AddSimpleStr(document, "dc:format", "tiff")
    assert xmp.RemoveSimple(document, "dc:format") and document.NumChildren == 0
    assert xmp.SaveAppFile(str(path)) and "Source" not in tags(path)
    assert xmp.AddSimpleStr(document, "photoshop:City", "Oslo")
    assert xmp.SaveAppFile(str(path)) and tags(path)["City"] == "Oslo"


def tiny_tiff(*extra_entries, next_ifd=0):
    """Two one-pixel strips at offsets 8 and 9, listed as SHORTs, and four bytes for other uses at 10."""
    entries = sorted([(256, 3, 1, 1), (257, 3, 1, 2), (258, 3, 1, 8), (262, 3, 1, 1), (273, 3, 2, 8 | 9 << 16),
                      (278, 3, 1, 1), (279, 3, 2, 1 | 1 << 16), *extra_entries])
    directory = struct.pack("<H", len(entries)) + b"".join(struct.pack("<HHII", *entry) for entry in entries)
    return b"II*\0" + struct.pack("<I", 14) + b"\x11\x22MINI" + directory + struct.pack("<I", next_ifd)


def rewritten(data, extension):
    xmp = vantrel2.Xmp()
    xmp.LoadFromBuffer(memoryview(data), extension)
    xmp.GetEmbedded(0)
    xmp.Append(packet(xmp, "new"))
    saved = bytes(xmp.SaveToBuffer())
    return saved if xmp.LastMethodSuccess else None


def test_unusual_tiff_layouts():
    with Image.open(io.BytesIO(rewritten(tiny_tiff((513, 4, 1, 10), (514, 4, 1, 4), next_ifd=14), "tif"))) as image:
        assert (image.n_frames, image.tobytes()) == (1, b"\x11\x22")
        thumbnail_offset = image.tag_v2[513]
    assert rewritten(tiny_tiff((513, 4, 1, 10), (514, 4, 1, 4)), "tif")[thumbnail_offset:][:4] == b"MINI"
    assert rewritten(tiny_tiff((330, 4, 1, 14)), "tif")
    for entry in (513, 4, 1, 10), (519, 4, 1, 10), (270, 2, 0xFFFFFFFF, 10), (34665, 4, 1, 9999):
        assert rewritten(tiny_tiff(entry), "tif") is None


@pytest.mark.parametrize("kind, extension", [("jpeg", "jpg"), ("-t -w 16 -l 16", "tif")])
def test_cut_and_garbled_images_are_survived(tmp_path, kind, extension):
    data, rng = rewritten(make_image(tmp_path, kind).read_bytes(), extension), random.Random(2)
    assert all(rewritten(data[:end], extension) is None for end in range(200))
    for _ in range(300):
        garbled = bytearray(data)
        garbled[rng.randrange(250)] = rng.choice([0, 1, 0xFF, rng.randrange(256)])
        rewritten(bytes(garbled), extension)


def test_a_failed_save_leaves_the_file(tmp_path):
    path, xmp = make_image(tmp_path, "jpeg"), vantrel2.Xmp()
    before = path.read_bytes()
    assert xmp.LoadAppFile(str(path)) and xmp.Append(packet(xmp, "x" * 65000))
    assert not xmp.SaveAppFile(str(path)) and "XMP is too large for a JPG segment." in xmp.LastErrorText
    assert path.read_bytes() == before
    assert not xmp.LoadFromBuffer(memoryview(before), "png") and "Unrecognized file type" in xmp.LastErrorText


@pytest.mark.parametrize("inner, form", [
    (True, "<my:S><rdf:Description><my:b>2</my:b></rdf:Description></my:S>"),
    (False, '<my:S rdf:parseType="Resource"><my:b>2</my:b></my:S>'),
])
def test_structures(inner, form):
    xmp = configured(vantrel2.Xmp(), StructInnerDescrip=inner)
    document = xmp.NewXmp()
    xmp.AddNsMapping(" xmlns:my ", "urn:mine")
    assert xmp.AddStructProp(document, "my:S", "my:a", "1") and xmp.AddStructProp(document, "my:S", "my:b", "2")
    assert strings(xmp.GetStructPropNames(document, "my:S")) == ["my:a", "my:b"]
    assert xmp.GetStructValue(document, "my:S", "my:a") == "1" and xmp.RemoveStructProp(document, "my:S", "my:a")
    assert f'<rdf:Description rdf:about="" xmlns:my="urn:mine">{form}</rdf:Description>' in compact(document)
    assert xmp.RemoveStruct(document, "my:S") and document.FirstChild().NumChildren == 0


def test_arrays_attributes_and_removal():
    xmp, values = vantrel2.Xmp(), vantrel2.StringArray()
    description = '<m><rdf:RDF><rdf:Description xmlns:dc="u" dc:format="png"{}</rdf:RDF></m>'
    document = load(description.format("/>"))
    values.Append(" a&b ")
    assert xmp.AddArray(document, "bag", "dc:creator", values) and xmp.AddArray(document, "RDF:SEQ", "dc:creator", values)
    array = "><dc:creator><rdf:Seq><rdf:li>a&amp;b</rdf:li></rdf:Seq></dc:creator></rdf:Description>"
    assert compact(document) == description.format(array)

    assert xmp.GetArray(document, "no:list") is None and xmp.RemoveSimple(document, "no:thing")
    assert xmp.RemoveArray(document, "dc:creator") and compact(document) == description.format("/>")
    assert xmp.AddSimpleInt(document, "dc:format", 5) and xmp.GetSimpleStr(document, "dc:format") == "5"
    assert xmp.RemoveSimple(document, "dc:format") and xmp.GetSimpleInt(document, "dc:format") == -1
