"""The settings of a self-extractor, writing one, and unpacking one with ExtractExe."""
import os
import random
import time
import zipfile
import zlib
from xml.etree import ElementTree

import pytest
import vantrel2
from payloads import DIRECTORY, MARKER, STORED, chunk, encrypted, files_below, make_zip, parse, payload, record
from support import configured, fails, noise, run_python, succeeds

TEXT = b"All work and no play. " * 70_000


def written(zip_):
    return bytes(succeeds(zip_, zip_.WriteExeToMemory()))


def extract(tmp_path, exe, **properties):
    (tmp_path / "in.exe").write_bytes(exe)
    zip_ = configured(vantrel2.Zip(), **properties)
    return zip_, zip_.ExtractExe(str(tmp_path / "in.exe"), str(tmp_path / "out"))


def settings_of(xml):
    return {element.tag: element.text for element in ElementTree.fromstring(xml)}


def test_properties_are_keys_of_the_settings():
    zip_ = vantrel2.Zip()
    initial = dict(AutoTemp="0", DeleteAfterSetup="0", ShowFin="0", ShowMain="1", ShowProgress="1", WaitForSetup="1",
                   Encryption="0", KeyLength="128", VersionCreatedBy="1.0.0")
    assert list(settings_of(parse(written(zip_)).settings).items()) == list(initial.items())

    texts = dict(AutoRun="SetupExe", AutoRunParams="SetupExeArgs", ExeDefaultDir="DefaultDir", ExeIconFile="IconFile",
                 ExeTitle="MainTitle", ExeUnzipCaption="MainCaption", ExeUnzipDir="UnzipDir")
    for name, key in texts.items():
        assert getattr(zip_, name) == ""
        setattr(zip_, name, text := f"<é&{name}>")
        assert getattr(zip_, name) == zip_.GetExeConfigParam(key) == settings_of(zip_.ExeXmlConfig)[key] == text
    switches = [("AutoTemp", True, "AutoTemp", "1"), ("ExeFinishNotifier", True, "ShowFin", "1"),
                ("ExeNoInterface", True, "ShowMain", "0"), ("ExeSilentProgress", True, "ShowProgress", "0"),
                ("ExeWaitForSetup", False, "WaitForSetup", "0"), ("Encryption", 4, "Encryption", "1"),
                ("EncryptKeyLength", 192, "KeyLength", "192")]
    for name, value, key, content in switches:
        assert getattr(zip_, name) != value
        setattr(zip_, name, value)
        assert getattr(zip_, name) == value and zip_.GetExeConfigParam(key) == content

    zip_.ExeXmlConfig = "<SfxConfig><AutoTemp> TRUE </AutoTemp></SfxConfig>"
    assert zip_.AutoTemp and not zip_.ExeWaitForSetup
    fails(zip_, zip_.GetExeConfigParam("MainTitle"))


def test_the_runtime_has_the_version_texts_and_no_marker():
    zip_ = make_zip({}, ExeIconFile="missing.ico")
    zip_.SetExeConfigParam("CompanyName", "Ä" * 40)
    zip_.SetExeConfigParam("FileDecription", "Short")
    exe = written(zip_)
    assert "Proceeding without custom icon..." in zip_.LastErrorText
    assert exe.count(MARKER) == 1 and "[--".encode("utf-16-le") not in exe
    for text in ("Ä" * 32, "Short".ljust(50), "SelfExtract.exe".ljust(32)):
        assert (text + "\0").encode("utf-16-le") in exe


@pytest.mark.parametrize(
    "properties, password, code",
    [
        ({}, None, 2),
        (dict(Encryption=4, EncryptKeyLength=128, EncryptPassword=" пароль\t"), "пароль".encode(), 2),
        (dict(PasswordProtect=True, EncryptKeyLength=192, EncryptPassword="pw"), b"pw", 1),
    ],
)
def test_chunks_are_deflated_while_that_pays(tmp_path, properties, password, code):
    files = {"dir/text é.png": TEXT, "PHOTO.JPG": TEXT[:5000], "mixed": noise(90_000) + TEXT, "empty": b""}
    exe = written(make_zip(files, **properties))
    parsed = parse(exe, password)
    assert parsed.code == code and {name: entry.data for name, entry in parsed.entries.items()} == files
    assert [entry.chunks for entry in parsed.entries.values()] == [
        [("deflated", 90_000)] * 4 + [("deflated", 1 << 20), ("deflated", len(TEXT) - 360_000 - (1 << 20))],
        [("stored", 5000)],
        [("stored", 90_000), ("stored", 1 << 20), ("stored", len(TEXT) - (1 << 20))],
        [],
    ]
    if password:
        fails(*extract(tmp_path, exe, DecryptPassword="wrong"), "Decryption password is incorrect.")
    succeeds(*extract(tmp_path, exe, DecryptPassword=properties.get("EncryptPassword", "")))
    assert files_below(tmp_path / "out") == files


