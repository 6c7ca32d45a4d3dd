"""Moving through a document, searching it and changing it."""
import threading

import pytest
import vantrel2
from support import configured
from xml_support import compact, load

SHOP = ('<shop><item id="a"><name>Pen</name><n>10</n></item><note>hi</note>'
        '<item id="b"><name>Ink &amp; nib</name><n>9</n></item><s:ext on="">true</s:ext></shop>')


@pytest.mark.parametrize("path, result", [
    ("item|name|*", "Pen"), ("item[1]|name|*", "Ink & nib"), ("item[i]|(id)", "b"), ("item[J]||(id", "a"),
    ("1|*", "hi"), ("[2]|(id)", "b"), ("*:ext|*", "true"), ("any{hi}|++|(id)", "b"), ("note|--|n|..|(id)", "a"),
    ("/T/n|*", "10"), ("/C/name,Ink &*|..|(id)", "b"), ("/A/item,id,b*|n|*", "9"), ("item|", ""),
    ("item[2]|*", None), ("item[*]|*", None), ("item[x]|*", None), ("item[-1]|*", None), ("..|*", None),
    ("/A/item,id|*", None), ("item|(absent)", None), ("item|name", None),
])
def test_paths(path, result):
    shop = configured(load(SHOP), I=1, VerboseLogging=True)
    assert (shop.VantrelPath(path), shop.LastMethodSuccess) == (result or "", result is not None)


def test_reading_children():
    shop = load(SHOP)
    assert (shop.GetChildIntValue("item[1]|n"), shop.GetChildBoolValue("s:ext")) == (9, True)
    assert (shop.GetChildTag(9), shop.LastMethodSuccess) == ("", True)
    assert (shop.GetChildContentByIndex(9), shop.LastMethodSuccess) == ("", False)
    assert shop.HasChildWithTag("item|name") and not shop.LastMethodSuccess
    assert [shop.NumChildrenHavingTag(path) for path in ("item", "item[1]", "item|n", "no|n")] == [2, 1, 1, 0]
    assert [shop.TagIndex("item[1]"), shop.TagIndex("no"), shop.NumChildrenAt("item"), shop.NumChildrenAt("no")] == [2, -1, 2, -1]
    assert shop.HasChildWithTagAndContent("item[1]|name", "Ink & nib") and shop.ChildContentMatches("note", "H*", False)
    assert shop.GetChildWithAttr("item", "id", "b").FirstChild().TagPath == "item[1]|name"
    assert shop.GetChildWithAttr("s:ext", "on", "*") is None
    assert shop.FirstChild().FindNextRecord("name", "Ink*").GetAttrValue(" id ") == "b"
    assert not shop.FindChild2("absent") and shop.VantrelPath("note|$") == "" and shop.Tag == "note"


def test_an_indexed_loop_sees_changes_between_its_steps():
    xml = load("<r>" + "".join(f"<x>{n}</x><y/>" for n in range(100)) + "</r>")
    assert [xml.GetChildIntValue(f"x[{n}]") for n in (50, 51, 99, 20)] == [50, 51, 99, 20]
    for change, expected in [(lambda: xml.RemoveChildByIndex(0), 61), (lambda: xml.NewChildBefore(0, "x", ""), 60),
                             (lambda: configured(xml.FirstChild(), Tag="z"), 61), (lambda: xml.SortByTag(True), 61)]:
        xml.GetChildIntValue("x[60]")
        change()
        assert xml.GetChildIntValue("x[60]") == expected


def test_walks_and_searches():
    xml, state, visited = load("<r><a>A<a1/><b>B</b></a><b>C</b></r>"), vantrel2.StringBuilder(), []
    while xml.NextInTraversal2(state):
        visited.append((xml.Tag, state.GetAsString()))
    assert visited == [("a", "0|0"), ("a1", "0|0|0"), ("b", "0|1|0"), ("b", "1|0")]
    assert (xml.Tag, state.GetAsString()) == ("r", "")

    first = xml.SearchForTag(None, "b")
    second = xml.SearchForTag(first, "b")
    assert (first.Content, second.Content, xml.SearchForTag(second, "b")) == ("C", "B", None)
    assert xml.SearchForContent(None, "a1", "*") is None
    assert load(SHOP).SearchForAttribute(None, "*", "id", "b").TagContent("n") == "9"
    assert (xml.AccumulateTagContent("*", ""), xml.AccumulateTagContent("", "x|a")) == ("A B C", "A C")
    assert configured(xml, UncommonOptions="accumnoaddspace").AccumulateTagContent("b", "") == "BC"
    assert configured(xml, UncommonOptions="AccumBreadthFirst").AccumulateTagContent("b", "") == "C B"


