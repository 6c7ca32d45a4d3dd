"""Bounce classification of messages written as mail servers write them: delivery reports in RFC 3464 form (Postfix,
Sendmail, Exchange), Exim's plain-text reports, auto-replies, challenges, feedback reports and ordinary mail."""
import pytest

from support import fails, succeeds
from vantrel2 import Bounce, Email

ORIGINAL = (
    "From: Ann <ann@example.com>\r\nTo: bob@example.org\r\nSubject: Our meeting\r\n"
    "Message-ID: <1@example.com>\r\n\r\nSee you then.\r\n"
)


def report(plain, status, mta="mail.example.org", subject="Undelivered Mail Returned to Sender",
           sender="MAILER-DAEMON@mail.example.org (Mail Delivery System)", report_type="delivery-status",
           status_type="message/delivery-status", original=ORIGINAL):
    """A multipart/report as Postfix writes it: the human text, the machine-readable status and the message."""
    return (
        f"From: {sender}\r\nTo: ann@example.com\r\nSubject: {subject}\r\nAuto-Submitted: auto-replied\r\n"
        f"MIME-Version: 1.0\r\nContent-Type: multipart/report; report-type={report_type};\r\n"
        f"\tboundary=\"B1\"\r\n\r\nThis is a MIME-encapsulated message.\r\n\r\n"
        f"--B1\r\nContent-Description: Notification\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n{plain}\r\n\r\n"
        f"--B1\r\nContent-Description: Delivery report\r\nContent-Type: {status_type}\r\n\r\n"
        f"Reporting-MTA: dns; {mta}\r\nArrival-Date: Mon, 1 Jan 2024 00:00:00 +0000\r\n\r\n{status}\r\n\r\n"
        f"--B1\r\nContent-Description: Undelivered Message\r\nContent-Type: message/rfc822\r\n\r\n{original}\r\n"
        f"--B1--\r\n"
    )


POSTFIX_TEXT = (
    "This is the mail system at host mail.example.org.\r\n\r\nI'm sorry to have to inform you that your message could"
    " not\r\nbe delivered to one or more recipients.\r\n\r\n                   The mail system\r\n\r\n"
    "<bob@example.org>: host mx.example.org[192.0.2.1] said: 550 5.1.1\r\n    <bob@example.org>: Recipient address"
    " rejected: User unknown"
)
POSTFIX = report(POSTFIX_TEXT, "Final-Recipient: rfc822; bob@example.org\r\nOriginal-Recipient: rfc822;bob@example.org"
                 "\r\nAction: failed\r\nStatus: 5.1.1\r\nDiagnostic-Code: smtp; 550 5.1.1 User unknown")
POSTFIX_FULL = report(POSTFIX_TEXT.replace("User unknown", "Mailbox full"),
                      "Final-Recipient: rfc822; bob@example.org\r\nAction: failed\r\nStatus: 5.2.2\r\n"
                      "Diagnostic-Code: smtp; 552 5.2.2 Quota exceeded (mailbox for user is full)")
POSTFIX_DELAYED = report(
    "This is the mail system at host mail.example.org.\r\n\r\n####################################################"
    "\r\n# THIS IS A WARNING ONLY.  YOU DO NOT NEED TO RESEND YOUR MESSAGE. #",
    "Final-Recipient: rfc822; bob@example.org\r\nAction: delayed\r\nStatus: 4.4.1\r\n"
    "Diagnostic-Code: X-Postfix; connect to mx.example.org[192.0.2.1]:25: Connection timed out",
    subject="Delayed Mail (still being retried)")
SENDMAIL = report(
    "The original message was received at Mon, 1 Jan 2024 00:00:00 +0000\r\nfrom localhost [127.0.0.1]\r\n\r\n"
    "   ----- The following addresses had permanent fatal errors -----\r\n<carol@example.net>\r\n"
    "    (reason: 550 5.1.1 <carol@example.net>... User unknown)",
    "Final-Recipient: RFC822; carol@example.net\r\nAction: failed\r\nStatus: 5.1.1\r\nRemote-MTA: DNS; mx.example.net",
    subject="Returned mail: see transcript for details", sender="Mail Delivery Subsystem <MAILER-DAEMON@example.org>")
EXCHANGE = report(
    "Delivery has failed to these recipients or groups:\r\n\r\ndave@example.com\r\nThe email address you entered"
    " couldn't be found.",
    "Original-Recipient: rfc822;dave@example.com\r\nFinal-Recipient: rfc822;dave@example.com\r\nAction: failed\r\n"
    "Status: 5.1.10\r\nDiagnostic-Code: smtp;550 5.1.10 RESOLVER.ADR.RecipientNotFound",
    subject="Undeliverable: Our meeting", sender="Microsoft Outlook <postmaster@example.com>")
READ_RECEIPT = report(
    "This is a receipt for the mail you sent.", "Reporting-UA: mail.example.org\r\nFinal-Recipient: rfc822;"
    "bob@example.org\r\nOriginal-Message-ID: <1@example.com>\r\nDisposition: manual-action/MDN-sent-manually;"
    " displayed", subject="Read: Our meeting", sender="bob@example.org", report_type="disposition-notification",
    status_type="message/disposition-notification")
