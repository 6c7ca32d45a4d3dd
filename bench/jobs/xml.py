"""Loading, writing and reading a document of 20,000 records."""
import vantrel2
from harness import job
from lxml import etree

COUNT = 20_000
TEXT = "<records>%s</records>" % "".join(
    f'<record id="{n}" kind="customer"><name>Name {n} &amp; Sons</name><email>user{n}@example.com</email>'
    f"<address><street>{n} Long Road</street><city>Springfield</city></address><active>true</active></record>"
    for n in range(COUNT)
)


def load():
    xml = vantrel2.Xml()
    xml.LoadXml(TEXT)
    return xml


@job("XML load, 20,000 records, 10 times", peer="lxml", floor=1.2)
def parse(folder):
    encoded = TEXT.encode()
    # The C library merges freed blocks only at a later allocation. With one load in each turn, each side would pay
    # for freeing the other's document.
    turn = range(10)
    return lambda: [load().NumChildren for _ in turn], lambda: [len(etree.fromstring(encoded)) for _ in turn]


@job("XML emit, 20,000 records", peer="lxml", floor=1.0)
def emit(folder):
    xml, root = load(), etree.fromstring(TEXT)
    xml.EmitCompact, xml.EmitXmlDecl = True, False
    return xml.GetXml, lambda: etree.tostring(root, encoding="unicode")


@job("XML path lookup in each of 20,000 records", peer="lxml")
def look_up(folder):
    xml, root = load(), etree.fromstring(TEXT)

    def ours():
        return [xml.GetChildContent("record[i]|address|street") for xml.I in range(COUNT)]

    return ours, lambda: [record.findtext("address/street") for record in root]
