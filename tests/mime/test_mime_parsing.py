"""Reading messages, sound and damaged, and writing them again."""
import email.policy
import random
from email.message import EmailMessage

import pytest
from mime_support import as_peer_reads, leaves, loaded, written
from support import configured, noise
from vantrel2 import BinData, Mime, StringBuilder

TEXT = "Grüße = “quoted”\r\n.\r\nFrom here\r\n"


def peer_message(encoding="quoted-printable", charset="utf-8", line_end="\r\n"):
    message = EmailMessage(policy=email.policy.default.clone(linesep=line_end))
    message["Subject"] = "Grüße " * 20 + "!"
    message["To"] = "Zoë <z@a.example>, b@b.example"
    message.set_content(TEXT, cte=encoding, charset=charset)
    message.add_alternative("<p>é</p>", subtype="html")
    message.add_attachment(noise(3000), "image", "png", filename="bild ü.png")
    return message


@pytest.mark.parametrize("line_end", ["\r\n", "\n"])
@pytest.mark.parametrize("encoding", ["quoted-printable", "base64", "8bit"])
@pytest.mark.parametrize("charset", ["utf-8", "windows-1252"])
@pytest.mark.parametrize("road", ["bytes", "text", "xml"])
def test_a_tree_of_the_peer_is_read_and_written(line_end, encoding, charset, road):
    message = peer_message(encoding, charset, line_end)
    mime = loaded(message.as_bytes())
    if road == "text":
        mime = loaded(mime.GetMime())
    elif road == "xml":
        xml, mime = mime.GetXml(), Mime()
        assert mime.LoadXml(xml)
    assert mime.GetStructure("text").split() == [part.get_content_type() for part in message.walk()]
    text, html, image = leaves(mime)
    assert text.GetBodyDecoded().splitlines() == TEXT.splitlines() and html.IsHtml()
    assert (image.Filename, bytes(image.GetBodyBinary())) == ("bild ü.png", noise(3000))

    again = as_peer_reads(mime)
    assert (again["Subject"], again["To"].addresses) == (message["Subject"], message["To"].addresses)
    assert again.get_body("plain").get_content().splitlines() == TEXT.splitlines()
    assert [(a.get_filename(), a.get_content()) for a in again.iter_attachments()] == [("bild ü.png", noise(3000))]


MULTIPART = "Content-Type: multipart/mixed; boundary=b\r\n\r\n"
TWO_PARTS = "--b\r\nA: 1\r\n\r\none\r\n--b\r\nA: 2\r\n\r\ntwo\r\n--b--\r\n"
DAMAGED = {
    "preamble, epilogue and a tiny part": MULTIPART + "before\r\n--b\r\nx\r\n" + TWO_PARTS + "after",
    "mbox line": "From a@b Mon\r\n" + MULTIPART + TWO_PARTS,
    "no header": TWO_PARTS,
    "no header after a blank line": "\r\n" + TWO_PARTS,
    "no closing delimiter": MULTIPART + TWO_PARTS[: -len("\r\n--b--\r\n")],
    "LF in the body": MULTIPART + TWO_PARTS.replace("\r", ""),
    "LF in the header": MULTIPART.replace("\r", "") + TWO_PARTS,
    "CR only": (MULTIPART + TWO_PARTS).replace("\n", ""),
    "blank after the delimiter": MULTIPART + TWO_PARTS.replace("--b\r", "--b \r"),
    "blank lost from the boundary": MULTIPART.replace("=b", "==_alternative 1")
    + TWO_PARTS.replace("--b", "--=_alternative 1"),
    "parts without a header": MULTIPART + "--b\r\n\r\none\r\n--b\r\n\r\ntwo\r\n--b--",
}


@pytest.mark.parametrize("case", DAMAGED)
@pytest.mark.parametrize("convert", [str, str.encode], ids=["text", "bytes"])
def test_damaged_multiparts_are_split(case, convert):
    mime = loaded(convert(DAMAGED[case]))
    for tree in (mime, loaded(written(mime))):
        assert tree.IsMultipartMixed() and [part.GetBodyDecoded() for part in leaves(tree)] == ["one", "two"]


