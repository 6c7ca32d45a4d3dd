"""Paths, edits, searches, and handles that share a document."""
import json
from concurrent.futures import ThreadPoolExecutor

import pytest
from test_json_text import loaded
from vantrel2 import JsonArray, JsonObject

SAMPLE = '{"a":{"b":1},"l":[0,[5],{"c":"x"}],"x.y":{"z":2},"q\\"":3,"big":2147483648,"t":"TRUE","n":"null"}'
RECORDS = '{"a":[1,{"x":"Abc","r":1},{"x":10},{"x":{"y":1}},{"x":"123","r":2}]}'


@pytest.mark.parametrize("method, argument, result", [
    ("StringOf", "a..b", "1"),
    ("StringOf", " l[1] [0]", "5"),
    ("StringOf", "l[index].c", "x"),
    ("StringOf", '"x.y".z', "2"),
    ("StringOf", r'"q\""', "3"),
    ("StringOf", "l", '[0,[5],{"c":"x"}]'),
    ("StringAt", 0, '{"b":1}'),
    ("NameAt", 3, 'q"'),
    ("IndexOf", r'q\"', 3),
    ("IndexOf", 'q"', 3),
    ("IntOf", "big", -(2**31)),
    ("BoolOf", "t", True),
    ("IsNullOf", "n", True),
    ("JsonTypeOf", "l[2]", 3),
    ("JsonTypeOf", "t", 1),
    ("JsonTypeOf", "none", -1),
    ("SizeOfArray", "l", 3),
    ("SizeOfArray", "a", -1),
    ("HasMember", "a.b", True),
    ("ObjectOf", "l", None),
    ("ArrayAt", 0, None),
])
def test_reading(method, argument, result):
    assert getattr(loaded(SAMPLE, I=2), method)(argument) == result


@pytest.mark.parametrize("path, message", [
    ("a", "Path did not end at a JSON value (3)"),
    ("a...b", "JSON member not found."),
    ("l[*]", "JSON array index out-of-bounds"),
    ("l[0", "Did not find closing ']' in JSON path."),
    ("l.c", "Value expected to be an object."),
    ("a[0]", "Value expected to be an array."),
    ("l[0][0]", "Not an array value"),
    ("l[0].c", "JSON path error: expected an object."),
    ("l[2]c", "JSON path syntax error (1)."),
    ('"a\\', "JSON path syntax error.."),
])
def test_a_bad_path_is_explained(path, message):
    obj = loaded(SAMPLE)
    assert obj.StringOf(path) == "" and not obj.LastMethodSuccess
    assert message in obj.LastErrorText


def test_path_settings_stay_with_their_object():
    obj = loaded(SAMPLE, DelimiterChar=" / ", PathPrefix=" x.y/ ")
    obj.DelimiterChar = ""
    assert obj.UpdateInt("w/v", 7) and obj.IntOf("z") == 2
    child = obj.ObjectOf("w")
    assert (child.DelimiterChar, child.PathPrefix, child.Emit()) == (".", "", '{"v":7}')


