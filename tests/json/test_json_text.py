"""Loading and emitting JSON, judged by Python's json and by RapidJSON."""
import json
import random

import pytest
import rapidjson
from support import configured, noise, succeeds
from vantrel2 import JsonArray, JsonObject

MAX_DEPTH = 1024


def loaded(text, **properties):
    obj = configured(JsonObject(), **properties)
    succeeds(obj, obj.Load(text))
    return obj


def random_text(rng):
    return "".join(rng.choices('ab "\\/\n\t\x01\x7f{}[]:,é€😀', k=rng.randrange(20)))


def random_object(rng, depth=0):
    return {random_text(rng): random_value(rng, depth + 1) for _ in range(rng.randrange(6))}


def random_value(rng, depth):
    kind = rng.randrange(6 if depth < 4 else 4)
    if kind == 4:
        return random_object(rng, depth)
    if kind == 5:
        return [random_value(rng, depth + 1) for _ in range(rng.randrange(1, 5))]
    return [random_text(rng), rng.randrange(-(2**40), 2**40), rng.random(), rng.choice([True, False, None])][kind]


def read(node, index):
    """Rebuilds a Python value through the accessors alone."""
    kind = node.TypeAt(index)
    if kind == 3:
        return read_object(node.ObjectAt(index))
    if kind == 4:
        array = node.ArrayAt(index)
        return [read(array, item) for item in range(array.Size)]
    return node.StringAt(index) if kind == 1 else json.loads(node.StringAt(index))


def read_object(obj):
    return {obj.NameAt(index): read(obj, index) for index in range(obj.Size)}


@pytest.mark.parametrize("ensure_ascii", [True, False])
@pytest.mark.parametrize("peer", [json, rapidjson])
def test_random_documents_agree_with_a_peer(peer, ensure_ascii):
    rng = random.Random(1)
    for _ in range(60):
        document = random_object(rng)
        obj = loaded(peer.dumps(document, ensure_ascii=ensure_ascii, indent=rng.choice([None, 3])))
        assert read_object(obj) == document
        copy = JsonObject()
        copy.AppendObjectCopy("copy", obj)
        assert peer.loads(obj.Emit()) == peer.loads(obj.Clone().Emit()) == peer.loads(copy.Emit())["copy"] == document


def test_only_strings_are_decoded():
    obj = loaded(r'{"string":"a\nb","bare":a\nb}')
    assert (obj.StringOf("string"), obj.StringOf("bare")) == ("a\nb", r"a\nb")


def test_indented_text():
    rng = random.Random(2)
    for _ in range(30):
        document = {"top": random_object(rng)}
        obj = loaded(json.dumps(document), EmitCompact=False)
        expected = json.dumps(document, indent=2) + "\n"
        assert obj.Emit() == expected.replace("\n", "\r\n")
        obj.EmitCrLf = False
        assert obj.Emit() == expected

    obj = loaded("{}", EmitCompact=False, EmitCrLf=False)
    assert obj.Emit() == "{}"
    obj.UpdateNewArray("a")
    assert obj.Emit() == '{\n  "a": [\n  ]\n}\n'
    assert obj.ArrayOf("a").Emit() == "[\n]\n"
    obj.Delete("a")
    assert obj.Emit() == "{\n}\n"


@pytest.mark.parametrize("text, emitted", [
    ("", "{}"),
    ("[1,2]", "{}"),
    ('\ufeff[{"a":1},{"b":2}]', '{"a":1}'),
    ('{"a":1,,"a":2,} rest', '{"a":1,"a":2}'),
    ('{"a":[1,,2,],"b":["x"|"y"],"c":[1|2}}', '{"a":[1,2],"b":["x","y"],"c":[1|2]}'),
    ('{"a":}', '{"a":}'),
    ('{"a":1,"b":2', '{"a":1}'),
    ('{"a":[1,{"b":"x', '{"a":[1,{}]}'),
    ('{a:1,"b" "c":2}', '{"b":2}'),
    (r'{"\u00e9":"\/\x","n":1.50e+3}', r'{"\u00e9":"\/\x","n":1.50e+3}'),
])
def test_the_parser_forgives(text, emitted):
    assert loaded(text).Emit() == emitted


def test_cut_and_garbled_text_loads():
    text = json.dumps({"a": [1, 'x"\\', {"b": [[], {}]}], "long name": "é😀" * 4, "p": None})
    garbled = [bytes(b'{}[]":,\\(a '[byte % 11] for byte in noise(60, seed)).decode() for seed in range(300)]
    for sample in [text[:size] for size in range(len(text))] + garbled:
        obj = loaded(sample, UncommonOptions="PostmanVariables", LowerCaseNames=True, EmitCompact=False)
        assert obj.Clone().Emit().startswith("{") and obj.Emit().startswith("{")
        JsonArray().Load("[" + sample)


def test_half_a_surrogate_pair_is_replaced():
    assert loaded(r'{"a":"\ud83d-\ude00"}').StringOf("a") == "\ufffd-\ufffd"


def test_parser_options():
    assert loaded('{"AÉ":{"B":"C"}}', LowerCaseNames=True).Emit() == '{"aé":{"b":"C"}}'
    obj = loaded('{"userId":{{uid}},"name":{{n}},"p":(a "b")}', UncommonOptions="postmanvariables")
    assert json.loads(obj.Emit()) == {"userId": 123, "name": "{{name}}", "p": '(a "b")'}


def test_nesting_is_bounded_for_loads_paths_and_copies():
    deepest = '{"a":' + "[" * (MAX_DEPTH - 1) + "]" * (MAX_DEPTH - 1) + "}"
    obj = loaded(deepest)
    assert obj.Clone().Emit() == deepest
    assert not obj.AppendObjectCopy("b", obj) and obj.Emit() == deepest
    assert not obj.Load('{"a":' + "[" * 200_000) and "nested too deeply" in obj.LastErrorText
    assert obj.Emit() == "{}"
    assert not obj.UpdateInt("a." * 200_000 + "z", 1)


def test_load_takes_the_name_of_a_regular_file(tmp_path):
    path = str(tmp_path / "a.json")
    assert loaded('{"a":[1]}').WriteFile(path)
    assert loaded(path).Emit() == '{"a":[1]}'
    for other in (str(tmp_path), path + "x", "x" * 400):
        assert loaded(other).Emit() == "{}"
    assert not JsonObject().LoadFile(path + "x")

    (tmp_path / "a.json").write_text("\ufeff[1,2,3]")
    array = JsonArray()
    assert array.Load(path) and array.Size == 3
    assert not array.Load('{"a":1}') and "Unable to get array at index 0." in array.LastErrorText
    assert array.Emit() == "[1,2,3]"


def test_predefined_documents():
    assert loaded('{"a":1}', EmitCompact=False).Predefine("sample")
    obj = loaded('{"b":2}')
    assert not obj.LoadPredefined("Sample") and obj.Emit() == '{"b":2}'
    assert obj.LoadPredefined("sample") and obj.Emit() == '{"a":1}'
