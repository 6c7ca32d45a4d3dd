"""EmailBundle: adding, finding, sorting and removing e-mails, and its XML form, which lxml reads."""
from email_support import loaded, peer_message
from lxml import etree
from support import fails, succeeds
from vantrel2 import Email, EmailBundle


def bundle_of(*subjects, **fields):
    bundle = EmailBundle()
    for subject in subjects:
        mail = loaded(peer_message(f"body of {subject}", subject=subject, **fields))
        assert bundle.AddEmail(mail)
    return bundle


def subjects(bundle):
    return [bundle.GetEmail(i).Subject for i in range(bundle.MessageCount)]


def test_an_added_email_is_a_copy_and_a_got_one_is_the_bundles_own():
    mail = loaded(peer_message(subject="first"))
    mail.AddBcc("Hidden", "hidden@example.com")
    bundle = EmailBundle()
    assert bundle.AddEmail(mail)
    mail.Subject = "changed afterwards"
    got = succeeds(bundle, bundle.GetEmail(0))
    assert got.Subject == "first" and got.GetBccAddr(0) == "hidden@example.com"
    got.Subject = "changed inside"
    assert bundle.GetEmail(0).Subject == "changed inside" and "changed inside" in bundle.GetXml()
    assert bundle.GetEmail(1) is None and not bundle.LastMethodSuccess


def test_sorting_is_byte_wise_and_reversible():
    bundle = bundle_of("banana", "apple", "Apple")
    bundle.SortBySubject(True)
    assert subjects(bundle) == ["Apple", "apple", "banana"]
    bundle.SortBySubject(False)
    assert subjects(bundle) == ["banana", "apple", "Apple"]

    dated = EmailBundle()
    for day in (3, 1, 2):
        dated.AddEmail(loaded(peer_message(subject=str(day), Date=f"Mon, 0{day} Jan 2024 10:00:00 +0000")))
    dated.SortByDate(True)
    assert subjects(dated) == ["1", "2", "3"]


def test_find_remove_and_uidls():
    bundle = EmailBundle()
    for uidl in ("u1", "u2"):
        bundle.AddEmail(loaded(peer_message(subject=uidl, X_UIDL=uidl, Message_ID=f"<{uidl}@example.com>")))
    assert bundle.FindByHeader("Subject", "u2").Subject == "u2"
    assert bundle.FindByHeader("Subject", "U2") is None
    assert bundle.GetUidls().Count == 2 and bundle.GetUidls().GetString(1) == "u2"
    assert bundle.RemoveEmail(loaded(peer_message(X_UIDL="u1")))
    assert subjects(bundle) == ["u2"]
    assert bundle.RemoveEmail(loaded(peer_message(Message_ID="<u2@example.com>"))) and bundle.MessageCount == 0
    assert not bundle.RemoveEmail(Email())
    fails(bundle, bundle.RemoveEmailByIndex(0), "Email bundle index out of range.")
    assert EmailBundle().GetUidls().Count == 0


def test_the_xml_form_lists_the_emails_in_reverse_and_loads_back(tmp_path):
    bundle = bundle_of("one", "two")
    path = tmp_path / "bundle.xml"
    assert bundle.SaveXml(str(path))
    tree = etree.parse(str(path))
    assert tree.getroot().tag == "email_bundle"
    assert [m.findtext("header/subject") for m in tree.getroot().iter("mime_message")] == ["two", "one"]

    again = EmailBundle()
    assert again.LoadXml(str(path)) and subjects(again) == ["two", "one"]
    assert again.GetEmail(0).GetPlainTextBody().startswith("body of two")
    assert again.LoadXmlString("<nothing/>") and again.MessageCount == 2