@pytest.mark.parametrize("before, call, result, after", [
    ("{}", ("UpdateString", "a.b[5].c", '"\\\t\x01/'), True, r'{"a":{"b":[{"c":"\"\\\t\u0001/"}]}}'),
    ('{"a":[1]}', ("SetBoolOf", "a[][]", 2), True, '{"a":[1,[true]]}'),
    ('{"a":[1]}', ("UpdateNull", "a"), True, '{"a":null}'),
    ('{"a":{"x":1}}', ("UpdateInt", "a", 1), False, None),
    ("{}", ("UpdateNumber", "n", "3,5"), True, '{"n":3.5}'),
    ('{"a":{"x":1}}', ("UpdateNewObject", "a"), True, None),
    ('{"a":[]}', ("UpdateNewObject", "a[0]"), True, '{"a":[{}]}'),
    ('{"a":[1,2]}', ("UpdateNewArray", "a"), True, '{"a":[]}'),
    ('{"a":{"x":1}}', ("UpdateNewArray", "a"), False, None),
    ('{"a":{"x":1}}', ("SetNumberAt", 0, "1,5"), True, '{"a":1.5}'),
    ('{"a":1}', ("SetNullAt", 1), False, None),
    ('{"a":1}', ("AddIntAt", 0, "b", 2), True, '{"b":2,"a":1}'),
    ('{"a":1}', ("AddArrayAt", 5, "a"), True, '{"a":1,"a":[]}'),
    ('{"a":1,"a":2}', ("Rename", "a", "b"), True, '{"b":1,"a":2}'),
    ('{"a":1}', ("Rename", "a", 'b","c'), True, r'{"b\",\"c":1}'),
    ("{}", ("AppendInt", 'a":1,"b', 2), True, r'{"a\":1,\"b":2}'),
    ("{}", ("AddIntAt", 0, "\\t\t\\", 1), True, r'{"\t\t\\":1}'),
    ('{"a":1}', ("DeleteAt", 7), True, None),
    ('{"a":1}', ("Delete", "b"), False, None),
    ('{"a":1,"b":2,"c":3}', ("MoveMember", 0, -1), True, '{"b":2,"c":3,"a":1}'),
    ('{"a":1,"b":2,"c":3}', ("MoveMember", 2, 1), True, '{"a":1,"c":3,"b":2}'),
    ('{"a":1,"b":2}', ("MoveMember", 0, 2), False, None),
    ('{"a":1,"b":2}', ("Swap", 0, 1), True, '{"b":2,"a":1}'),
    ('{"a":1}', ("Swap", 9, 9), True, None),
    (RECORDS, ("DeleteRecords", "a", "x", "1*", True), 2, '{"a":[1,{"x":"Abc","r":1},{"x":{"y":1}}]}'),
    (RECORDS, ("FindRecordString", "a", "x", "ABC", False, "r"), "1", None),
    (RECORDS, ("FindRecordString", "a", "x", "1*", True, "r"), "", None),
    (RECORDS, ("FindRecord", "a", "x", "ABC", True), None, None),
    ('{"x":1}', ("FirebasePut", "/", "null"), True, "{}"),
    ("{}", ("FirebasePut", "a/b.c", " -1.5 "), True, '{"a":{"b.c":-1.5}}'),
    ("{}", ("FirebasePut", "a", "1e5"), True, '{"a":"1e5"}'),
    ("{}", ("FirebasePut", "a", '"x"'), True, '{"a":"x"}'),
    ("{}", ("FirebasePut", "a", '[1,"x"]'), True, '{"a":[1,"x"]}'),
    ('{"a":{"x":2}}', ("FirebasePut", "a", '{"c":1}'), True, '{"a":{"c":1}}'),
    ('{"a":{"b":1,"c":2}}', ("FirebasePut", "a/b", "null"), True, '{"a":{"c":2}}'),
    ('{"a":[1,2]}', ("FirebasePut", "a[0]", "null"), True, '{"a":[null,2]}'),
    ("{}", ("FirebasePatch", "a", r'{"q\"":[1]}'), True, r'{"a":{"q\"":[1]}}'),
    ("{}", ("FirebasePatch", "/", '{"b":1}'), False, None),
    ("{}", ("FirebasePatch", "a", "[1,2]"), False, None),
    ("{}", ("FirebaseApplyEvent", " PUT ", '{"path":"/a","data":"123"}'), True, '{"a":"123"}'),
    ("{}", ("FirebaseApplyEvent", "put", '{"path":"/a","data":1e5}'), True, '{"a":1e5}'),
    ("{}", ("FirebaseApplyEvent", "put", '{"path":"/","data":{"a":[1]}}'), True, '{"a":[1]}'),
    ('{"a":{"b":1}}', ("FirebaseApplyEvent", "patch", '{"path":"/a","data":{"b":{},"e":[1]}}'), True, '{"a":{"b":{},"e":[1]}}'),
    ("{}", ("FirebaseApplyEvent", "keep-alive", "null"), True, None),
    ("{}", ("FirebaseApplyEvent", "put", '{"path":"/a"}'), False, None),
    ("{}", ("FirebaseApplyEvent", "cancel", '{"path":"/a","data":1}'), False, None),
])
def test_object_operations(before, call, result, after):
    obj = loaded(before)
    assert getattr(obj, call[0])(*call[1:]) == result
    assert obj.Emit() == (after or before)


