import email
import email.policy
from email.message import EmailMessage

from harness import job
from support import noise
from vantrel2 import Email


def message_with(attachments, html=False):
    message = EmailMessage(policy=email.policy.SMTP)
    message["From"] = "Ann <ann@example.com>"
    message["To"] = ", ".join(f"r{number}@example.com" for number in range(20))
    message["Subject"] = "Grüße"
    message.set_content("See the attachments.")
    if html:
        message.add_alternative("<p>See the attachments.</p>", subtype="html")
    for number, data in enumerate(attachments):
        message.add_attachment(data, "application", "octet-stream", filename=f"{number}.bin")
    return message.as_bytes()


@job("Loading a 4 MiB message and decoding its attachment", peer="email", floor=10)
def large_message(folder):
    text = message_with([noise(3 << 20)])

    def ours():
        mail = Email()
        mail.SetFromMimeBytes(memoryview(text))
        return bytes(mail.GetAttachmentData(0))

    def peer():
        return next(email.message_from_bytes(text, policy=email.policy.default).iter_attachments()).get_content()

    return ours, peer


@job("Writing a message with a 4 MiB attachment", peer="email")
def writing(folder):
    data = noise(3 << 20)

    def ours():
        mail = Email()
        mail.Subject = "Grüße"
        mail.Body = "See the attachment."
        mail.AddDataAttachment("a.bin", memoryview(data))
        return len(mail.GetMimeBinary()) > len(data)

    def peer():
        message = EmailMessage(policy=email.policy.SMTP)
        message["Subject"] = "Grüße"
        message.set_content("See the attachment.")
        message.add_attachment(data, "application", "octet-stream", filename="a.bin")
        return len(message.as_bytes()) > len(data)

    return ours, peer


@job("Loading a message of 500 parts and reading every attachment", peer="email")
def many_parts(folder):
    text = message_with([noise(200)] * 500, html=True)

    def ours():
        mail = Email()
        mail.SetFromMimeBytes(memoryview(text))
        return [bytes(mail.GetAttachmentData(index)) for index in range(mail.NumAttachments)][-1]

    def peer():
        return [part.get_content() for part in
                email.message_from_bytes(text, policy=email.policy.default).iter_attachments()][-1]

    return ours, peer
