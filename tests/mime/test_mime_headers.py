"""Header fields: decoding, encoding, folding and attributes."""
import pytest
from mime_support import as_peer_reads, loaded, text_part, written
from support import configured
from vantrel2 import Mime


@pytest.mark.parametrize(
    "header, subject",
    [
        (b"Subject: =?utf-8?B?w6k=?= =?iso-8859-2?q?=B3_x?=", "éł x"),
        (b"Subject:one\r\n\ttwo  ", "one\ttwo"),
        (b"Subject: =?utf-8?Q?a=0D=0ABcc:_b?=", "aBcc: b"),
        (b"From nobody\r\nno colon\r\nSubject: x", "x"),
        ("Subject: Привет".encode(), "Привет"),
        ("Subject: Привет\r\nContent-Type: text/plain; charset=koi8-r".encode("koi8-r"), "Привет"),
        ("Subject: 日本語\r\n\r\ncharset=Shift_JIS".encode("shift_jis"), "日本語"),
        ("Subject: 日本語".encode("iso-2022-jp"), "日本語"),
        ("Subject: café “x”".encode("cp1252"), "café “x”"),
    ],
)
def test_subjects_are_decoded(header, subject):
    assert loaded(header + b"\r\n\r\nbody").GetHeaderField("subject") == subject


@pytest.mark.parametrize(
    "charset, subject, word",
    [
        ("utf-8", "é" * 200, "=?utf-8?B?"),
        ("iso-8859-1", "é " * 99 + "é", "=?iso-8859-1?Q?"),
        ("iso-8859-1", "łódź", "=?iso-8859-2?Q?"),
        ("iso-8859-1", "日本語", "=?utf-8?Q?"),
        ("iso-2022-jp", "日本語" * 40, "=?iso-2022-jp?B?"),
        ("utf-16", "é", "=?utf-8?B?"),
        ("us-ascii", "many words " * 20 + "end", "many words"),
    ],
    ids=range(7),
)
def test_subjects_are_encoded_and_folded(charset, subject, word):
    mime = configured(text_part(Subject=subject), Charset=charset)
    head = mime.GetEntireHead()
    assert head.isascii() and head.startswith("Subject: " + word)
    assert ("\r\n " in head) == (len(subject) > 100)
    assert as_peer_reads(mime)["Subject"] == subject


@pytest.mark.parametrize("charset", ["utf-8", "iso-8859-1"])
def test_only_the_names_of_addresses_are_encoded(charset):
    to = '"Müller, <x@evil.example>" <m@a.example>, plain@b.example (Jörg), Grüppe: Zoë <z@c.example>;'
    mime = configured(text_part(To=to), Charset=charset)
    field = as_peer_reads(mime)["To"]
    assert written(mime).isascii()
    assert [(a.display_name, a.addr_spec) for a in field.addresses] == [
        ("Müller, <x@evil.example>", "m@a.example"),
        ("", "plain@b.example"),
        ("Zoë", "z@c.example"),
    ]
    assert field.groups[-1].display_name == "Grüppe"


@pytest.mark.parametrize(
    "name, value",
    [("X\r\nBcc", "a@b"), ("To", "=?utf-8?Q?x?= <a@b>\r\nBcc: c@d"), ("Subject", "x\nBcc: c@d"), ("Received", "x\rBcc: c")],
)
def test_a_line_break_cannot_start_a_field(name, value):
    mime = Mime()
    mime.AddHeaderField(name, value)
    assert len(mime.GetEntireHead().splitlines()) == 1


def test_fields_that_are_written_as_they_are():
    fields = {"Received": "by a.example " * 12 + "x", "Content-Location": "http://a.example/p?x=1&y=2.0"}
    assert text_part(**fields).GetEntireHead().split("\r\n")[:2] == [f"{k}: {v}" for k, v in fields.items()]


@pytest.mark.parametrize("name", ["a b.txt", 'x"; evil="1', "a,b", "semi;colon", "résumé 日本.pdf", "dir\\", 'a\\"b'])
def test_file_names_survive(name):
    mime = configured(text_part(), Filename=name, Name=name)
    peer, again = as_peer_reads(mime), loaded(written(mime))
    assert peer.get_filename() == peer["Content-Type"].params["name"] == again.Filename == again.Name == name


@pytest.mark.parametrize(
    "attributes, filename",
    [
        ("filename=report.pdf", "report.pdf"),
        ("filename*=iso-8859-1'fr'caf%E9.txt", "café.txt"),
        ("filename*0*=utf-8''%C3%A9;\r\n filename*1*=%C3%A8.txt", "éè.txt"),
        ("filename*0*=utf-8''no; filename=plain", "plain"),
        ('filename*0="=?utf-8?B?w6n"; filename*1="DqA==?="; size=1', "éè"),
    ],
)
def test_file_names_are_decoded(attributes, filename):
    mime = loaded(f"Content-Disposition: Attachment; {attributes}\r\n\r\nbody")
    assert (mime.Disposition, mime.Filename, mime.IsAttachment()) == ("attachment", filename, True)


def test_content_type_attributes_are_kept_and_rewritten():
    mime = loaded('Content-Type: Application/PKCS7-Mime; x="a b"; smime-type=Signed-Data; CHARSET="UTF-8"\r\n\r\n')
    assert (mime.ContentType, mime.Charset, mime.IsSigned()) == ("application/pkcs7-mime", "utf-8", True)
    configured(mime, ContentType="text/plain", Charset="nonesuch")
    assert mime.GetEntireHead() == 'Content-Type: text/plain; charset=utf-8; format=flowed; x="a b"'
    assert mime.GetHeaderFieldAttribute("content-type", "X") == "a b"
    assert mime.GetHeaderFieldAttribute("content-type", "set") == "" and not mime.LastMethodSuccess


def test_adding_replacing_and_removing_fields():
    def fields():
        return [mime.GetHeaderFieldName(i) + "=" + mime.GetHeaderFieldValue(i) for i in range(mime.NumHeaderFields)]

    mime = loaded("A: 1\r\nContent-Length: 9\r\nB: 2\r\na: 3\r\nContent-Length: 9\r\n\r\nbody")
    mime.AddHeaderField("B", "4")
    mime.SetHeaderField("A", "5")
    mime.AddContentLength()
    assert fields() == ["A=5", "B=2", "B=4", "Content-Length=4"]
    mime.RemoveHeaderField("b", False)
    mime.SetHeaderField("a", " ")
    assert fields() == ["B=4", "Content-Length=4"]
    assert mime.GetHeaderFieldName(-1) == "" and mime.LastMethodSuccess
    assert mime.GetHeaderField("A") == "" and not mime.LastMethodSuccess
