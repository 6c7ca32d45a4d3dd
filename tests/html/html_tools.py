"""Reading the XML that HtmlToXml writes with lxml, and showing its tree in one line."""
from lxml import etree
from vantrel2 import HtmlToXml

from support import succeeds


def parsed(xml):
    """The root of the XML, which lxml must accept as it stands."""
    return etree.fromstring(xml.encode("utf-8"), etree.XMLParser(resolve_entities=False, huge_tree=True))


def shape(node):
    """root[p[text'one'], img(src=a)]: elements with their attributes and children, texts and comments quoted."""
    if node.tag in ("text", "comment", "doctype"):
        return f"{node.tag}{node.text or ''!r}"
    attributes = "".join(f"({name}={value})" for name, value in node.attrib.items())
    children = ", ".join(shape(child) for child in node)
    return f"{node.tag}{attributes}" + (f"[{children}]" if children else "")


def converted(html, **settings):
    """The XML of the HTML, judged by lxml, with the converter that made it."""
    converter = HtmlToXml()
    for name, value in settings.items():
        setattr(converter, name, value)
    converter.Html = html
    return parsed(succeeds(converter, converter.ToXml())), converter


def html_shape(html, **settings):
    root, _ = converted(html, **settings)
    return ", ".join(shape(child) for child in root)
