"""Helpers for the tests of Xml and Xmp."""
import vantrel2
from support import configured


def load(text, trim=True):
    xml = vantrel2.Xml()
    assert xml.LoadXml2(text, trim)
    return xml


def compact(xml):
    """The subtree on one line, without a declaration."""
    return configured(xml.GetSelf(), EmitCompact=True, EmitXmlDecl=False).GetXml()
