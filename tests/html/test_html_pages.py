"""Whole pages, as Python's own HTML writers make them, and hostile ones. lxml must read the XML of each, and its text
must be what Python's HTML parser finds in the page."""
import calendar
import difflib
import html.parser
import json
import pydoc
import random
from xml.parsers import expat

import pytest
from lxml import etree
from html_tools import converted, parsed
from vantrel2 import HtmlToText, HtmlToXml


class Words(html.parser.HTMLParser):
    """The words of a page outside scripts and styles."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.words, self._hidden = [], 0

    def handle_starttag(self, tag, attrs):
        self._hidden += tag in ("script", "style")

    def handle_endtag(self, tag):
        self._hidden -= tag in ("script", "style")

    def handle_data(self, data):
        if not self._hidden:
            self.words += data.split()


def page_words(page):
    reader = Words()
    reader.feed(page[page.index("<"):])
    reader.close()
    return reader.words


def our_words(root):
    return [word for node in root.iter("text") if node.getparent().tag not in ("script", "style")
            for word in (node.text or "").split()]


PAGES = {
    "pydoc": lambda: pydoc.HTMLDoc().page("json", pydoc.HTMLDoc().docmodule(json)),
    "difflib": lambda: difflib.HtmlDiff().make_file(["a b", "c & d", "x"], ["a  b", "c < d", "y"], "old", "new"),
    "calendar": lambda: calendar.HTMLCalendar().formatyearpage(2024).decode("ascii"),
}


@pytest.mark.parametrize("name", PAGES)
def test_generated_pages(name):
    page = PAGES[name]()
    converter = HtmlToXml()
    converter.UndropTextFormattingTags()
    converter.Nbsp = 1
    converter.Html = page
    root = parsed(converter.ToXml())
    assert our_words(root) == page_words(page)


def test_tag_soup_is_well_formed():
    pieces = ["<p>", "</p>", "<div class=x>", "</div>", "<b>", "</i>", "<table>", "<tr>", "<td>", "</table>", "<li>",
              "<ul>", "</ol>", "<a href='x>y'>", "</a>", "<br/>", "<!-- c -->", "<!x>", "<script>", "</script>",
              "<pre>", "&amp;", "&#xD800;", "&#99999999;", "text ", "<form>", "</form>", "<option>", "<dl><dd>",
              "<1a 2b=3>", "<p a='1' a=\"2\">", "\x01\x0b", "\udcff".encode("utf-8", "surrogateescape")
              .decode("latin-1"), "<", ">", "\"", "'", "=", "</", "<!DOCTYPE x>", "<style>", "</style>", "<textarea>"]
    rng = random.Random(7)
    for _ in range(40):
        page = "".join(rng.choice(pieces) for _ in range(300))
        for drop_custom in (False, True):
            root, _ = converted(page, DropCustomTags=drop_custom)
            assert root.tag == "root"
        assert isinstance(HtmlToText().ToText(page), str)


def test_prefixed_names_stay_as_written():
    # Such names are well-formed XML; only a reader that wants their namespaces declared refuses them.
    converter = HtmlToXml()
    converter.Html = "<o:p v:shape='x'>t</o:p><mso:div>d</mso:div>"
    reader = expat.ParserCreate()
    elements = []
    reader.StartElementHandler = lambda name, attributes: elements.append((name, attributes))
    reader.Parse(converter.ToXml().encode(), True)
    assert elements[1:] == [("o:p", {"v:shape": "x"}), ("text", {}), ("mso:div", {}), ("text", {})]


@pytest.mark.parametrize("page", [
    "<p>a<!-- never closed <p>b",
    "<p>a<!never closed",
    "<p>a<img src='never closed>b",
    "<p>a<!x>" * 5000 + "-->",
])
def test_unclosed_markup_keeps_what_came_before(page):
    root, _ = converted(page)
    assert root[0].tag == "p" and root[0][0].text == "a"


@pytest.mark.parametrize("tag", ["div", "x", "td", "li", "font"])
def test_deep_nesting_is_bounded(tag):
    root, _ = converted(f"<{tag}>" * 100_000 + "end")
    depth = deepest = 0
    for event, _ in etree.iterwalk(root, events=("start", "end")):
        depth += 1 if event == "start" else -1
        deepest = max(depth, deepest)
    assert deepest <= 503  # the root, at most 501 levels, and their text
    assert "end" in "".join(root.itertext())


def test_references_beyond_unicode():
    root, _ = converted("<p>&#x110000;&#4294967296;&#x" + "F" * 1000 + ";&#" + "9" * 1000 + "</p>")
    assert root[0][0].text == "\ufffd" * 4


def test_a_megabyte_page_with_ten_thousand_comment_openers():
    page = "<body>" + "<!x" * 10_000 + "<p>" + "word " * 200_000 + "</body>"
    converter = HtmlToXml()
    converter.Html = page
    assert len(converter.ToXml()) > 1_000_000
