"""The log behind LastErrorText and its renderings."""
import re

import pytest

from lxml import etree
from vantrel2 import Log, StringArray


def sample():
    log = Log()
    log.Clear("Root")
    log.EnterContext("step")
    log.LogInfo("a < b")
    log.EnterContext("silent")
    log.LeaveContext()
    log.LogData(" my tag ", "x]]>y")
    log.LogData("  ", "dropped")
    log.LogError("no")
    log.LeaveContext()
    log.LeaveContext()
    return log


def test_text_and_html():
    assert sample().LastErrorText == "Root:\r\n  step:\r\n    a < b\r\n    my_tag: x]]>y\r\n    no\r\n  --step\r\n--Root\r\n"
    assert sample().LastErrorHtml.split("\r\n") == [
        "Root:<blockquote>", "step:<blockquote>", "a &lt; b<br>", "my_tag: x]]&gt;y<br>", "no<br>",
        "</blockquote>", "</blockquote>", "",
    ]


def test_xml_is_well_formed_and_can_be_saved(tmp_path):
    log = sample()
    assert not log.SaveLastError("  ") and log.SaveLastError(f" {tmp_path}/log.xml ")
    step = etree.parse(str(tmp_path / "log.xml")).find("step")
    assert [(line.tag, line.text) for line in step] == [("info", "a < b"), ("my_tag", "x]]>y"), ("error", "no")]


@pytest.mark.parametrize(
    "name, tag, value, element, text",
    [
        ("step", "t", "<![CDATA[ a ]]> < b", "t", "<![CDATA[ a ]]> < b"),
        ("step", "t", "x]]>]]>y\n", "t", "x]]>]]>y\n"),
        ("a<b c", "1:x", "a\x01b", "_1_x", "a\ufffdb"),
        ("étape", "é", "plain", "é", "plain"),
    ],
)
def test_xml_loads_back_whatever_the_caller_logged(name, tag, value, element, text):
    log = Log()
    log.EnterContext(name)
    log.LogData(tag, value)
    log.LeaveContext()
    (context,) = etree.fromstring(log.LastErrorXml.encode())
    assert [(line.tag, line.text) for line in context] == [(element, text)]
    assert name in log.LastErrorText and f"{tag}: {value}" in log.LastErrorText


def test_typed_lines():
    log = Log()
    log.LogDataHex("hex", memoryview(b"\x01\xab"))
    log.LogDataHex("none", memoryview(b""))
    log.LogDataBase64("b64", memoryview(b"abc"))
    log.LogDataMax("cut", "abcdef", 3)
    log.LogDataMax("whole", "abcdef", -1)
    log.LogInt64("big", -(2**40))
    assert log.LastErrorText.split("\r\n  ")[1:6] == ["hex: 01AB", "none: (empty)", "b64: YWJj", "cut: abc...", "whole: abcdef"]
    assert "big: -1099511627776" in log.LastErrorText


def test_a_full_context_drops_lines_without_losing_its_place():
    log = Log()
    log.EnterContext("full")
    for number in range(10_001):
        log.LogInt("n", number)
    # The calls of the library keep a few error lines beyond the cap, to say why they failed; a program's own log does
    # not.
    log.LogError("dropped too")
    log.EnterContext("refused")
    log.LeaveContext()
    log.LogInfo("still inside")
    log.LeaveContext()
    log.LogInfo("outside")
    assert log.LastErrorText.endswith("    n: 9999\r\n  --full\r\n  outside\r\n--VantrelLog\r\n")


def test_each_call_starts_a_new_log_with_the_header_and_the_debug_file_keeps_all(tmp_path):
    strings = StringArray()
    strings.DebugLogFilePath = str(tmp_path / "debug.log")
    strings.Append("a")
    strings.LoadFromText("b")
    tags = re.findall(r"^ *(\w+):", strings.LastErrorText, re.MULTILINE)
    assert tags == ["VantrelLog", "LoadFromText", "DllDate", "VantrelVersion", "Architecture", "Language", "VerboseLogging"]
    assert (tmp_path / "debug.log").read_bytes().startswith(
        b"Append:\n    VantrelVersion: 1.0.0.0\r\n    (leaveContext)\nLoadFromText:\n    DllDate: Dec 26 2026\r\n"
    )
