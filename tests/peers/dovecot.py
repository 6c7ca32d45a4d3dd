"""Dovecot on loopback, serving POP3 and IMAP from a scratch maildir, with and without TLS.

The auth process runs as another user, which cannot read a private scratch folder, so the password is in the
settings: any name logs in with PASSWORD, each to a mailbox of its own. USER may log in with USER/PASS, APOP, PLAIN, LOGIN, CRAM-MD5 or DIGEST-MD5, and IMAP has the QUOTA extension. `deliver` puts messages into the
mailbox; `stored` tells what is still there, which is what a deletion must be judged by.
"""
import contextlib
import os
import pwd
import shutil
import tempfile
from dataclasses import dataclass
from pathlib import Path

from peers import tls
from peers.tcp import daemon, free_port

USER, PASSWORD = "popuser", "pop-Secret9"

SETTINGS = """
base_dir = {folder}/run
state_dir = {folder}/state
log_path = {folder}/dovecot.log
protocols = pop3 imap
listen = 127.0.0.1
ssl = yes
ssl_cert = <{identity}
ssl_key = <{identity}
disable_plaintext_auth = no
auth_mechanisms = plain login apop cram-md5 digest-md5
mail_plugins = $mail_plugins quota
mail_location = maildir:{folder}/mail/%u
pop3_uidl_format = %08Xu%08Xv
passdb {{
  driver = static
  args = password={password}
}}
userdb {{
  driver = static
  args = uid={uid} gid={gid} home={folder}/home/%u
}}
service pop3-login {{
  inet_listener pop3 {{
    address = 127.0.0.1
    port = {pop3}
  }}
  inet_listener pop3s {{
    address = 127.0.0.1
    port = {pop3s}
    ssl = yes
  }}
}}
service imap-login {{
  inet_listener imap {{
    address = 127.0.0.1
    port = {imap}
  }}
  inet_listener imaps {{
    address = 127.0.0.1
    port = {imaps}
    ssl = yes
  }}
}}
protocol imap {{
  mail_plugins = $mail_plugins imap_quota
}}
plugin {{
  quota = count:User quota
  quota_rule = *:storage=1G
  quota_vsizes = yes
}}
service stats {{
  unix_listener stats-reader {{
    mode = 0666
  }}
  unix_listener stats-writer {{
    mode = 0666
  }}
}}
"""


@dataclass
class Dovecot:
    folder: Path
    pop3: int
    pop3s: int
    imap: int
    imaps: int

    @property
    def maildir(self):
        return self.folder / "mail" / USER

    def deliver(self, *messages):
        """Adds each message (bytes) to the inbox, in order."""
        new = self.maildir / "new"
        for message in messages:
            self._count = getattr(self, "_count", 0) + 1
            (new / f"{1700000000 + self._count}.M{self._count}P1.localhost").write_bytes(message)

    def stored(self):
        """The messages that the inbox still holds, as bytes, in the order of delivery."""
        files = [*(self.maildir / "new").iterdir(), *(self.maildir / "cur").iterdir()]
        return [path.read_bytes() for path in sorted(files, key=lambda path: int(path.name.split(".")[0]))]


@contextlib.contextmanager
def dovecot():
    """Dovecot's mail processes may not run as root, and its other processes run as users of their own: its folder
    is one that they can all reach, and the mail belongs to "nobody"."""
    folder = Path(tempfile.mkdtemp(prefix="dovecot-"))
    try:
        with _running(folder) as server:
            yield server
    finally:
        shutil.rmtree(folder, ignore_errors=True)


@contextlib.contextmanager
def _running(folder):
    folder.chmod(0o755)
    server = Dovecot(folder, free_port(), free_port(), free_port(), free_port())
    for part in ["run", "state", f"home/{USER}", f"mail/{USER}/new", f"mail/{USER}/cur", f"mail/{USER}/tmp"]:
        (folder / part).mkdir(parents=True)
    nobody = pwd.getpwnam("nobody")
    for path in [folder / "home", folder / "mail", *(folder / "home").rglob("*"), *(folder / "mail").rglob("*")]:
        os.chown(path, nobody.pw_uid, nobody.pw_gid)
    identity = tls.localhost().write(folder / "identity.pem")
    settings = folder / "dovecot.conf"
    settings.write_text(SETTINGS.format(folder=folder, identity=identity, password=PASSWORD, uid=nobody.pw_uid, gid=nobody.pw_gid,
                                        pop3=server.pop3, pop3s=server.pop3s, imap=server.imap, imaps=server.imaps))
    with contextlib.ExitStack() as running:
        try:
            running.enter_context(daemon(["/usr/sbin/dovecot", "-F", "-c", settings], server.pop3, server.pop3s,
                                          server.imap, server.imaps))
        except AssertionError as failure:
            log = folder / "dovecot.log"
            raise AssertionError(log.read_text() if log.exists() else str(failure)) from failure
        yield server
