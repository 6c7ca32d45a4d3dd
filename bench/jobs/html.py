"""HTML to XML and to text of a page of 1 MiB, made of the parts that real pages are made of."""
import html2text
import lxml.html
import vantrel2
from harness import job
from lxml import etree

BLOCK = """<div class="entry" id="e{n}">
  <h2><a href="/posts/{n}.html" title="Post {n}">Post number {n} &amp; friends</a></h2>
  <p class=meta>Posted by <b>author{n}</b> on <span class="date">2024-01-{d:02}</span> &middot; <i>3&nbsp;comments</i></p>
  <p>Lorem ipsum dolor sit amet, <a href="http://example.com/{n}">consectetur</a> adipiscing elit, sed do eiusmod
  tempor incididunt ut labore et dolore magna aliqua.<br>Ut enim ad minim veniam, quis nostrud &eacute;xercitation
  ullamco laboris nisi ut aliquip ex ea commodo consequat.
  <ul><li>First point<li>Second point with <code>code()</code><li>Third &lt;point&gt;</ul>
  <table border=1><tr><th>Key</th><th>Value</th><tr><td>alpha<td>{n}<tr><td>beta<td>&#8364;{d}</table>
  <img src="/img/{n}.png" alt="picture {n}" width=120 height=80>
  <!-- end of entry {n} -->
</div>
"""


def page():
    blocks, size, n = [], 0, 0
    while size < 1 << 20:
        blocks.append(BLOCK.format(n=n, d=n % 28 + 1))
        size += len(blocks[-1])
        n += 1
    return ("<!DOCTYPE html><html><head><meta charset=utf-8><title>A page</title>"
            "<style>p { margin: 0 }</style><script>var a = 1 < 2;</script></head><body>"
            + "".join(blocks) + "</body></html>")


PAGE = page()


@job("HTML to XML, 1 MiB page", peer="lxml.html", floor=0.5)
def to_xml(folder):
    converter = vantrel2.HtmlToXml()
    converter.Html = PAGE
    return (converter.ToXml, lambda: etree.tostring(lxml.html.document_fromstring(PAGE), encoding="unicode"),
            lambda xml: len(xml) > len(PAGE) // 2)


@job("HTML to text, 1 MiB page", peer="html2text", floor=5.0)
def to_text(folder):
    converter = vantrel2.HtmlToText()
    return (lambda: converter.ToText(PAGE), lambda: html2text.HTML2Text().handle(PAGE),
            lambda text: "Post number 7" in text)
