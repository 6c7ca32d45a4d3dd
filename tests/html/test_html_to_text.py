import pytest
from support import succeeds
from vantrel2 import HtmlToText

RULE = "-" * 80


def text_of(html, **settings):
    converter = HtmlToText()
    for name, value in settings.items():
        setattr(converter, name, value)
    return succeeds(converter, converter.ToText(html))


@pytest.mark.parametrize("html, settings, expected", [
    ("plain text", {}, "plain text"),
    ("  before <b>bold</b> after", {}, "before bold after"),
    ("<p>one</p><p>two</p>", {}, "\r\n\r\none\r\n\r\ntwo\r\n\r\n"),
    ("<h1>T</h1><div>a</div><div>b</div>", {}, "\r\n\r\nT\r\n\r\na\r\nb\r\n"),
    ("a<br>b", {}, "a\r\nb"),
    ("a   <br>b", {}, "a\r\nb"),
    ("<ul><li>x</li><li>y</li></ul>", {}, "\r\n    x\r\n    y\r\n"),
    ("<blockquote><p>q</p></blockquote>", {}, "\r\n\r\n    q\r\n\r\n"),
    ("aaaa bbbb cccc", {"RightMargin": 10}, "aaaa bbbb\r\ncccc"),
    ("abcdefghijklmnopq", {"RightMargin": 10}, "abcdefghijk\r\nlmnopq"),
    ("<ul><li>aaaa bbbb cccc</li></ul>", {"RightMargin": 12}, "\r\n    aaaa\r\n    bbbb cccc\r\n"),
    ("<hr>", {}, f"\r\n{RULE}\r\n"),
    ("<hr>", {"RightMargin": 0}, f"\r\n{RULE}\r\n"),
    ("<ul><li><hr></li></ul>", {}, "\r\n    " + "-" * 76 + "\r\n"),
    ("<a href=x.htm>x.htm</a>", {}, "x.htm"),
    ("<a href=mailto:me>me</a>", {}, "me"),
    ("<A HREF=u>x</A>", {}, "x\r\n<u>"),
    ("<p>see <a href=u>here</a> now</p>", {}, "seehere\r\n<u> now\r\n\r\n"),
    ("<p>see <a href=u>here</a> now</p>", {"RightMargin": 0}, "\r\n\r\nseehere <u> now\r\n\r\n"),
    ("<p>see <a href=u>here</a> now</p>", {"SuppressLinks": True}, "\r\n\r\nseehere now\r\n\r\n"),
    ("a&nbsp;&nbsp;b", {}, "a  b"),
    ("&lt;b&gt; &amp;amp;", {"DecodeHtmlEntities": False}, "<b> &"),
    ("&lt;b&gt; &hellip;", {}, "<b> …"),
    ("&hellip; &#x1F600;", {"DecodeHtmlEntities": False}, "&hellip; 😀"),
    ("<head><title>t</title><style>s</style></head><script>x</script><!-- c -->z", {}, "z"),
    ("<pre>  a\n  b</pre>", {}, "  a\r\n  b"),
    ("<ul><li><pre>a\nb</pre></li></ul>", {}, "\r\n    a\r\n    b\r\n"),
    ("<table><tr><td>a</td><td>b</td></tr></table>", {}, "a\r\nb\r\n\r\n"),
])
def test_rendering(html, settings, expected):
    assert text_of(html, **settings) == expected


@pytest.mark.parametrize("levels, written", [(400, True), (600, False), (100_000, False)])
def test_nesting_beyond_the_limit_is_marked(levels, written):
    text = text_of("<span><div>" * levels + "deep" + "</div>" * levels, RightMargin=0)
    assert ("deep" in text) == written
    assert ("[ERROR: Maximum recursion depth exceeded.]" in text) != written


def test_long_unwrapped_lines_keep_every_word():
    words = [f"w{i}" for i in range(20000)]
    html = "".join(f"<a href=u{i}>{word}</a> " for i, word in enumerate(words))
    text = text_of(html, RightMargin=0)
    assert text.count("<u") == len(words) and "\r\n" not in text
    assert text_of(" ".join(f"<i>{word}</i>" for word in words), RightMargin=0) == " ".join(words)


def test_file_utilities(tmp_path):
    converter = HtmlToText()
    path = tmp_path / "t.txt"
    assert succeeds(converter, converter.WriteStringToFile("é€", str(path), "utf-8"))
    assert path.read_bytes() == "é€".encode()
    assert converter.ReadFileToString(str(path), "utf-8") == "é€"
    assert not converter.ReadFileToString(str(tmp_path / "none"), "utf-8") and not converter.LastMethodSuccess