@pytest.mark.parametrize("before, method, arguments, after", [
    ("", "NewChild2", ("a|b c", "<"), "<a><b_c>&lt;</b_c></a>"),
    ("<w/><x/><z/>", "NewChild", ("x,y", ""), "<w/><x/><y/><z/>"),
    ("<w/>", "NewChildInt2", ("*,y", -1), "<y>-1</y><w/>"),
    ("<a/><b/>", "NewChildAfter", (-5, "n", ""), "<a/><n/><b/>"),
    ("<x/>", "UpdateChildContent", ("x[5]|y[*]", "v"), "<x/><x><y>v</y></x>"),
    ("<x/>", "UpdateAt", ("y", False, "v"), "<x/>"),
    ('<x a="1" b="2"/>', "UpdateAttrAt", ("x", True, "a", "3"), '<x b="2" a="3"/>'),
    ("<x>2147483647</x>", "AddToChildContent", ("x", 1), "<x>-2147483648</x>"),
    ("<x/><y/><x/>", "RemoveChild", ("x",), "<y/>"),
    ("<x>1</x><x>2</x>", "RemoveChild", ("x[1]",), "<x>1</x>"),
    ("<x>&lt;</x><y>2</y>", "RemoveChildWithContent", ("<",), "<y>2</y>"),
    ('<a><x k="1"/><x k="2"/></a>', "ExtractChildByName", ("x", "k", "2"), '<a><x k="1"/></a>'),
    ("<x><x/></x><a><x/><b/></a>", "PruneTag", ("x",), "<a><b/></a>"),
    ('<ÉA B=" 1&#9; 2 ">a \n b</ÉA>', "Scrub", ("LowercaseTags,lowercaseattrs AttrTrimEnds ContentTrimInside",),
     '<Éa b="1&#x9; 2">a b</Éa>'),
    ("<b/><C/><a/>", "SortByTag", (False,), "<b/><a/><C/>"),
    ('<x n="2000000000"/><x n="-2000000000"/><x/>', "SortByAttributeInt", ("n", True),
     '<x n="-2000000000"/><x/><x n="2000000000"/>'),
    ("<x><k>10</k></x><y/><x><k>9</k></x>", "SortRecordsByContentInt", ("k", True), "<x><k>9</k></x><y/><x><k>10</k></x>"),
])
def test_edits(before, method, arguments, after):
    xml = load(f"<r>{before}</r>")
    getattr(xml, method)(*arguments)
    assert compact(xml) == f"<r>{after}</r>"

    backwards, child = [], xml.LastChild()
    while child:
        backwards.append(compact(child))
        child = child.PreviousSibling()
    assert "".join(reversed(backwards)) == after


def test_removing_a_child_that_is_not_there_is_logged():
    xml = load("<r><q/></r>")
    for path in "x", "q|x", "q[3]":
        xml.RemoveChild(path)
        assert "No element found at tagPath" in xml.LastErrorText and compact(xml) == "<r><q/></r>"


def test_tags_and_attributes():
    xml = configured(vantrel2.Xml(), Tag="so ap<:Body", TagUnprefixed="Head")
    assert (xml.Tag, xml.TagNsPrefix) == ("soap:Head", "soap")
    xml.TagNsPrefix = ""
    for name in "1st", "n", "n":
        xml.AddAttributeInt(name, 7)
    assert compact(xml) == '<Head A1st="7" n="7" n="7"/>'
    xml.AddToAttribute("n", -2)
    xml.AddToAttribute("new one", 5)
    xml.AddOrUpdateAttribute("A1st", "'\n")
    assert compact(xml) == '<Head n="5" newone="5" A1st="&apos;&#xA;"/>'
    xml.Copy(xml)
    assert xml.NumAttributes == 3

    # Names taken as given still cannot end early and add attributes of their own.
    xml = configured(vantrel2.Xml(), Tag="r")
    xml.UpdateAttribute('a="1" b', "2")
    xml.UpdateAttributeInt("c d", 3)
    xml.UpdateAttrAt("e", True, "f>g", "4")
    assert compact(xml) == '<r a1b="2" cd="3"><e fg="4"/></r>'
    # Nor may a tag begin like a comment or a declaration, which would end its parent when read back.
    xml.NewChild2("!--c", "x")
    xml.NewChild2("!!DOCTYPE", "y")
    assert compact(load(xml.GetXml())) == '<r a1b="2" cd="3"><e fg="4"/><--c>x</--c><DOCTYPE>y</DOCTYPE></r>'

    for sheet in '<?xml-stylesheet href="a"?>', '<?xml-stylesheet href="b" type="c"?>':
        xml.AddStyleSheet(sheet)
    assert [xml.RemoveStyleSheet(*arguments) for arguments in (("href", "x"), ("type", "*"), ("*", "*"))] == [0, 1, 1]


def test_objects_outlive_their_place_in_the_document():
    root = load("<r><a><b/></a><c/></r>")
    b, c = root.FindChild("a|b"), root.FindChild("c")
    root.RemoveChild("a")
    root.Clear()
    assert (compact(b.GetRoot()), compact(c.GetRoot())) == ("<a><b/></a>", "<r><c/></r>") and b.TreeId != c.TreeId

    assert c.AddChildTree(b.GetRoot()) and b.TreeId == c.TreeId
    assert not b.AddChildTree(c) and not b.AddChildTree(b.GetSelf()) and not c.SwapTree(b) and not b.SwapTree(c)
    other = load("<o>text<p/></o>")
    p = other.FirstChild()
    assert c.SwapTree(other)
    del c, other
    assert (compact(p.GetRoot()), compact(b.GetRoot())) == ("<r><o>text<p/></o></r>", "<c><a><b/></a></c>")
    p.RemoveChild("..|..|o")
    root.CopyRef(p)
    assert compact(root.GetRoot()) == "<o>text<p/></o>"


def test_threads_may_move_nodes_between_shared_documents():
    documents = [load("<r><a/><b/></r>") for _ in range(2)]

    def work(here, there):
        for _ in range(1500):
            child = here.NewChild("n", "x")
            here.SwapNode(there)
            there.AddChildTree(child)
            there.GetXml()
            child.RemoveFromTree()

    pairs = [documents, documents[::-1], [document.GetSelf() for document in documents]]
    threads = [threading.Thread(target=work, args=pair) for pair in pairs]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert [compact(document) for document in documents] == ["<r><a/><b/></r>"] * 2
