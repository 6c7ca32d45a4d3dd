"""Subject, sender, recipients, header fields and dates, judged by Python's email package."""
import datetime
import email.utils

import pytest
from email_support import as_peer_reads, loaded, peer_message
from support import fails, succeeds
from vantrel2 import Email, VnDateTime


def test_recipients_reach_the_fields_and_bcc_reaches_none():
    mail = Email()
    assert mail.AddTo("Zoë Ünal", "zoe@example.com") and mail.AddTo("bob@example.org", "bob@example.org")
    assert mail.AddCC("", "carol@example.net") and mail.AddBcc("Hidden", "dave@example.com")
    assert (mail.NumTo, mail.NumCC, mail.NumBcc) == (2, 1, 1)
    assert mail.GetToName(1) == "" and mail.GetBcc(0) == "Hidden <dave@example.com>"
    peer = as_peer_reads(mail)
    assert [(a.display_name, a.addr_spec) for a in peer["To"].addresses] == [
        ("Zoë Ünal", "zoe@example.com"), ("", "bob@example.org")]
    assert peer["Cc"].addresses[0].addr_spec == "carol@example.net" and peer["Bcc"] is None
    fails(mail, mail.AddTo("name", "  "), "No Email Address was provided")


@pytest.mark.parametrize("name", ['Eve", "attacker@evil.example', 'Eve <attacker@evil.example>', 'a\\"b, c: d@e'])
def test_a_display_name_never_adds_a_recipient(name):
    mail = Email()
    assert mail.AddTo(name, "victim@example.com")
    for charset in ("us-ascii", "utf-8"):
        mail.Charset = charset
        peer = as_peer_reads(mail)
        assert [a.addr_spec for a in peer["To"].addresses] == ["victim@example.com"]
        assert peer["To"].addresses[0].display_name == name


def test_a_non_ascii_display_name_is_not_a_way_to_add_a_recipient_either():
    mail = Email()
    mail.AddTo('Ève <x@evil.example>, "y@evil.example"', "victim@example.com")
    peer = as_peer_reads(mail)
    assert [a.addr_spec for a in peer["To"].addresses] == ["victim@example.com"]


def test_address_lists_with_semicolons_and_commas():
    mail = Email()
    assert mail.AddMultipleCC("a@example.com; b@example.com")
    assert mail.AddMultipleTo('"Last, First" <first@example.com>, second@example.com')
    assert [mail.GetCcAddr(i) for i in range(mail.NumCC)] == ["a@example.com", "b@example.com"]
    assert (mail.GetToName(0), mail.GetToAddr(1)) == ("Last, First", "second@example.com")
    assert as_peer_reads(mail)["To"].addresses[0].display_name == "Last, First"
    fails(mail, mail.AddMultipleBcc(""), "No email addresses.")
    mail.ClearTo()
    assert mail.NumTo == 0 and as_peer_reads(mail)["To"] is None


def test_from_with_a_comma_in_the_name_and_the_bounce_address_that_follows_it():
    mail = Email()
    mail.From = "Doe, Jane <jane@example.com>"
    assert (mail.FromName, mail.FromAddress) == ("Doe, Jane", "jane@example.com")
    assert as_peer_reads(mail)["From"].addresses[0].display_name == "Doe, Jane"
    assert mail.BounceAddress == mail.Sender == "jane@example.com"
    mail.Sender = "bounce@example.com"
    assert mail.BounceAddress == "bounce@example.com"
    mail.FromAddress = "no at sign"
    assert mail.FromAddress == "jane@example.com"


def test_encoded_words_are_decoded_on_the_way_out():
    message = peer_message(subject="Ünïcode sübject", From="Jörg Müller <jm@example.de>", Reply_To="Ré <r@example.com>")
    mail = loaded(message)
    assert mail.GetHeaderField("Subject") == "Ünïcode sübject"
    assert mail.From == "Jörg Müller <jm@example.de>" and mail.FromName == "Jörg Müller"
    assert mail.ReplyTo == "Ré <r@example.com>"
    assert bytes(mail.GetMbHeaderField("Subject", "iso-8859-1")) == "Ünïcode sübject".encode("latin-1")


def test_setting_and_adding_header_fields():
    mail = Email()
    mail.AddHeaderField("X-One", "1")
    mail.AddHeaderField("X-One", "2")
    mail.AddHeaderField2("X-Two", "a")
    mail.AddHeaderField2("X-Two", "b\r\nX-Injected: yes")
    peer = as_peer_reads(mail)
    assert peer.get_all("X-One") == ["2"] and peer.get_all("X-Two") == ["a", "bX-Injected: yes"]
    assert peer["X-Injected"] is None
    assert mail.HasHeaderMatching("x-two", "B*", True) and not mail.HasHeaderMatching("x-two", "B*", False)
    mail.PrependHeaders = True
    mail.AddHeaderField("X-First", "f")
    assert mail.GetHeaderFieldName(0) == "X-First"
    mail.RemoveHeaderField("x-two")
    assert as_peer_reads(mail)["X-Two"] is None
    fails(mail, mail.GetHeaderField("X-Absent"), "Header field does not exist")


