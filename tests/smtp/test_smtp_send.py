"""Sending over SMTP to aiosmtpd: what arrives, byte for byte, with each kind of TLS and login."""
import base64

import pytest
from peers.smtp_server import PASSWORD, TOKEN, USER, smtp_server
from support import configured, fails, succeeds
from vantrel2 import Email, EmailBundle, MailMan, StringArray

MIME = (b"From: Ann <ann@example.com>\r\nTo: bob@example.com\r\nSubject: dots\r\n\r\n"
        b".starts with a dot\r\n.\r\n..two\r\nend\r\n")


def mailman(box, **settings):
    return configured(MailMan(), **{"SmtpHost": "127.0.0.1", "SmtpPort": box.port, "ReadTimeout": 10,
                                    "VerboseLogging": True, **settings})


def email_from(mime):
    email = Email()
    assert email.SetFromMimeText(mime)
    return email


@pytest.fixture
def box(tmp_path):
    with smtp_server(tmp_path) as server:
        yield server


@pytest.mark.parametrize("pipelining", [True, False])
def test_mime_arrives_unchanged(tmp_path, pipelining):
    with smtp_server(tmp_path, pipelining=pipelining) as box:
        ours = mailman(box, SmtpPipelining=True)
        succeeds(ours, ours.SendMimeBytes("ann@example.com", "bob@example.com, Carl <carl@example.com>", memoryview(MIME)))
        [(envelope, data)] = box.messages()
        assert data == MIME + b"\r\n", "the terminator brings its own line end"
        assert envelope["from"] == "ann@example.com" and envelope["to"] == ["bob@example.com", "carl@example.com"]
        assert ("PIPELINING" in ours.SmtpSessionLog) == pipelining
        assert ours.GetSentToEmailAddrs().Count == 2


def test_email_object_goes_to_every_list_and_keeps_bcc_hidden(box):
    email = email_from("From: Ann <ann@example.com>\r\nTo: bob@example.com\r\nCc: cat@example.com\r\n"
                       "Bcc: dan@example.com\r\nMessage-ID: <old@example.com>\r\nSubject: hi\r\n\r\nBody\r\n")
    ours = mailman(box)
    succeeds(ours, ours.SendEmail(email))
    [(envelope, data)] = box.messages()
    assert envelope["to"] == ["bob@example.com", "cat@example.com", "dan@example.com"]
    header = data.split(b"\r\n\r\n")[0].lower()
    assert b"\r\nbcc:" not in header and b"dan@example.com" not in header and b"vnx-" not in header
    assert b"<old@example.com>" not in data, "a new Message-ID is made for each send"


def test_connection_is_reused_between_messages(box):
    ours = mailman(box)
    for n in range(3):
        succeeds(ours, ours.SendMime("ann@example.com", "bob@example.com", f"Subject: {n}\r\n\r\nbody {n}\r\n"))
    assert len(box.messages()) == 3
    log = ours.SmtpSessionLog
    assert log.count("220 ") == 1 and log.count("MAIL FROM:<ann@example.com>") == 3
    assert ours.IsSmtpConnected and ours.CloseSmtpConnection() and not ours.IsSmtpConnected


@pytest.mark.parametrize("method", ["LOGIN", "PLAIN", "CRAM-MD5", "", "XOAUTH2"])
def test_each_login_mechanism(tmp_path, method):
    with smtp_server(tmp_path, auth=True) as box:
        secret = {"SmtpPassword": PASSWORD} if method != "XOAUTH2" else {"OAuth2AccessToken": TOKEN}
        ours = mailman(box, SmtpUsername=USER, SmtpAuthMethod=method, **secret)
        succeeds(ours, ours.SendMime("ann@example.com", "bob@example.com", "Subject: x\r\n\r\nx\r\n"))
        [(envelope, _)] = box.messages()
        assert envelope["login"] == USER
        sent = ours.SmtpSessionLog
        for secret in (PASSWORD, base64.b64encode(PASSWORD.encode()).decode(), TOKEN):
            assert secret not in sent and secret not in ours.LastErrorText
        # AUTH PLAIN and XOAUTH2 carry the secret in their command line, so the log shows a placeholder for all of it.
        hidden = method in ("PLAIN", "XOAUTH2")
        assert ("{PasswordOrCredentials}\n" if hidden else f"AUTH {method or 'LOGIN'}") in sent


@pytest.mark.parametrize("method, reason", [
    ("DIGEST-MD5", "DIGEST-MD5 login method not supported"),
    ("SCRAM-SHA-256", "SmtpAuthMethod names a login method that is not supported"),
    # Without the security package the logon would fall back to LOGIN, in the clear on this connection.
    ("MSN", "Not falling back to LOGIN"),
])
def test_a_named_mechanism_is_never_replaced_by_a_clear_text_one(tmp_path, method, reason):
    with smtp_server(tmp_path, auth=True) as box:
        ours = mailman(box, SmtpUsername=USER, SmtpPassword=PASSWORD, SmtpAuthMethod=method)
        fails(ours, ours.SendMime("ann@example.com", "bob@example.com", "Subject: x\r\n\r\nx\r\n"))
        assert reason in ours.LastErrorText and box.messages() == []
        assert "AUTH LOGIN" not in ours.SmtpSessionLog and "AUTH PLAIN" not in ours.SmtpSessionLog


