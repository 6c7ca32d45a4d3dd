"""The conventions that every type shares: conversions, LastMethodSuccess, lifetime and the interpreter lock."""
import array
import ast
import inspect
import os
import pydoc
import threading
from pathlib import Path

import pytest
import vantrel2
from support import peak_growth, run, run_python
from vantrel2 import BinData, DtObj, Global, Log, StringArray, StringBuilder

TYPES = [value for value in vars(vantrel2).values() if isinstance(value, type)]


@pytest.mark.parametrize("cls", TYPES)
def test_a_new_object_can_show_and_take_back_every_property(cls):
    obj = cls()
    assert obj.LastMethodSuccess
    for name, member in vars(cls).items():
        if type(member).__name__ == "getset_descriptor":
            value = getattr(obj, name)
            try:
                setattr(obj, name, value)
            except AttributeError:
                pass  # read-only


@pytest.mark.parametrize("arguments, keywords", [((1,), {}), ((), {"RequireSslCertVerify": True})])
def test_a_constructor_refuses_settings_that_it_would_drop(arguments, keywords):
    with pytest.raises(TypeError, match="takes no arguments"):
        vantrel2.Http(*arguments, **keywords)


def test_help_shows_the_summaries_and_signatures_of_the_stub_file():
    stub = ast.parse(Path(vantrel2.__file__).with_name("vantrel2.pyi").read_text())
    for node, cls in zip(stub.body, TYPES):
        assert cls.__doc__ == ast.get_docstring(node)
        assert str(inspect.signature(cls)) == "()"
        for item in node.body:
            if isinstance(item, ast.FunctionDef) and not item.decorator_list:
                method = getattr(cls, item.name)
                assert method.__doc__ == ast.get_docstring(item)
                stub_parameters = [argument.arg for argument in item.args.posonlyargs + item.args.args]
                assert list(inspect.signature(method).parameters) == stub_parameters
            elif isinstance(item, ast.FunctionDef):
                assert vars(cls)[item.name].__doc__ == ast.get_docstring(item)
    assert "Compresses a file into another" in pydoc.render_doc(vantrel2.Gzip)


def test_the_stub_file_describes_the_module():
    stub = ast.parse(Path(vantrel2.__file__).with_name("vantrel2.pyi").read_text())
    assert [node.name for node in stub.body] == [cls.__name__ for cls in TYPES] == sorted(cls.__name__ for cls in TYPES)
    for node, cls in zip(stub.body, TYPES):
        members = {item.target.id if isinstance(item, ast.AnnAssign) else getattr(item, "name", None) for item in node.body}
        assert members - {None} == {name for name in vars(cls) if not name.startswith("__")}


def test_the_library_exports_only_its_entry_points():
    symbols = run("nm", "--dynamic", "--defined-only", "--demangle", "--format=just-symbols", vantrel2.__file__).decode()
    names = {line.split("::")[0] for line in symbols.splitlines()}
    assert names == {"PyInit_vantrel2", "Cvantrel", "fnvantrel", "nvantrel"}


def released_view():
    view = memoryview(b"x")
    view.release()
    return view


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda: StringBuilder().Append(None), TypeError, "string type required"),
        (lambda: StringBuilder().Append("a.txt\0.png"), ValueError, "null character"),
        (lambda: StringBuilder().Append("\ud800"), UnicodeEncodeError, "surrogates"),
        (lambda: StringBuilder().Append(), TypeError, "exactly 1 argument"),
        (lambda: StringBuilder().AppendInt(2**31), OverflowError, "32 bits"),
        (lambda: StringBuilder().AppendInt(1.0), TypeError, "float"),
        (lambda: StringBuilder().AppendSb(None), TypeError, "StringBuilder"),
        (lambda: StringBuilder().AppendSb(BinData()), TypeError, "StringBuilder"),
        (lambda: BinData().AppendBinary(b"x"), TypeError, "^memoryview type required"),
        (lambda: BinData().AppendBinary(released_view()), TypeError, "contiguous memoryview type required"),
        (lambda: setattr(Log(), "DebugLogFilePath", 1), TypeError, "string type required"),
        (lambda: setattr(Log(), "VerboseLogging", 0.5), TypeError, "boolean type required"),
        (lambda: setattr(DtObj(), "Year", "1"), TypeError, "integer type required"),
        (lambda: setattr(DtObj(), "Year", -(2**31) - 1), OverflowError, "32 bits"),
        (lambda: setattr(Global(), "DnsTimeToLive", -1), OverflowError, "32 bits"),
        (lambda: delattr(DtObj(), "Year"), TypeError, "null object"),
    ],
)
def test_wrong_arguments_raise(call, error, message):
    with pytest.raises(error, match=message):
        call()


def test_any_memoryview_goes_in_and_a_read_only_one_comes_out():
    data = BinData()
    for view in memoryview(b"abcd")[::2], memoryview(bytearray(b"e")), memoryview(array.array("H", [0x6666])), memoryview(b""):
        assert data.AppendBinary(view)
    assert data.GetBinary() == b"aceff" and data.GetBinary().readonly


