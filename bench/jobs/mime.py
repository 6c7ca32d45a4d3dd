import base64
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


def signed_levels(depth, content):
    """`content` under `depth` levels of multipart/signed, each with a signature part that no one checks here."""
    signature = b"Content-Type: application/pkcs7-signature; name=smime.p7s\r\nContent-Transfer-Encoding: base64\r\n\r\n" \
        b"MIAGCSqGSIb3DQEHAqCAMIACAQExADALBgkqhkiG9w0BBwGggCSABAA=\r\n"
    heads, tails = [], []
    for level in range(depth):
        boundary = b"signed-%d" % level
        heads.append(b'Content-Type: multipart/signed; protocol="application/pkcs7-signature"; micalg=sha-256; '
                     b'boundary="%s"\r\n\r\n--%s\r\n' % (boundary, boundary))
        tails.append(b"\r\n--%s\r\n%s--%s--\r\n" % (boundary, signature, boundary))
    return b"".join(reversed(heads)) + content + b"".join(tails)


@job("Parsing a 4 MiB text under 20 levels of multipart/signed", peer="email", floor=5)
def nested_signed(folder):
    lines = base64.encodebytes(noise(3 << 20)).replace(b"\n", b"\r\n")
    text = signed_levels(20, b"Content-Type: text/plain\r\n\r\n" + lines)

    def ours():
        mime = Mime()
        mime.LoadMimeBytes(memoryview(text))
        for _ in range(20):
            mime = mime.GetPart(0)
        return bytes(mime.GetBodyBinary())

    def peer():
        message = email.message_from_bytes(text)
        for _ in range(20):
            message = message.get_payload()[0]
        return message.get_payload(decode=True)

    return ours, peer
