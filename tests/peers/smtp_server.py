"""An SMTP server on loopback (aiosmtpd, in a process of its own), with AUTH, STARTTLS or implicit TLS.

Each message it takes is stored as it arrived: `n.eml` holds the data, dot-stuffing undone, and `n.json` the envelope
and the login. A recipient whose address begins with "refuse" is refused with 550. Run as a program, this file is the
server; the tests use `smtp_server()`.
"""
import contextlib
import json
import sys
from dataclasses import dataclass
from pathlib import Path


USER, PASSWORD, TOKEN = "mailuser", "s3cret-Pass", "ya29.test-Token"


@dataclass
class Mailbox:
    folder: Path
    port: int

    def messages(self):
        """Each message as (envelope, data), in the order of arrival."""
        names = sorted(self.folder.glob("*.json"), key=lambda path: int(path.stem))
        return [(json.loads(path.read_text()), path.with_suffix(".eml").read_bytes()) for path in names]

    def clear(self):
        for path in self.folder.iterdir():
            path.unlink()


@contextlib.contextmanager
def smtp_server(folder, mode="plain", auth=False, pipelining=True):
    """mode: "plain", "starttls" (offered, not required) or "tls" (implicit). With `auth`, AUTH is offered and
    required, LOGIN, PLAIN and CRAM-MD5 for USER and PASSWORD, and XOAUTH2 for USER and TOKEN."""
    # Imported here: the server's own process must not load the module under test.
    from peers import tls
    from peers.tcp import daemon, free_port

    messages = folder / "messages"
    messages.mkdir()
    port = free_port()
    identity = tls.localhost().write(folder / "identity.pem")
    command = [sys.executable, __file__, messages, port, mode, identity, int(auth), int(pipelining)]
    with daemon(command, port):
        yield Mailbox(messages, port)


def serve(folder, port, mode, identity, auth, pipelining):
    import asyncio
    import base64
    import hashlib
    import hmac
    import ssl

    from aiosmtpd.smtp import MISSING, SMTP, AuthResult, LoginPassword

    count = [0]

    class Handler:
        async def handle_EHLO(self, server, session, envelope, hostname, responses):
            session.host_name = hostname
            if pipelining:
                responses.insert(-1, "250-PIPELINING")
            return responses

        async def handle_RCPT(self, server, session, envelope, address, options):
            if address.lower().startswith("refuse"):
                return "550 5.1.1 Mailbox unavailable"
            envelope.rcpt_tos.append(address)
            return "250 OK"

        async def handle_DATA(self, server, session, envelope):
            count[0] += 1
            stem = folder / str(count[0])
            stem.with_suffix(".eml").write_bytes(envelope.original_content)
            login = session.login_data.decode() if isinstance(session.login_data, bytes) else None
            record = {"from": envelope.mail_from, "to": envelope.rcpt_tos, "login": login,
                      "tls": server.transport.get_extra_info("ssl_object") is not None, "mail_options": envelope.mail_options}
            stem.with_suffix(".json").write_text(json.dumps(record))
            return "250 Message accepted"

        async def auth_CRAM__MD5(self, server, args):
            challenge = b"<1896.697170952@localhost>"
            answer = await server.challenge_auth(base64.b64encode(challenge).decode(), encode_to_b64=False)
            if answer is MISSING or not isinstance(answer, bytes):
                return AuthResult(success=False, handled=False)
            user, _, digest = answer.decode().partition(" ")
            expected = hmac.new(PASSWORD.encode(), challenge, hashlib.md5).hexdigest()
            good = user == USER and hmac.compare_digest(digest, expected)
            return AuthResult(success=good, handled=False, auth_data=LoginPassword(user.encode(), b""))

        async def auth_XOAUTH2(self, server, args):
            # The whole answer comes with the command; a refusal would first send a 334 with the reason.
            if len(args) != 2:
                return AuthResult(success=False, handled=False)
            answer = base64.b64decode(args[1]).decode()
            good = answer == f"user={USER}\x01auth=Bearer {TOKEN}\x01\x01"
            return AuthResult(success=good, handled=False, auth_data=LoginPassword(USER.encode(), b""))

    def authenticator(server, session, envelope, mechanism, auth_data):
        good = isinstance(auth_data, LoginPassword) and auth_data.login == USER.encode() and auth_data.password == PASSWORD.encode()
        return AuthResult(success=good, handled=False, auth_data=auth_data)

    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(identity)
    options = {"hostname": "localhost", "decode_data": False, "enable_SMTPUTF8": True}
    if auth:
        options.update(authenticator=authenticator, auth_required=True, auth_require_tls=False)
    if mode == "starttls":
        options.update(tls_context=context, require_starttls=False)

    def factory():
        return SMTP(Handler(), **options)

    loop = asyncio.new_event_loop()
    server = loop.run_until_complete(
        loop.create_server(factory, "127.0.0.1", port, ssl=context if mode == "tls" else None))
    with contextlib.suppress(KeyboardInterrupt):
        loop.run_forever()
    server.close()


if __name__ == "__main__":
    serve(Path(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5] == "1", sys.argv[6] == "1")