def test_text_loses_a_byte_order_mark_and_bad_bytes_never_raise():
    log = Log()
    log.LogDataMax("\ufefftag", "é", 1)
    assert "  tag: \ufffd...\r\n" in log.LastErrorText


def test_only_actions_record_their_success():
    data = BinData()
    assert data.GetBinaryChunk(0, 1) == b"" and not data.LastMethodSuccess
    assert data.ContentsEqual(data) and data.GetInt2(0, True) == 0 and not data.LastMethodSuccess
    assert data.Clear() and data.LastMethodSuccess
    with pytest.raises(TypeError):
        data.AppendBinary(None)
    assert not data.LastMethodSuccess


def test_a_subclass_is_accepted_as_its_base():
    class Greeting(StringBuilder):
        pass

    greeting, other = Greeting(), StringBuilder()
    assert greeting.Append("hello") and other.AppendSb(greeting) and other.GetAsString() == "hello"


LEAK_SETUP = """
import sys
from vantrel2 import BinData, Log, StringBuilder
text, view, data = "x" * 1000, memoryview(bytes(1000)), BinData()
"""

# Counted here, once the setup's code (which holds the text as a constant) is gone.
LEAK_CALLS = """
before = sys.getrefcount(text), sys.getrefcount(view), sys.getrefcount(data)
for _ in range(100_000):
    StringBuilder().Append(text)
    data.LoadBinary(view)
    data.GetBinary()
    try:
        Log().LogDataHex(view, view)
    except TypeError:
        pass
assert (sys.getrefcount(text), sys.getrefcount(view), sys.getrefcount(data)) == before
view.release()  # would raise if a call still held it
"""


def test_calls_leak_neither_references_nor_memory():
    grown, _ = peak_growth(LEAK_SETUP, LEAK_CALLS)
    # A sanitizer keeps freed memory back on purpose.
    assert os.environ["VANTREL_PRELOAD"] or grown < 20_000 << 10, grown


def test_a_property_of_a_busy_object_lets_other_threads_run(tmp_path):
    pipe = tmp_path / "pipe"
    os.mkfifo(pipe)
    data, sizes = BinData(), []
    loader = threading.Thread(target=data.LoadFile, args=[str(pipe)])
    loader.start()
    with pipe.open("wb") as writer:  # returns once the loader, which holds the object, has opened the other end
        reader = threading.Thread(target=lambda: sizes.append(data.NumBytes))
        reader.start()
        reader.join(0.1)
        writer.write(b"abc")
    loader.join()
    reader.join()
    assert sizes == [3]


def test_a_brief_method_of_a_busy_object_waits_without_holding_up_other_threads(tmp_path):
    pipe = tmp_path / "pipe"
    os.mkfifo(pipe)
    builder = StringBuilder()
    loader = threading.Thread(target=builder.LoadFile, args=[str(pipe), "utf-8"])
    loader.start()
    with pipe.open("wb") as writer:
        appender = threading.Thread(target=builder.Append, args=["d"])
        appender.start()
        appender.join(0.1)
        writer.write(b"abc")
    loader.join()
    appender.join()
    assert builder.GetAsString() == "abcd"


def test_two_objects_used_as_each_others_argument_do_not_deadlock():
    a, b = StringArray(), StringArray()
    threads = [threading.Thread(target=lambda x=x, y=y: [x.Union(y) for _ in range(20_000)]) for x, y in [(a, b), (b, a)]]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()


def test_the_interpreter_can_exit_while_daemon_threads_are_inside_methods():
    program = """
import threading, time, vantrel2
def churn():
    data = vantrel2.BinData()
    while True:
        data.LoadBinary(memoryview(b"x" * 1000))
for _ in range(4):
    threading.Thread(target=churn, daemon=True).start()
time.sleep(0.05)
"""
    run_python("-c", program)


def unzip_below_a_file(tmp_path):
    (tmp_path / "plain").write_text("x")
    archive = vantrel2.Zip()
    assert archive.NewZip(str(tmp_path / "a.zip")) and archive.AppendString("a.txt", "hello")
    return archive, lambda: archive.Unzip(str(tmp_path / "plain" / "below"))


def blocks_of_no_file(tmp_path):
    files = vantrel2.FileAccess()
    return files, lambda: files.GetNumBlocks(512)


def unreadable_date(tmp_path):
    cache = vantrel2.Cache()
    return cache, lambda: cache.DeleteOlderStr("nonsense")


def nothing_to_validate(tmp_path):
    jws = vantrel2.Jws()
    return jws, lambda: jws.Validate(0)


@pytest.mark.parametrize("failure", [unzip_below_a_file, blocks_of_no_file, unreadable_date, nothing_to_validate])
def test_a_number_that_means_failure_clears_last_method_success(tmp_path, failure):
    obj, call = failure(tmp_path)
    assert call() < 0 and not obj.LastMethodSuccess