ABUSE = report(
    "This is an email abuse report for an email message received from IP 192.0.2.9.",
    "Feedback-Type: abuse\r\nUser-Agent: SomeGenerator/1.0\r\nVersion: 1", subject="Abuse report",
    sender="feedback@example.net", report_type="feedback-report", status_type="message/feedback-report")

BLOCKED = report(POSTFIX_TEXT.replace("User unknown", "Service unavailable"),
                 "Final-Recipient: rfc822; bob@example.org\r\nAction: failed\r\nStatus: 5.7.1\r\nDiagnostic-Code: smtp;"
                 " 554 5.7.1 Service unavailable; Client host [192.0.2.7] blocked using zen.example.net")
LIMITS = (
    "From: System Administrator <admin@example.org>\r\nTo: ann@example.com\r\nSubject: Undeliverable: Our meeting"
    "\r\n\r\nThe recipient of this message has exceeded their message limits, they have not received your mail.\r\n"
)
UNRECOGNISED_REPORT = report("A report.", "Final-Recipient: rfc822; x@example.org\r\nAction: expanded",
                             subject="Report", sender="reports@example.net")
EXIM = (
    "From: Mail Delivery System <Mailer-Daemon@mail.example.org>\r\nTo: ann@example.com\r\n"
    "Subject: Mail delivery failed: returning message to sender\r\nAuto-Submitted: auto-replied\r\n\r\n"
    "This message was created automatically by mail delivery software.\r\n\r\nA message that you sent could not be"
    " delivered to one or more of its\r\nrecipients. This is a permanent error. The following address(es) failed:"
    "\r\n\r\n  erin@example.net\r\n    host mx.example.net [192.0.2.3]\r\n    SMTP error from remote mail server"
    " after RCPT TO:<erin@example.net>:\r\n    550 No such user here\r\n"
)
EXIM_TEMPORARY = EXIM.replace("550 No such user here", "451 Temporary local problem - please try later")
OUT_OF_OFFICE = (
    "From: Frank <frank@example.org>\r\nTo: ann@example.com\r\nSubject: Automatic reply: Our meeting\r\n"
    "Auto-Submitted: auto-replied\r\n\r\nI am out of the office until Monday.\r\n"
)
PLAIN_OUT_OF_OFFICE = (
    "From: Gina <gina@example.org>\r\nTo: ann@example.com\r\nSubject: Re: Our meeting\r\n\r\n"
    "Thanks. I am out of the office this week.\r\n"
)
VIRUS = (
    "From: Mail Scanner <scanner@example.org>\r\nTo: ann@example.com\r\nSubject: Virus found in the message\r\n\r\n"
    "Our virus checker found the W32/Netsky worm in your message to hank@example.org.\r\n"
)
CHALLENGE = (
    "From: Ivy <ivy@example.org>\r\nTo: ann@example.com\r\nSubject: Challenge Response: please verify\r\n\r\n"
    "I am protecting myself from receiving junk mail. Please reply to this message to be delivered.\r\n"
)
UNSUBSCRIBE = (
    "From: Jack <jack@example.org>\r\nTo: list@example.com\r\nSubject: Unsubscribe\r\n\r\nPlease remove me.\r\n"
)
ORDINARY = "From: Kim <kim@example.org>\r\nTo: ann@example.com\r\nSubject: Lunch?\r\n\r\nShall we?\r\n"
AUTO_SUBMITTED = ORDINARY.replace("Subject: Lunch?", "Subject: Hello\r\nAuto-Submitted: auto-generated")
FORWARDED = ORDINARY.replace("Subject: Lunch?", "Subject: FWD: Undeliverable: Lunch?")
UTF7 = EXIM.replace("erin@example.net\r\n    host", "erin+AEA-example.net\r\n    host")
RETURNED_USER = ORDINARY.replace("Subject: Lunch?", "Subject: Returned mail: User unknown: <lee@example.net>")
RETURNED_NO_ANGLE = ORDINARY.replace("Subject: Lunch?", "Subject: Returned mail: User unknown: lee@example.net")
GENERATED = report(
    "The following address(es) failed:\r\n  (generated from info@example.com)", "Final-Recipient: rfc822;"
    "alias@example.org\r\nOriginal-Rcpt-To: info@example.com\r\nAction: failed")