def test_every_kind_of_entry_keeps_its_time_outside_utc(tmp_path):
    summer = 1_594_000_000
    (tmp_path / "disk.txt").write_bytes(b"disk")
    os.utime(tmp_path / "disk.txt", (summer, summer))
    (tmp_path / "disk.txt").chmod(0o444)
    with zipfile.ZipFile(tmp_path / "old.zip", "w") as archive:
        for name, content in [("sub/", b""), ("nothing", b""), ("small", b"small"), ("large", bytes(40_000_001))]:
            archive.writestr(zipfile.ZipInfo(name, time.gmtime(summer + 7200)[:6]), content, zipfile.ZIP_DEFLATED, 1)
    script = """if True:
        import vantrel2
        z = vantrel2.Zip()
        assert z.OpenZip("old.zip") and z.AppendOneFileOrDir("disk.txt", False) and z.AppendNewDir("new")
        assert z.WriteExe("a.exe") and z.ExtractExe("a.exe", "out"), z.LastErrorText
    """
    run_python("-c", script, cwd=tmp_path, env={"TZ": "Europe/Berlin"})

    out = tmp_path / "out"
    assert files_below(out) == {"nothing": b"", "small": b"small", "large": bytes(40_000_001), "disk.txt": b"disk"}
    assert parse((tmp_path / "a.exe").read_bytes()).entries["disk.txt"].time == summer + 7200
    assert {(out / name).stat().st_mtime for name in ("sub", "nothing", "small", "large", "disk.txt")} == {summer}
    assert (out / "new").is_dir() and not (out / "disk.txt").stat().st_mode & 0o200
    assert sorted(os.listdir(tmp_path)) == ["a.exe", "disk.txt", "old.zip", "out"]


def test_a_failed_write_leaves_what_was_there(tmp_path):
    (tmp_path / "gone").write_bytes(b"x")
    vanished = vantrel2.Zip()
    succeeds(vanished, vanished.AppendOneFileOrDir(str(tmp_path / "gone"), False))
    (tmp_path / "gone").rename(tmp_path / "old.exe")
    for zip_, message in [
        (vanished, "Failed to append Nth file/directory to EXE."),
        (make_zip({}, Encryption=4, EncryptPassword="  "), "Need password to write encrypted EXE"),
        (make_zip({}, ExeTitle="t" * 65_536), "longer than 65535 bytes"),
        (make_zip({"n" * 65_536: b""}), "longer than 65535 bytes"),
    ]:
        for name in ("new.exe", "old.exe"):
            fails(zip_, zip_.WriteExe(str(tmp_path / name)), message)
        assert files_below(tmp_path) == {"old.exe": b"x"}

    umask = os.umask(0o026)
    try:
        assert all(vantrel2.Zip().WriteExe(str(tmp_path / name)) for name in ("new.exe", "old.exe"))
    finally:
        os.umask(umask)
    assert (tmp_path / "new.exe").stat().st_mode & 0o777 == 0o751 and os.access(tmp_path / "old.exe", os.X_OK)


def test_payloads_of_another_writer(tmp_path):
    (tmp_path / "out" / "Thumbs.db").mkdir(parents=True)
    records = record(b"C:\\tools\\x", chunk(b"1")), record(b"?", kind=3), record(b"Thumbs.db", chunk(b"2"))
    succeeds(*extract(tmp_path, MARKER[:4] + b"near miss" + payload(*records, record(b"/y"))))
    secret = record(encrypted(b"z", b"pw", 0), chunk(encrypted(b"128 bits", b"pw", 0)))
    succeeds(*extract(tmp_path, payload(secret, password=b"pw", code=0), DecryptPassword="pw"))
    assert files_below(tmp_path / "out") == {"tools/x": b"1", "y": b"", "z": b"128 bits"}


@pytest.mark.parametrize(
    "exe, message",
    [
        (b"no payload", "Failed to find marker in exe."),
        (payload()[:12], "Failed to get 1st 6 bytes."),
        (payload()[:30], "Failed to read internal exe args."),
        (payload()[:-5], "End of stream."),
        (payload(b"junk"), "File marker is invalid."),
        (payload(record(b"a/../../x")), "leads out of the target directory"),
        (payload(record(b"../x", kind=DIRECTORY)), "leads out of the target directory"),
        (payload(record(b"x", (STORED | 2_048_576).to_bytes(4, "little"))), "Too much data."),
        (payload(record(b"x", chunk(b"a" * 99)))[:-50], "Failed to read compressed data."),
        (payload(record(b"x", chunk(b"ok"), chunk(b"\xff\xff", stored=False))), "Failed to inflate data."),
        (payload(record(encrypted(b"x", b"pw", 2), chunk(bytes(16))), password=b"pw"), "Failed to decrypt data."),
    ],
    ids=lambda value: value if isinstance(value, str) else "",
)
def test_damaged_payloads_fail(tmp_path, exe, message):
    fails(*extract(tmp_path, exe, DecryptPassword="pw"), message)
    assert files_below(tmp_path) == {"in.exe": exe} and not (tmp_path / "x").exists()


def test_mangled_payloads_do_no_harm(tmp_path):
    deflated = chunk(zlib.compress(TEXT[:500])[2:-4], stored=False)
    sound = payload(record(b"d", kind=DIRECTORY), record(b"d/f", deflated, chunk(b"x")))
    rng = random.Random(2)
    for _ in range(400):
        exe = bytearray(sound)
        for place in rng.sample(range(len(MARKER), len(exe)), 2):
            exe[place] = rng.choice([0, 1, 0x2E, 0x7F, 0xFF])
        extract(tmp_path, exe)
    assert set(os.listdir(tmp_path)) == {"in.exe", "out"}
