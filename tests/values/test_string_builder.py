import base64
import os

import pytest
from vantrel2 import BinData, StringBuilder

SAME = object()


def builder(text):
    result = StringBuilder()
    result.SetString(text)
    return result


@pytest.mark.parametrize(
    "before, method, arguments, result, after",
    [
        ('a,"say ""hi""",c', "GetNth", (1, ",", True, False), 'say "hi"', SAME),
        ("a", "SetNth", (3, "x", ",", False, False), True, "a,,,x"),
        ("a", "SetNth", (-1, "x", ",", False, False), False, SAME),
        ("cat_food", "ContainsWord", ("cat", True), False, SAME),
        ("Ёж и ЁЖ", "Contains", ("И ёж", False), True, SAME),
        ("猫 cat concat", "ReplaceWord", ("cat", "犬"), 1, "猫 犬 concat"),
        ("Äa äA", "ReplaceNoCase", ("äa", "-"), 2, "- -"),
        ("(a)(x)(x", "ReplaceBetween", ("(", ")", "x", "y"), 2, "(a)(y)(x"),
        ("(a)(b)", "ReplaceAllBetween", ("(", ")", "z", True), True, "z(b)"),
        ("a.b.c", "ReplaceAfterFinal", (".", "z"), True, "a.b.z"),
        ("a.b.c", "RemoveAfterFinal", (".",), True, "a.b"),
        ("a.b.c", "RemoveBefore", (".",), True, "b.c"),
        ("a.b.c", "GetAfterFinal", (".", True), "c", "a.b"),
        ("abc", "GetBefore", ("x", True), "abc", ""),
        ("[1] k [2]", "GetAfterBetween", ("k", "[", "]"), "2", SAME),
        ("one\ntwo\nthree", "LastNLines", (2, True), "two\r\nthree", SAME),
        ("one\ntwo\nthree\n", "LastNLines", (2, False), "three\n", SAME),
        ("abcdef", "GetRange", (3, 100, True), "def", "abc"),
        ("abcdef", "GetRange", (-5, -1, False), "abcdef", SAME),
        ("😀é😀", "GetRange", (2, 1, True), "é", "😀😀"),
        ("a😀", "Shorten", (2,), True, "a"),
        ("straße ×", "ToUppercase", (), True, "STRAßE ×"),
        (" a \t\r\n b ", "TrimInsideSpaces", (), True, " a b "),
        ("a\rb\nc\r\n", "ToCRLF", (), True, "a\r\nb\r\nc\r\n"),
        ("&eacute;&#x1F600;&lt;", "EntityDecode", (), True, "é😀<"),
        ("a&#0;b&#1234567;", "EntityDecode", (), True, "ab&#1234567;"),
        ("bücher", "PunyEncode", (), True, "bücher".encode("punycode").decode()),
        ("bcher-kva", "PunyDecode", (), True, "bücher"),
        ("é", "Encode", ("base64", "utf-16"), True, base64.b64encode("é".encode("utf-16-le")).decode()),
        ("E9", "Decode", ("hex", "windows-1252"), True, "é"),
        ("0OIl", "Decode", ("base58", "utf-8"), False, SAME),
        ("text", "Encode", ("hex", "x-iscii-de"), False, SAME),
        ("4142", "Decode", ("hex", "x-iscii-de"), False, SAME),
        ("610000", "Decode", ("hex", "utf-8"), True, "a"),
        ("a", "DecodeAndAppend", ("%C3%A9", "url", "utf-8"), True, "aé"),
        ("a", "AppendEncoded", (memoryview(b"\x01"), "hex"), True, "a01"),
        ("a", "AppendEncoded", (memoryview(b"\x01"), "no such encoding"), False, SAME),
    ],
)
def test_edits_and_searches(before, method, arguments, result, after):
    text = builder(before)
    assert getattr(text, method)(*arguments) == result
    after = before if after is SAME else after
    assert (text.GetAsString(), text.Length) == (after, len(after.encode("utf-16-le")) // 2)


def test_appending_a_range_of_bytes():
    data, text = BinData(), StringBuilder()
    assert not text.AppendBd(data, "utf-8", 0, 0)
    data.AppendString("abcde", "ascii")
    assert text.AppendBd(data, "", 2, 0) and not text.AppendBd(data, "", 2, 4)
    assert text.GetAsString() == "cde"


def test_obfuscation_hides_and_restores():
    text = builder("a secret: é")
    text.Obfuscate()
    assert "secret" not in text.GetAsString()
    text.Unobfuscate()
    assert text.GetAsString() == "a secret: é"


def test_files(tmp_path):
    path, text = tmp_path / "text", builder("日本語")
    assert text.WriteFile(str(path), "utf-8", True) and path.read_bytes() == "日本語".encode("utf-8-sig")
    assert text.WriteFileIfModified(str(path), "shift_jis", False) and path.read_bytes() == "日本語".encode("shift_jis")
    os.utime(path, (0, 0))
    assert text.WriteFileIfModified(str(path), "shift_jis", False) and path.stat().st_mtime == 0
    assert not text.LoadFile(str(path), "utf-8-verify") and text.Length == 0
    assert text.LoadFile(str(path), "shift_jis") and text.GetAsString() == "日本語"
