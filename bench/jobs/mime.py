import email
import email.policy
from email.message import EmailMessage

from harness import job
from support import noise
from vantrel2 import Mime


def message_with(attachments):
    message = EmailMessage(policy=email.policy.SMTP)
    message["Subject"] = "Grüße"
    message.set_content("See the attachments.")
    for number, data in enumerate(attachments):
        message.add_attachment(data, "application", "octet-stream", filename=f"{number}.bin")
    return message.as_bytes()


def parsing(text):
    def ours():
        mime = Mime()
        mime.LoadMimeBytes(memoryview(text))
        return [mime.GetPart(index).GetBodyBinary() for index in range(1, mime.NumParts)][-1]

    def peer():
        return [part.get_payload(decode=True) for part in email.message_from_bytes(text).get_payload()[1:]][-1]

    return ours, peer


@job("Parsing a 4 MiB message and decoding its attachment", peer="email", floor=10)
def large_message(folder):
    return parsing(message_with([noise(3 << 20)]))


@job("Parsing and walking a message of 1000 parts", peer="email")
def many_parts(folder):
    return parsing(message_with([noise(200)] * 1000))
