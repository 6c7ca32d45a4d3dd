"""An MIT Kerberos realm on loopback, with one user and the service HTTP/localhost."""
import contextlib

import gssapi
from peers import tcp
from support import run

REALM, USER, PASSWORD = "EXAMPLE.TEST", "alice", "pässword"

CONFIG = """
[libdefaults]
default_realm = {realm}
dns_lookup_kdc = false
dns_canonicalize_hostname = false
qualify_shortname = ""
udp_preference_limit = 1
[realms]
{realm} = {{
    kdc = 127.0.0.1:{port}
    kdc_listen = 127.0.0.1:{port}
    kdc_tcp_listen = 127.0.0.1:{port}
    database_name = {folder}/principals
    key_stash_file = {folder}/stash
}}
"""


@contextlib.contextmanager
def realm(folder, monkeypatch):
    """Runs the key distribution centre and points this process at it. The current user has no tickets."""
    port = tcp.free_port()
    (folder / "krb5.conf").write_text(CONFIG.format(realm=REALM, port=port, folder=folder))
    files = dict(KRB5_CONFIG="krb5.conf", KRB5_KDC_PROFILE="krb5.conf", KRB5_KTNAME="keytab", KRB5CCNAME="tickets")
    for variable, name in files.items():
        monkeypatch.setenv(variable, str(folder / name))
    monkeypatch.setenv("KRB5RCACHEDIR", str(folder))

    run("/usr/sbin/kdb5_util", "create", "-s", "-P", "master")
    for command in (f"addprinc -pw {PASSWORD} {USER}", "addprinc -randkey HTTP/localhost", "ktadd HTTP/localhost"):
        run("/usr/sbin/kadmin.local", *command.split())
    with tcp.daemon(["/usr/sbin/krb5kdc", "-n"], port):
        yield


def log_in():
    """Gives the current user tickets."""
    acquired = gssapi.raw.acquire_cred_with_password(gssapi.Name(USER, gssapi.NameType.user), PASSWORD.encode(), usage="initiate")
    gssapi.raw.store_cred(acquired.creds, usage="initiate", overwrite=True)


def accept(token):
    """Who the service takes the sender of a token to be."""
    context = gssapi.SecurityContext(usage="accept")
    context.step(token)
    assert context.complete
    return str(context.initiator_name)
