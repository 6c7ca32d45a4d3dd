"""StringArray, StringTable, Hashtable and SecureString."""
import hashlib
from urllib.parse import parse_qsl

import pytest
from lxml import etree
from support import configured
from vantrel2 import Hashtable, SecureString, StringArray, StringBuilder, StringTable


def array_of(*strings, **properties):
    array = configured(StringArray(), **properties)
    for string in strings:
        array.Append(string)
    return array


def strings_of(array):
    return [array.GetString(index) for index in range(array.Count)]


def entries_of(table):
    return [table.StringAt(index) for index in range(table.Count)]


@pytest.mark.parametrize(
    "method, arguments, after",
    [
        ("InsertAt", (-1, "z"), "q p q z"),
        ("InsertAt", (1, "z"), "q z p q"),
        ("ReplaceAt", (1, "z"), "q z q"),
        ("ReplaceAt", (5, "z"), "q p q z"),
        ("Remove", ("q",), "p"),
        ("RemoveAt", (0,), "p q"),
        ("Pop", (), "q p"),
        ("Sort", (False,), "q q p"),
        ("SplitAndAppend", ("a::::b::", "::"), "q p q a b"),
        ("Subtract", (array_of("q", "x"),), "p"),
    ],
)
def test_contains_follows_every_edit_of_an_array(method, arguments, after):
    array = array_of("q", "p", "q")
    assert array.Contains("p")
    getattr(array, method)(*arguments)
    assert strings_of(array) == after.split()
    assert [letter for letter in "abpqz" if array.Contains(letter)] == sorted(set(after.split()))


def test_an_array_can_be_its_own_argument():
    array = array_of(*map(str, range(100)))
    array.Union(array)
    assert strings_of(array) == 2 * list(map(str, range(100)))
    array.Subtract(array)
    assert array.Count == 0


def test_the_rules_apply_to_new_and_to_stored_strings():
    array = array_of(" a\nb ", " a\r\nb ", Unique=True)
    assert strings_of(array) == [" a\r\nb "]
    configured(array, Crlf=False, Trim=True)
    assert strings_of(array) == ["a\nb"] and array.Contains("a\nb")


def test_a_wildcard_prefers_the_exact_case():
    assert array_of("ABC", "abx").FindFirstMatch("ab*", 0) == 1 and array_of("ABC").FindFirstMatch("ab*", 0) == 0


def test_the_text_forms_of_an_array(tmp_path):
    array = StringArray()
    assert array.LoadFromText("é\r\n\r\nb\r\n") and array.Serialize() == "w6k=,,Yg==" and array.AppendSerialized(",Yw==")
    assert array.SaveToText() == "é\r\n\r\nb\r\n\r\nc"
    path = tmp_path / "new folder" / "lines"
    assert array.SaveToFile(str(path)) and path.read_bytes() == "é\r\n\r\nb\r\n\r\nc\r\n".encode()
    for charset in "ansi", "bom-utf-8", "bom-utf-16":
        loaded = StringArray()
        assert array.SaveToFile2(str(path), charset) and loaded.LoadFromFile(str(path))
        assert strings_of(loaded) == strings_of(array)


def test_the_text_form_strips_the_strings_of_their_own_line_ends():
    array = array_of("a\n", "b")
    assert not array.Contains("a") and array.SaveToText() == "a\r\nb" and array.Contains("a")


def test_string_table(tmp_path):
    table, path = StringTable(), tmp_path / "lines"
    assert table.SplitAndAppend('b,"x,y",42abc,Ä', ",", True, False) and table.Sort(True, False)
    assert entries_of(table) == ['"x,y"', "42abc", "b", "Ä"]
    assert (table.IntAt(1), table.IntAt(4), table.FindSubstring(2, "B", False)) == (42, -1, 2)
    assert table.GetStrings(2, 5, False) == "b\nÄ\n"
    assert table.SaveToFile("utf-16", True, str(path)) and path.read_bytes().decode("utf-16-le") == table.GetStrings(0, 0, True)
    loaded = StringTable()
    assert loaded.AppendFromFile(1000, "utf-16", str(path)) and entries_of(loaded) == entries_of(table)


def test_a_hashtable_reads_a_query_and_survives_xml():
    query = "a=1&b=&d=%20x+y&%C3%A9=%3C%26%22%E7%8C%AB&a=2&+blank+=%09v+&tab=%09"
    expected = dict(parse_qsl(query, keep_blank_values=True))
    table, xml, copy, keys = Hashtable(), StringBuilder(), Hashtable(), StringTable()
    assert not table.GetKeys(keys)
    assert table.AddQueryParams(query) and table.ToXmlSb(xml) and table.GetKeys(keys)
    assert {key: table.LookupStr(key) for key in entries_of(keys)} == expected
    assert {entry[0].text: entry[1].text or "" for entry in etree.fromstring(xml.GetAsString().encode())} == expected
    assert copy.AddFromXmlSb(xml) and {key: copy.LookupStr(key) for key in expected} == expected
    assert copy.LookupInt("a") == 2 and not copy.Contains("blank")
    assert copy.Remove("a") and copy.LookupStr("a") == "" and not copy.LastMethodSuccess


def test_a_secure_string_keeps_its_hash_in_step(tmp_path):
    secret, source = configured(SecureString(), MaintainHash="sha256"), StringBuilder()
    source.Append("wörd")
    assert secret.Append("pass") and secret.AppendSb(source) and source.Length == 0 and secret.AppendSecure(secret)
    old_hash = hashlib.sha256("passwördpasswörd".encode()).hexdigest()
    assert secret.Access() == "passwördpasswörd" and secret.HashVal("hex_lower") == old_hash

    (tmp_path / "secret").write_text("other")
    secret.ReadOnly = True
    assert not secret.Append("x") and secret.LoadFile(str(tmp_path / "secret"), "utf-8")
    assert not secret.VerifyHash(old_hash, "hex") and secret.VerifyHash(hashlib.sha256(b"other").hexdigest(), "hex")
    other = SecureString()
    assert not other.SecStrEquals(secret) and other.Append("other") and other.SecStrEquals(secret)