def test_dates_in_utc_and_local_time():
    mail = loaded(peer_message(Date="Tue, 05 Mar 2024 14:03:09 +0100"))
    assert mail.EmailDateStr == "Tue, 05 Mar 2024 13:03:09 GMT"
    stamp = email.utils.parsedate_to_datetime(mail.LocalDateStr)
    assert stamp == datetime.datetime(2024, 3, 5, 13, 3, 9, tzinfo=datetime.timezone.utc)
    assert mail.NumDaysOld > 600
    dt = VnDateTime()
    assert dt.SetFromRfc822("Wed, 01 Jan 2025 00:00:00 GMT") and mail.SetDt(dt)
    assert email.utils.parsedate_to_datetime(as_peer_reads(mail)["Date"]).year == 2025
    assert mail.GetDt().GetAsRfc822(False) == "Wed, 01 Jan 2025 00:00:00 GMT"
    mail.RemoveHeaderField("Date")
    assert mail.NumDaysOld == -9999


def test_imap_uid_size_and_uidl():
    mail = loaded(b"X-UIDL: abc\r\nvnx-imap-uid: 42\r\nvnx-imap-isUid: YES\r\nvnx-imap-totalSize: 1234\r\n\r\nbody")
    other = loaded(b"X-UIDL: abc\r\n\r\n")
    assert (mail.GetImapUid(), mail.Size, mail.Uidl) == (42, 1234, "abc") and mail.UidlEquals(other)
    by_number = loaded(b"vnx-imap-uid: 42\r\nvnx-imap-isUid: NO\r\n\r\n")
    assert by_number.GetImapUid() == -1 and "sequence number" in by_number.LastErrorText
    assert not Email().UidlEquals(Email())


def test_generated_file_names_differ():
    mail = Email()
    names = {succeeds(mail, mail.GenerateFilename()) for _ in range(50)}
    assert len(names) == 50 and all(name.startswith("e_") and name.endswith(".eml") for name in names)


def test_clear_starts_a_new_message_but_keeps_the_patterns():
    mail = loaded(peer_message(subject="old"))
    mail.SetReplacePattern("{{x}}", "y")
    mail.Clear()
    assert mail.Subject == "" and mail.NumTo == 0 and mail.NumReplacePatterns == 1


def test_adding_recipients_one_by_one_writes_the_field_that_a_list_gives():
    names = [(f"Nämé {i}, Jr." if i % 3 == 0 else f"Name {i}", f"user{i}@example.com") for i in range(60)]
    one_by_one, as_list = Email(), Email()
    for name, address in names:
        assert one_by_one.AddTo(name, address)
    for mail in (one_by_one, as_list):
        mail.Charset = "utf-8"
    as_list.AddMultipleTo(", ".join(f'"{name}" <{address}>' for name, address in names))
    assert one_by_one.GetHeaderField("To") == as_list.GetHeaderField("To")
    peer = as_peer_reads(one_by_one)
    assert [(a.display_name, a.addr_spec) for a in peer["To"].addresses] == names


def test_fields_that_keep_parsed_copies_in_step():
    mail = Email()
    mail.AddHeaderField("From", "Just A Name")
    assert (mail.GetHeaderField("From"), mail.FromName, mail.FromAddress) == ("Just A Name", "Just A Name", "")
    mail.AddHeaderField("X-Mailer", "")
    assert mail.GetHeaderField("X-Mailer") == "" and mail.LastMethodSuccess
    mail.AddHeaderField("Content-Type", "")
    fails(mail, mail.GetHeaderField("Content-Type"), "Header field does not exist")

    latin, fixed = Email(), Email()
    fixed.Charset = "utf-8"
    for mail in (latin, fixed):
        mail.AddHeaderField("Content-Type", "text/plain; charset=iso-8859-1")
    assert (latin.Charset, fixed.Charset) == ("iso-8859-1", "utf-8")

    names = Email()
    names.AddMultipleCC("a@b, c@d")
    other = Email()
    other.AddCC("", "a@b")
    assert names.GetHeaderFieldName(names.NumHeaderFields - 1) == "CC"
    assert other.GetHeaderFieldName(other.NumHeaderFields - 1) == "Cc"

    hidden = loaded(b"Bcc: x@y\r\nSubject: s\r\n\r\nb")
    hidden.RemoveHeaderField("Bcc")
    assert hidden.NumBcc == 1
    hidden.ClearBcc()
    assert hidden.NumBcc == 0