def test_other_forms_of_bytes():
    message = MULTIPART + TWO_PARTS
    assert loaded(message.encode("utf-16")).NumParts == 2
    assert loaded(message.replace("=b", "=é").replace("--b", "--é").encode("cp1252")).Boundary == "i"
    mime = configured(Mime(), UncommonOptions="DropUtf16NullBytes")
    assert mime.LoadMimeBytes(memoryview(message.encode("utf-16le"))) and mime.NumParts == 2
    assert loaded(MULTIPART + "no delimiter").GetBodyDecoded() == "no delimiter"
    assert bytes(loaded(b"Content-Type: image/png\n\n\0a\nb").GetBodyBinary()) == b"\0a\nb"
    assert not mime.LoadMime("x" * 20_000_001) and "Header larger than 20MB?" in mime.LastErrorText


@pytest.mark.parametrize(
    "content_type, encoding, body, text, charset",
    [
        ("text/plain; charset=iso-8859-1", "quoted-printable", b"=93=E9=94", "“é”", "windows-1252"),
        ("text/plain; charset=utf-16", "quoted-printable", b"=FF=FE=E9=00a=00", "éa", "unicode"),
        ("text/plain; charset=utf-16", "base64", b"cGxhaW4=", "plain", "unicode"),
        ("text/plain; charset=us-ascii", "8bit", b"\xe9", "é", "us-ascii"),
        ("text/plain", "8bit", b"caf\xe9", "café", ""),
        ("application/xml; charset=utf-8", "8bit", "<a>Привет</a>".encode(), "<a>Привет</a>", ""),
        ("text/html", "8bit", b"<meta charset=windows-1251>\xff", "<meta charset=windows-1251>я", "windows-1251"),
        ("text/plain", "uuencode", b"begin 644 a\r\n#86)C\r\n`\r\nend\r\n", "abc", ""),
    ],
)
def test_the_charset_of_a_body_is_recovered(content_type, encoding, body, text, charset):
    mime = loaded(f"Content-Type: {content_type}\r\nContent-Transfer-Encoding: {encoding}\r\n\r\n".encode() + body)
    assert (mime.GetBodyDecoded(), mime.Charset) == (text, charset)


@pytest.mark.parametrize("body", [b"a" * 20_000 + b"\xff", b"a\0b"], ids=["late", "zero"])
def test_binary_bodies_become_base64_in_text_and_xml_only(body):
    original = b"Content-Type: image/png\r\n\r\n" + body
    mime, from_xml = loaded(original), Mime()
    assert email.message_from_string(mime.GetMime()).get_payload(decode=True) == body
    assert from_xml.LoadXml(f"<outer>{mime.GetXml().split('?>', 1)[1]}</outer>")
    assert bytes(from_xml.GetBodyBinary()) == body
    assert written(mime) == original


def test_a_text_attachment_keeps_its_bytes():
    head = b"Content-Type: text/plain; charset=iso-8859-1\r\nContent-Disposition: attachment\r\n\r\n"
    mime, from_xml, sb, bd = loaded(head + b"\xe9"), Mime(), StringBuilder(), BinData()
    assert from_xml.LoadXml(mime.GetXml()) and as_peer_reads(from_xml).get_content() == "é"
    assert mime.GetMimeBd(bd) and bytes(bd.GetBinary()).endswith(b"\r\n\r\n\xe9")
    sb.Append("first ")
    assert mime.GetMimeSb(sb) and sb.GetAsString().startswith("first Content") and sb.GetAsString()[-1] == "\ufffd"
    assert not from_xml.LoadXml("<other/>") and "Failed to create MIME from XML" in from_xml.LastErrorText


def test_deep_nesting_stays_a_body():
    mime = loaded("".join(f"Content-Type: multipart/mixed; boundary=b{n}x\r\n\r\n--b{n}x\r\n" for n in range(20_000)))
    assert len(mime.GetStructure("").split()) == 101 and b"--b19999x" in written(mime)
    assert mime.LoadXml("<mime_message><header/><body><subpart>" * 20_000)


def test_mangled_messages_do_no_harm():
    pieces = [b"\r", b"\n", b"\r\n", b"\0", b"\xff", b'"', b"\\", b";", b"=?", b"?=", b"?Q?", b"<", b",", b"--", b"="]
    pieces += [b'; name*0="?B?"', b'; name*1="', b"<[[9", b"\x1b$B", b"; charset=utf-32", b"(", b":"]
    original, rng = peer_message().as_bytes()[:1800], random.Random(1)
    for _ in range(500):
        message = bytearray(original)
        for _ in range(rng.randrange(1, 25)):
            at = rng.randrange(len(message))
            message[at : at + rng.randrange(4)] = rng.choice(pieces)
        mime = loaded(bytes(message))
        assert loaded(mime.GetMime()).LoadXml(mime.GetXml())