@pytest.mark.parametrize("call, result, after", [
    (("AddStringAt", 0, '"'), True, r'["\"","ABC",[1],{"k":"v"}]'),
    (("AddIntAt", 9, 7), True, '["ABC",[1],{"k":"v"},7]'),
    (("SetNullAt", 1), True, '["ABC",null,{"k":"v"}]'),
    (("SetStringAt", 2, "x"), False, None),
    (("DeleteAt", 1), True, '["ABC",{"k":"v"}]'),
    (("DeleteAt", 3), False, None),
    (("Swap", 0, 2), True, '[{"k":"v"},[1],"ABC"]'),
    (("Swap", 0, 99), False, None),
    (("Clear",), None, "[]"),
    (("FindString", "ab*", False), 0, None),
    (("FindString", "ab*", True), -1, None),
    (("FindObject", "k", "*", True), 2, None),
    (("ObjectAt", -1), None, None),
])
def test_array_operations(call, result, after):
    before = '["ABC",[1],{"k":"v"}]'
    array = JsonArray()
    assert array.Load(before)
    assert getattr(array, call[0])(*call[1:]) == result
    assert array.Emit() == (after or before)


def test_new_objects_are_empty():
    obj, array = JsonObject(), JsonArray()
    assert (obj.Size, obj.TypeAt(0), obj.GetDocRoot(), obj.Emit(), obj.TypeAt(0)) == (0, 0, None, "{}", -1)
    assert (array.Size, array.TypeAt(0), array.Emit()) == (0, -1, "[]")


def test_handles_share_the_document_and_outlive_their_parent():
    obj = loaded(RECORDS)
    record = obj.FindRecord("a", "x", "10", True)
    assert record.Load('{"new":{"k":0}}') and obj.FindObjectWithMember("k").Emit() == '{"k":0}'
    del obj
    record.Clear()
    assert record.GetDocRoot().Emit() == RECORDS.replace('{"x":10}', "{}")


def test_an_orphan_fails_cleanly_and_cannot_harm_its_former_document():
    obj = loaded('{"a":{"b":[1]},"keep":1}')
    child, array = obj.ObjectOf("a"), obj.ArrayOf("a.b")
    obj.Delete("a")
    assert (child.Size, child.Emit(), child.Clone(), child.UpdateInt("x", 1), child.AppendInt("x", 1)) == (0, "", None, False, False)
    assert (array.Size, array.Emit(), array.AddNullAt(-1)) == (0, "", False)
    assert child.Load('{"x":2}')
    assert (child.Emit(), obj.Emit()) == ('{"x":2}', '{"keep":1}')


def test_copies_take_the_source_as_it_was():
    obj = loaded(r'{"q\"":[1]}')
    array = obj.ArrayAt(0)
    assert array.AppendArrayItems(array) and array.AddObjectCopyAt(0, obj) and obj.AddArrayCopyAt(0, "c", array)
    items = [{'q"': [1, 1]}, 1, 1]
    assert json.loads(obj.Emit()) == {"c": items, 'q"': items}


def test_names_are_found_in_a_large_object_while_it_changes():
    obj, names = JsonObject(), [f"m{number}" for number in range(100)]

    def check():
        assert [obj.IndexOf(name) for name in names] == [names.index(name) for name in names]

    for name in names:
        obj.UpdateInt(name, 0)
    check()
    for edit, mirror in [
        (lambda: obj.AppendInt("m5", 1), lambda: names.append("m5")),
        (lambda: obj.AddNullAt(0, "m50"), lambda: names.insert(0, "m50")),
        (lambda: obj.Delete("m5"), lambda: names.remove("m5")),
        (lambda: obj.RenameAt(3, "other"), lambda: names.__setitem__(3, "other")),
        (lambda: obj.MoveMember(1, -1), lambda: names.append(names.pop(1))),
        (lambda: obj.Swap(0, 1), lambda: names.insert(0, names.pop(1))),
    ]:
        assert edit()
        mirror()
        check()


def test_threads_may_share_a_document():
    root = loaded('{"a":{}}')

    def churn(handle):
        for _ in range(300):
            handle.Load('{"a":{"b":[1,2,3]}}')
            child = handle.ObjectOf("a")
            assert child is None or child.Emit() in ("", '{"b":[1,2,3]}')

    with ThreadPoolExecutor(4) as pool:
        list(pool.map(churn, [root.GetDocRoot() for _ in range(4)]))


def test_a_name_that_is_no_escaped_form_is_found_as_it_was_stored():
    obj = JsonObject()
    assert obj.UpdateInt('a"b', 1) and obj.UpdateInt('a"b', 2) and obj.Size == 1
    assert (obj.IntOf('a"b'), obj.IndexOf('a"b'), obj.NameAt(0)) == (2, 0, 'a"b')
    assert obj.Delete('a"b') and obj.Emit() == "{}"