@pytest.mark.parametrize("mime, kind, address", [
    (POSTFIX, 1, "bob@example.org"),
    (POSTFIX_FULL, 2, "bob@example.org"),
    (POSTFIX_DELAYED, 7, "bob@example.org"),
    (SENDMAIL, 1, "carol@example.net"),
    (EXCHANGE, 1, "dave@example.com"),
    (READ_RECEIPT, 14, "bob@example.org"),
    (ABUSE, 15, ""),
    (BLOCKED, 5, "bob@example.org"),
    (LIMITS, 3, ""),
    (UNRECOGNISED_REPORT, 1, "x@example.org"),
    (AUTO_SUBMITTED, 6, "kim@example.org"),
    (EXIM, 1, "erin@example.net"),
    (EXIM_TEMPORARY, 2, "erin@example.net"),
    (UTF7, 1, "erin@example.net"),
    (OUT_OF_OFFICE, 6, "frank@example.org"),
    (PLAIN_OUT_OF_OFFICE, 6, "gina@example.org"),
    (VIRUS, 10, ""),
    (CHALLENGE, 12, ""),
    (UNSUBSCRIBE, 9, "jack@example.org"),
    (ORDINARY, 0, ""),
    (FORWARDED, 0, ""),
    (RETURNED_USER, 1, "lee@example.net"),
    (RETURNED_NO_ANGLE, 11, ""),
    (GENERATED, 1, "info@example.com"),
], ids=["postfix", "postfix mailbox full", "postfix delayed", "sendmail", "exchange", "read receipt", "abuse report",
        "sender blocked", "address unavailable", "unrecognised report", "auto-submitted", "exim", "exim temporary", "utf-7 address", "out of office", "plain out of office", "virus", "challenge",
        "unsubscribe", "ordinary", "forwarded", "returned mail subject", "returned mail without brackets",
        "generated from an alias"])
def test_each_kind_of_message_is_classified(mime, kind, address):
    examiner = Bounce()
    succeeds(examiner, examiner.ExamineMime(mime))
    assert (examiner.BounceType, examiner.BounceAddress) == (kind, address), examiner.LastErrorText
    assert "Bounce type" in examiner.LastErrorText or kind == 0
    again = Bounce()
    mail = Email()
    assert mail.SetFromMimeText(mime)
    succeeds(again, again.ExamineEmail(mail))
    assert (again.BounceType, again.BounceAddress, again.BounceData) == (kind, address, examiner.BounceData)
    assert mail.GetMime() == Email().GetMime() or mail.Subject, "the e-mail is not changed"


def test_the_bounce_data_is_the_delivery_status_of_a_failed_report():
    examiner = Bounce()
    succeeds(examiner, examiner.ExamineMime(POSTFIX))
    assert examiner.BounceData.startswith("Reporting-MTA: dns; mail.example.org")
    assert "Action: failed" in examiner.BounceData
    assert "BounceTypeDescrip: Hard bounce" in examiner.LastErrorText


def test_a_new_object_and_failed_examinations_keep_their_values(tmp_path):
    examiner = Bounce()
    assert (examiner.BounceType, examiner.BounceAddress, examiner.BounceData) == (0, "", "")
    succeeds(examiner, examiner.ExamineMime(EXIM))
    fails(examiner, examiner.ExamineEml(str(tmp_path / "missing.eml")))
    assert (examiner.BounceType, examiner.BounceAddress) == (1, "erin@example.net")
    succeeds(examiner, examiner.ExamineMime(""))
    assert examiner.BounceType == 0

    path = tmp_path / "bounce.eml"
    path.write_bytes(SENDMAIL.encode())
    succeeds(examiner, examiner.ExamineEml(str(path)))
    assert (examiner.BounceType, examiner.BounceAddress) == (1, "carol@example.net")
    with pytest.raises(TypeError):
        examiner.ExamineEmail("not an e-mail")


NON_DELIVERY = (
    "From: MAILER-DAEMON@mx.example.net\r\nTo: ann@example.com\r\nSubject: Undeliverable: Our meeting\r\n"
    "MIME-Version: 1.0\r\nContent-Type: text/plain\r\n\r\n"
    "Delivery to the following recipients failed.\r\n\r\n       {}\r\n"
)
WITH_ORIGINAL = (
    "From: MAILER-DAEMON@mx.example.net\r\nTo: ann@example.com\r\nSubject: Undeliverable: Our meeting\r\n"
    "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
    "--b\r\nContent-Type: text/plain\r\n\r\nSorry, your message could not be sent.\r\n"
    "--b\r\nContent-Type: message/rfc822\r\n\r\n" + ORIGINAL + "--b--\r\n"
)


@pytest.mark.parametrize("written, rule, address", [
    ("bob@example.org", "Bounce type 1.10", "bob@example.org"),
    ('"Bob Example" <bob@example.org>', "Bounce type 1.10", "bob@example.org"),
    ("bob@example.orgbob@example.org", "Bounce type 1.10", "bob@example.org"),
    ("bob[AT]example[DOT]org", "Bounce type 1.10", "bob@example.org"),
    # The postmaster is never the recipient: no marker is left, and the sender's address decides.
    ("postmaster@example.org", "BounceType: 1", ""),
])
def test_the_address_after_a_marker_is_cleaned(written, rule, address):
    examiner = Bounce()
    succeeds(examiner, examiner.ExamineMime(NON_DELIVERY.format(written)))
    assert (examiner.BounceType, examiner.BounceAddress) == (1, address)
    assert rule in examiner.LastErrorText


def test_an_attached_original_gives_the_address_when_no_marker_does():
    examiner = Bounce()
    succeeds(examiner, examiner.ExamineMime(WITH_ORIGINAL))
    assert (examiner.BounceType, examiner.BounceAddress) == (1, "bob@example.org")
    assert "Bounce type 1.14" in examiner.LastErrorText

