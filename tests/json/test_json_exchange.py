"""JSON to and from the other types."""
import json

from test_json_text import loaded
from vantrel2 import BinData, DtObj, Hashtable, JsonArray, JsonObject, StringBuilder, StringTable, VnDateTime


def test_builders_and_bin_data():
    builder, data, obj = StringBuilder(), BinData(), JsonObject()
    builder.Append('{"é":"4142"}')
    assert obj.LoadSb(builder) and obj.BytesOf("é", " hex ", data) and obj.BytesOf("é", "", data)
    assert obj.UpdateBd("b", "base64", data) and not obj.UpdateBd("c", "no such encoding", data)
    assert obj.StringOfSb("b", builder) and obj.UpdateSb("s", builder)
    assert obj.EmitBd(data) and bytes(data.GetBinary()).startswith(b"AB4142{")
    assert obj.LoadBd(data)
    builder.Clear()
    assert obj.EmitSb(builder)
    assert json.loads(builder.GetAsString()) == {"é": "4142", "b": "QUI0MTQy", "s": '{"é":"4142"}QUI0MTQy'}


def test_string_arrays():
    table, obj, builder, array = StringTable(), JsonObject(), StringBuilder(), JsonArray()
    table.Append('x"')
    table.Append("y")
    assert obj.AppendStringArray("a", table) and obj.ArrayOf("a").EmitSb(builder) and array.LoadSb(builder)
    assert json.loads(array.Emit()) == ['x"', "y"]


def test_dates():
    obj = loaded('{"a":["2024-03-05T14:03:09+01:00",86400]}')
    fields, instant = DtObj(), VnDateTime()
    assert obj.DtOf("a[0]", False, fields) and (fields.Year, fields.Day, fields.Hour, fields.Utc) == (2024, 5, 13, True)
    assert obj.ArrayOf("a").DtAt(1, False, fields) and (fields.Year, fields.Day) == (1970, 2)
    assert obj.ArrayOf("a").DateAt(0, instant) and instant.GetAsUnixTime(False) == 1709643789
    assert not obj.DateOf("b", instant) and "Invalid path." in obj.LastErrorText


def test_substitutions():
    text = '{"e":{},"n":"{$i.count}","s":["{{$name}}","{$missing}","a{$b"],"x":"{$missing}"}'
    obj, values = loaded(text), Hashtable()
    assert obj.EmitWithSubs(values, False) == text
    values.AddInt("count", 5)
    values.AddStr("name", 'B"ob')
    kept = {"n": 5, "s": ['{B"ob}', "", "a{$b"]}
    assert json.loads(obj.EmitWithSubs(values, False)) == {"e": {}, **kept, "x": ""}
    obj.EmitCompact = obj.EmitCrLf = False
    assert obj.EmitWithSubs(values, True) == json.dumps(kept, indent=2) + "\n"


def test_bare_substitutions_cannot_add_members():
    obj, values = loaded('{"a":"{$i.a}","b":"{$b.b}","c":"{$i.c}","d":"{$i.d}","e":"{$i.e}"}'), Hashtable()
    for name, value in {"a": '1,"admin":true', "b": "true", "c": "-0.5e+3", "d": "01"}.items():
        values.AddStr(name, value)
    assert json.loads(obj.EmitWithSubs(values, False)) == {
        "a": '1,"admin":true', "b": True, "c": -500.0, "d": "01", "e": ""}