def test_wrong_password_is_refused(tmp_path):
    with smtp_server(tmp_path, auth=True) as box:
        ours = mailman(box, SmtpUsername=USER, SmtpPassword="wrong")
        fails(ours, ours.SendMime("ann@example.com", "bob@example.com", "Subject: x\r\n\r\nx\r\n"))
        assert ours.SmtpFailReason == "AuthFailure" and box.messages() == []
        assert not ours.VerifySmtpLogin()


@pytest.mark.parametrize("mode", ["starttls", "tls"])
def test_tls(tmp_path, mode):
    with smtp_server(tmp_path, mode=mode) as box:
        ours = mailman(box, SmtpSsl=mode == "tls")
        succeeds(ours, ours.SendMimeBytes("ann@example.com", "bob@example.com", memoryview(MIME)))
        [(envelope, data)] = box.messages()
        assert envelope["tls"] and data == MIME + b"\r\n"
        assert ours.GetSmtpSslServerCert() is not None


def test_required_starttls_is_not_skipped(box):
    ours = mailman(box, StartTLS=True)
    fails(ours, ours.SendMime("ann@example.com", "bob@example.com", "Subject: x\r\n\r\nx\r\n"))
    assert box.messages() == [] and not ours.IsSmtpConnected


@pytest.mark.parametrize("pipelining", [True, False])
def test_refused_recipient(tmp_path, pipelining):
    with smtp_server(tmp_path) as box:
        ours = mailman(box, SmtpPipelining=pipelining)
        succeeds(ours, ours.SendMime("ann@example.com", "refused@example.com, bob@example.com", "Subject: x\r\n\r\nx\r\n"))
        assert box.messages()[0][0]["to"] == ["bob@example.com"]
        assert ours.GetBadEmailAddrs().GetString(0) == "refused@example.com"
        fails(ours, ours.SendMime("ann@example.com", "refused@example.com", "Subject: x\r\n\r\nx\r\n"))
        assert len(box.messages()) == 1


def test_all_or_none(box):
    ours = mailman(box, SmtpPipelining=False, AllOrNone=True)
    fails(ours, ours.SendMime("ann@example.com", "refused@example.com, bob@example.com", "Subject: x\r\n\r\nx\r\n"))
    assert ours.SmtpFailReason == "SomeBadRecipients" and box.messages() == []


def test_verify_recipients(box):
    ours = mailman(box)
    bad = StringArray()
    email = email_from("From: ann@example.com\r\nTo: refused@example.com, bob@example.com\r\n\r\nx\r\n")
    succeeds(ours, ours.VerifyRecips(email, bad))
    assert bad.Count == 1 and bad.GetString(0) == "refused@example.com" and box.messages() == []


@pytest.mark.parametrize("setting", [{"HeloHostname": "me\r\nRCPT TO:<evil@example.com>"}, {}])
def test_line_breaks_in_command_values_add_no_command(box, setting):
    ours = mailman(box, **setting)
    sender = "ann@example.com" if setting else "ann@example.com>\r\nRCPT TO:<evil@example.com"
    fails(ours, ours.SendMimeBytes(sender, "bob@example.com", memoryview(b"Subject: x\r\n\r\nx\r\n")))
    assert box.messages() == [] and "evil@example.com" not in ours.SmtpSessionLog


@pytest.mark.parametrize("pipelining", [True, False])
def test_a_recipient_with_a_line_break_sends_nothing_and_leaves_the_connection_usable(box, pipelining):
    ours = mailman(box, SmtpPipelining=pipelining)
    email = email_from("From: ann@example.com\r\nTo: bob@example.com, carl{{N}}@example.com\r\nSubject: x\r\n\r\nx\r\n")
    email.SetReplacePattern("{{N}}", "\r\nRSET")
    fails(ours, ours.SendEmail(email))
    assert box.messages() == [] and "MAIL FROM" not in ours.SmtpSessionLog
    succeeds(ours, ours.SendMimeBytes("ann@example.com", "bob@example.com", memoryview(b"Subject: y\r\n\r\ny\r\n")))
    assert [envelope["to"] for envelope, _ in box.messages()] == [["bob@example.com"]]


def test_distribution_list(box):
    ours = mailman(box, SendIndividual=True)
    email = email_from("From: ann@example.com\r\nSubject: list\r\n\r\nhello\r\n")
    entries = StringArray()
    for address in ["a@example.com", "refused@example.com", "c@example.com"]:
        entries.Append(address)
    succeeds(ours, ours.SendToDistributionList(email, entries))
    assert [envelope["to"] for envelope, _ in box.messages()] == [["a@example.com"], ["c@example.com"]]


