"""The HTML helpers that other types reach: numeric references in Charset, link decoding in Email."""
import pytest
from vantrel2 import Charset, Email


@pytest.mark.parametrize("html, expected", [
    ("&#72;&#105;", "Hi"),
    ("&#xD83D;&#xDE00;&#128512;&#x10000;", "😀😀\U00010000"),
    ("&#0;&#x110000;&#xDC00;&#xD800;x", "\ufffd\ufffd\ufffd\ufffdx"),
    ("&#1234567;&#;&#x;", "&#1234567;&#;&#x;"),
])
def test_numeric_references(html, expected):
    charset = Charset()
    charset.ToCharset = "utf-8"
    assert bytes(charset.HtmlEntityDecode(memoryview(html.encode()))).decode() == expected


def test_link_addresses_hidden_by_references():
    mail = Email()
    mail.SetHtmlBody('<a href="&#104;ttp://&#101;vil&#46example.org/&#8364;">x</a>&#104;idden')
    mail.UnSpamify()
    html = mail.GetHtmlBody()
    assert 'href="http://evil.example.org/€"' in html and "&#104;idden" in html
    domains = mail.GetLinkedDomains()
    assert [domains.GetString(i) for i in range(domains.Count)] == ["http://evil.example.org"]


def test_linked_hosts_drop_a_user_part_but_not_an_at_sign_in_the_path():
    mail = Email()
    mail.SetHtmlBody('<a href="http://walt@Mixed.Example.COM/path">a</a><a href="http://evil.example/@good.example">b</a>')
    domains = mail.GetLinkedDomains()
    assert [domains.GetString(i) for i in range(domains.Count)] == ["http://mixed.example.com", "http://evil.example"]
