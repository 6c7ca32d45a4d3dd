"""Plain, HTML and other bodies, and alternatives, judged by Python's email package."""
import pytest
from email_support import as_peer_reads, loaded, peer_message, written
from support import succeeds
from vantrel2 import BinData, Email


def test_plain_then_html_makes_an_alternative_that_the_peer_reads():
    mail = Email()
    mail.Body = "Grüße"
    assert mail.AddHtmlAlternativeBody("<html><body>Grüße</body></html>")
    peer = as_peer_reads(mail)
    assert peer.get_content_type() == "multipart/alternative"
    assert [part.get_content_type() for part in peer.iter_parts()] == ["text/plain", "text/html"]
    assert peer.get_body(("plain",)).get_content() == "Grüße"
    assert "Grüße" in peer.get_body(("html",)).get_content()
    assert mail.HasPlainTextBody() and mail.HasHtmlBody() and mail.NumAlternatives == 2
    assert mail.GetAlternativeContentType(1) == "text/html" and mail.Body.startswith("<html>")


def test_an_8bit_body_on_a_us_ascii_email_moves_it_to_utf8():
    mail = Email()
    mail.Body = "plain"
    assert mail.Charset == "us-ascii"
    assert mail.AddHtmlAlternativeBody("<html><body>Grüße</body></html>")
    assert mail.Charset == "utf-8"
    parts = list(as_peer_reads(mail).iter_parts())
    assert [part.get_content_charset() for part in parts] == ["utf-8", "utf-8"]
    assert "Grüße" in parts[1].get_content() and "charset=utf-8" in parts[1].get_content()


def test_set_html_body_replaces_a_single_plain_body():
    mail = Email()
    mail.Body = "plain"
    mail.SetHtmlBody("<p>html</p>")
    assert as_peer_reads(mail).get_content_type() == "text/html" and not mail.HasPlainTextBody()


def test_a_body_with_markup_becomes_html():
    mail = Email()
    mail.Body = "<BODY>hi</BODY>"
    assert as_peer_reads(mail).get_content_type() == "text/html"
    assert not mail.HasPlainTextBody() or mail.GetPlainTextBody() == ""


def test_mixed_with_several_plain_parts_joins_them():
    mime = (b"Content-Type: multipart/mixed; boundary=b\r\n\r\n"
            b"--b\r\nContent-Type: text/plain\r\n\r\none\r\n"
            b"--b\r\nContent-Type: text/plain\r\n\r\ntwo\r\n"
            b"--b\r\nContent-Type: text/plain\r\nContent-Disposition: attachment; filename=a.txt\r\n\r\nthree\r\n"
            b"--b--\r\n")
    mail = loaded(mime)
    assert mail.GetPlainTextBody() == "one\r\ntwo"
    assert (mail.GetNumPartsOfType("text/plain", 0, 0), mail.GetNumPartsOfType("text/plain", 0, 1)) == (3, 2)
    assert mail.GetNumPartsOfType("text/plain", 1, 0) == 0
    assert mail.GetNthTextPartOfType(2, "text/plain", 0, 0) == "three"


def test_bodies_in_a_charset_both_ways():
    mail = Email()
    assert mail.SetMbPlainTextBody("windows-1251", memoryview("Привет".encode("cp1251")))
    assert mail.GetPlainTextBody() == "Привет"
    assert bytes(mail.GetMbPlainTextBody("koi8-r")) == "Привет".encode("koi8-r")
    assert bytes(mail.GetMbPlainTextBody("no-such-charset")) == "Привет".encode()
    assert as_peer_reads(mail).get_content() == "Привет"


def test_the_html_body_in_a_charset_declares_that_charset():
    mail = Email()
    mail.SetHtmlBody('<html><head><meta charset="utf-8"></head><body>café</body></html>')
    html = bytes(succeeds(mail, mail.GetMbHtmlBody("iso-8859-1")))
    assert "café".encode("latin-1") in html and b"iso-8859-1" in html.lower() and b'charset="utf-8"' not in html


def test_binary_and_calendar_bodies():
    mail = Email()
    assert mail.SetBinaryBody(memoryview(b"\x00\x01\xff"), "application/pdf", "attachment", "x.pdf")
    peer = as_peer_reads(mail)
    assert peer.get_content_type() == "application/pdf" and peer.get_filename() == "x.pdf"
    assert peer.get_payload(decode=True) == b"\x00\x01\xff"

    invite = Email()
    invite.Body = "plain"
    assert invite.AddiCalendarAlternativeBody("BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n", "REQUEST")
    calendar = as_peer_reads(invite).get_body(("calendar",)) or list(as_peer_reads(invite).iter_parts())[-1]
    assert calendar.get_content_type() == "text/calendar" and calendar.get_param("method") == "REQUEST"


def test_removing_alternatives_and_reading_them_by_index():
    mail = loaded(b"Content-Type: multipart/alternative; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\n"
                  b"plain\x00text\r\n--b--\r\n")
    mail.AddHtmlAlternativeBody("<p>html</p>")
    data = BinData()
    assert mail.GetAlternativeBodyBd(0, data) and bytes(data.GetBinary()) == b"plain\x00text"
    assert mail.GetPlainTextBody() == "plain text"
    mail.RemoveHtmlAlternative()
    assert not mail.HasHtmlBody()


@pytest.mark.parametrize("call, expected", [
    (lambda m: m.QEncodeString("a b,c", "utf-8"), "=?utf-8?Q?a_b=2Cc?="),
    (lambda m: m.BEncodeBytes(memoryview(b"abc"), "utf-8"), "=?utf-8?B?YWJj?="),
    (lambda m: m.BEncodeBytes(memoryview(b"\xef\xbb\xbf"), "UTF-8"), ""),
    (lambda m: m.BEncodeBytes(memoryview(b"abc"), ""), "=?utf-8?B?YWJj?="),
    (lambda m: m.QEncodeString("é", "iso-8859-1"), "=?iso-8859-1?Q?=E9?="),
])
def test_encoded_words(call, expected):
    assert call(Email()) == expected


def test_an_edifact_body():
    mail = Email()
    mail.SetEdifactBody("UNA:+.? 'UNB+UNOC", "order", "order.edi", "iso-8859-1")
    peer = as_peer_reads(mail)
    assert peer.get_content_type() == "application/edifact" and peer.get_filename() == "order.edi"
    assert peer.get_payload(decode=True) == b"UNA:+.? 'UNB+UNOC"