def test_render_to_mime_leaves_out_internal_fields():
    ours = MailMan()
    email = email_from("From: ann@example.com\r\nTo: bob@example.com\r\nVNX-Bounce-Address: b@example.com\r\n"
                       "Return-Path: <r@example.com>\r\n\r\nx\r\n")
    mime = ours.RenderToMime(email)
    assert "From: ann@example.com" in mime and "VNX-" not in mime and "Return-Path" not in mime


def test_settings_rules():
    ours = MailMan()
    ours.SmtpHost = "HTTPS://Mail.Example.COM/"
    ours.MailHost = "HTTPS://Mail.Example.COM/"
    assert ours.SmtpHost == "mail.example.com" and ours.MailHost == "mail.example.com/"
    for given, kept in [(0, 65535), (100, 300), (5_000_000, 3_000_000), (4000, 4000)]:
        ours.SendBufferSize = given
        assert ours.SendBufferSize == kept
    ours.SmtpAuthMethod = "login plain"
    assert ours.SmtpAuthMethod == "LOGIN"
    ours.SmtpPort = 0
    assert ours.SmtpPort == 25
    fails(ours, configured(ours, SmtpHost="").SmtpConnect())
    assert ours.SmtpFailReason == "NoSmtpHostname"


def test_quick_send_and_bundles(box):
    ours = mailman(box, SmtpHost="localhost")
    succeeds(ours, ours.QuickSend("Ann <ann@example.com>", "bob@example.com, cat@example.com", "Hi", "Body", "127.0.0.1"))
    assert ours.SmtpHost == "localhost", "the server given is used for this call only"
    [(envelope, data)] = box.messages()
    assert envelope["to"] == ["bob@example.com", "cat@example.com"] and b"Subject: Hi\r\n" in data
    bundle = EmailBundle()
    for to in ["b@example.com", "refused@example.com", "c@example.com"]:
        bundle.AddEmail(email_from(f"From: a@example.com\r\nTo: {to}\r\nSubject: s\r\n\r\nx\r\n"))
    configured(ours, SmtpHost="127.0.0.1")
    fails(ours, ours.SendBundle(bundle))
    assert [envelope["to"] for envelope, _ in box.messages()[1:]] == [["b@example.com"]], "the loop stops at a failure"


def test_raw_command_and_a_new_login_replaces_the_connection(tmp_path):
    with smtp_server(tmp_path, auth=True) as box:
        ours = mailman(box, SmtpUsername=USER, SmtpPassword=PASSWORD)
        assert ours.SmtpSendRawCommand("NOOP\r\n", "utf-8", False) == "250 OK\r\n" and ours.LastSmtpStatus == 250
        ours.SmtpSsl = True  # the TLS settings do not identify the connection
        succeeds(ours, ours.SmtpNoop())
        assert ours.SmtpSessionLog.count("220 ") == 1
        ours.SmtpSsl = False
        ours.SmtpUsername = "someone-else"
        fails(ours, ours.SmtpNoop())
        assert ours.SmtpSessionLog.count("220 ") == 1 and "AuthFailure" == ours.SmtpFailReason


def test_send_mime_to_list(box, tmp_path):
    addresses = [f"user{n}@example.com" for n in range(150)] + ["user0@example.com", "refused@example.com"]
    (tmp_path / "list.txt").write_text("\n".join(addresses) + "\n")
    ours = mailman(box)
    succeeds(ours, ours.SendMimeToList("ann@example.com", str(tmp_path / "list.txt"), "Subject: list\r\n\r\nhi\r\n"))
    batches = [envelope["to"] for envelope, _ in box.messages()]
    assert [len(batch) for batch in batches] == [100, 50], "duplicates are dropped, refused ones are left out"


def test_autofix_rules_change_the_settings_for_good():
    # Nothing listens on these ports of 127.0.0.1, so each connect fails at once, after the rules were applied.
    ours = configured(MailMan(), SmtpHost="127.0.0.1", SmtpPort=465, StartTLS=True, MailHost="127.0.0.1",
                      MailPort=995, PopSsl=True, Pop3Stls=True, ConnectTimeout=2)
    fails(ours, ours.SmtpConnect())
    assert ours.SmtpSsl and not ours.StartTLS
    fails(ours, ours.Pop3Connect())
    assert ours.PopSsl and not ours.Pop3Stls
    configured(ours, MailPort=1995, PopSsl=True, Pop3Stls=True)
    fails(ours, ours.Pop3Connect())
    assert ours.Pop3Stls and not ours.PopSsl
    configured(ours, AutoFix=False, SmtpPort=465, StartTLS=True, SmtpSsl=False)
    fails(ours, ours.SmtpConnect())
    assert ours.StartTLS and not ours.SmtpSsl
