"""Handing mail to the queue service by file, and reading such a file back. The encrypted values are checked with
the `cryptography` package."""
import base64
import hashlib
import os
from pathlib import Path

import pytest
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
from peers.smtp_server import smtp_server
from support import configured, fails, succeeds
from vantrel2 import Email, MailMan


@pytest.fixture
def queue(tmp_path):
    """A queue directory published as the service does, in the per-user settings."""
    key_file = Path(os.environ["XDG_DATA_HOME"], "vantrel/registry/HKEY_LOCAL_MACHINE/Software/Vantrel/Qsendr.key")
    key_file.parent.mkdir(parents=True)
    folder = tmp_path / "queue"
    folder.mkdir()
    key_file.write_text(f"QueueDir={folder}\n")
    return folder, key_file


def decrypt(value, key_text):
    cipher = Cipher(algorithms.AES(hashlib.md5(key_text.encode()).digest()), modes.CBC(bytes(16))).decryptor()
    plain = cipher.update(base64.b64decode(value)) + cipher.finalize()
    for _ in range(2):
        plain = plain[: -plain[-1]]
    return plain.decode()


def fields(data):
    block = data.split(b"x-QSENDR-Version")[0].decode()
    return dict(line.split(": ", 1) for line in block.strip().split("\r\n"))


def test_send_mime_q_writes_the_block_and_the_message(queue):
    folder, key_file = queue
    ours = configured(MailMan(), SmtpHost="smtp.example.com", SmtpPort=2525, SmtpUsername="u", SmtpPassword="pw123")
    mime = "Subject: queued\r\n\r\nbody\r\n"
    succeeds(ours, ours.SendMimeQ("ann@example.com", "bob@example.com, carl@example.com", mime))
    [path] = folder.iterdir()
    assert str(path) == ours.LastSendQFilename and path.stat().st_mode & 0o777 == 0o600
    data = path.read_bytes()
    assert data.startswith(b"x-sendMime: yes\r\nx-from: ann@example.com\r\nx-bounceAddr: ann@example.com\r\n")
    assert data.endswith(b"x-QSENDR-Version: 1.0.0.0\r\n" + mime.encode()), "the block stands first in the header"
    key = key_file.read_text().split("QueueKey=")[1].strip()
    values = fields(data)
    assert decrypt(values["x-smtpPassword"], key) == "pw123" and decrypt(values["x-smtpPort"], key) == "2525"
    assert len(base64.b64decode(values["x-smtpPassword"])) == 32
    assert "pw123" not in ours.LastErrorText


def test_queued_email_comes_back_with_its_bcc_and_settings(queue, tmp_path):
    folder, _ = queue
    email = Email()
    assert email.SetFromMimeText("From: ann@example.com\r\nTo: bob@example.com\r\nBcc: hidden@example.com\r\n"
                                 "Subject: q\r\n\r\nbody\r\n")
    writer = configured(MailMan(), SmtpHost="smtp.example.com", SmtpPassword="pw123", StartTLS=True, SmtpPort=587)
    succeeds(writer, writer.SendQ(email))
    [path] = folder.iterdir()
    reader = MailMan()
    loaded = reader.LoadQueuedEmail(str(path))
    mime = loaded.GetMime()
    assert "x-smtpPassword" not in mime and "x-recipients" not in mime
    assert reader.SmtpHost == "smtp.example.com" and reader.SmtpPassword == "pw123" and reader.StartTLS
    with smtp_server(tmp_path) as box:
        configured(reader, SmtpHost="127.0.0.1", SmtpPort=box.port, StartTLS=False, SmtpPassword="")
        succeeds(reader, reader.SendEmail(loaded))
        assert box.messages()[0][0]["to"] == ["bob@example.com", "hidden@example.com"]


def test_queue_file_is_sent_by_send_mime_bytes(queue, tmp_path):
    folder, _ = queue
    with smtp_server(tmp_path) as box:
        ours = configured(MailMan(), SmtpHost="127.0.0.1", SmtpPort=box.port)
        succeeds(ours, ours.SendMimeQ("ann@example.com", "bob@example.com", "Subject: later\r\n\r\nbody\r\n"))
        [path] = folder.iterdir()
        sender = MailMan()
        succeeds(sender, sender.SendMimeBytes("", "", memoryview(path.read_bytes())))
        [(envelope, data)] = box.messages()
        assert envelope["to"] == ["bob@example.com"] and data.startswith(b"Subject: later\r\n")
        assert sender.SmtpPort == box.port, "the settings of the block stay on the object"


def test_no_queue_directory():
    ours = MailMan()
    fails(ours, ours.SendMimeQ("a@example.com", "b@example.com", "Subject: x\r\n\r\nx\r\n"),
          "Vantrel qsendr may not be installed")


def test_send_q2_takes_a_file_name_and_chooses_one_kind_of_tls(tmp_path):
    email = Email()
    assert email.SetFromMimeText("From: ann@example.com\r\nTo: bob@example.com\r\nSubject: q\r\n\r\nbody\r\n")
    key_file = Path(os.environ["XDG_DATA_HOME"], "vantrel/registry/HKEY_LOCAL_MACHINE/Software/Vantrel/Qsendr.key")
    key_file.parent.mkdir(parents=True)
    key_file.write_text("QueueKey=shared-key\n")
    ours = configured(MailMan(), SmtpPort=587, StartTLS=True, SmtpSsl=True)
    target = tmp_path / "named.eml"
    succeeds(ours, ours.SendQ2(email, str(target)))
    assert ours.LastSendQFilename == str(target) and not ours.SmtpSsl and ours.StartTLS
    values = fields(target.read_bytes())
    assert values["x-ssl"] == "no" and values["x-startTls"] == "yes"
    assert decrypt(values["x-smtpPort"], "shared-key") == "587"


def test_send_q2_makes_the_queue_key_where_the_service_made_no_settings(tmp_path):
    email = Email()
    assert email.SetFromMimeText("From: ann@example.com\r\nTo: bob@example.com\r\nSubject: q\r\n\r\nbody\r\n")
    ours = configured(MailMan(), SmtpHost="smtp.example.com", SmtpPassword="pw123")
    folder = tmp_path / "queue"
    folder.mkdir()
    succeeds(ours, ours.SendQ2(email, str(folder)))
    [path] = folder.iterdir()
    key_file = Path(os.environ["XDG_DATA_HOME"], "vantrel/registry/HKEY_LOCAL_MACHINE/Software/Vantrel/Qsendr.key")
    assert key_file.stat().st_mode & 0o777 == 0o600 and key_file.parent.stat().st_mode & 0o777 == 0o700
    key = key_file.read_text().split("QueueKey=")[1].strip()
    assert decrypt(fields(path.read_bytes())["x-smtpPassword"], key) == "pw123"
    succeeds(ours, ours.SendQ2(email, str(folder)))
    assert key_file.read_text().count("QueueKey=") == 1, "the key made once is kept"
    assert len(list(folder.iterdir())) == 2
