"""Servers that break the rules before the keys are in force: each gets a failed Connect with a clear log line, soon."""
import base64
import struct
import time
from pathlib import Path

import pytest

import vantrel2
from peers.sshd import hostile, kexinit, key_file, ssh_mpint, ssh_packet, ssh_string
from support import fails


VERSION = b"SSH-2.0-OpenSSH_9.2\r\n"
GROUP14 = int("FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22514A08798E3404DDEF9519B3CD"
              "3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7EDEE386BFB5A899FA5AE9F24"
              "117C4B1FE649286651ECE45B3DC2007CB8A163BF0598DA48361C55D39A69163FA8FD24CF5F83655D23DCA3AD961C62F356208552BB9E"
              "D529077096966D670C354E4ABC9804F1746C08CA18217C32905E462E36CE3BE39E772C180E86039B2783A2EC07A28FB5C55DF06F4C52"
              "C9DE2BCBF6955817183995497CEA956AE515D2261898FA051015728E5A8AACAA68FFFFFFFFFFFFFFFF", 16)


def greet(peer, offer=None):
    peer.send(VERSION)
    peer.read_version()
    peer.send(ssh_packet(offer or kexinit()))
    peer.read_packet()


def dh_reply(f):
    """A real host key with a signature that it never made."""
    blob = base64.b64decode(Path(f"{key_file('host', 'ed25519')}.pub").read_text().split()[1])
    signature = ssh_string("ssh-ed25519") + ssh_string(bytes(range(64)))
    return b"\x1f" + ssh_string(blob) + ssh_mpint(f) + ssh_string(signature)


def pre_version_flood(peer):
    peer.read_version()
    line = b"x" * 1000 + b"\r\n"
    for _ in range(1200):
        peer.send(line)
    time.sleep(1)


def dh_value(f):
    def script(peer):
        greet(peer, kexinit(kex="diffie-hellman-group14-sha256"))
        peer.read_packet()
        peer.send(ssh_packet(dh_reply(f)))
    return script


def small_group(peer):
    greet(peer, kexinit(kex="diffie-hellman-group-exchange-sha256"))
    peer.read_packet()
    peer.send(ssh_packet(b"\x1f" + ssh_mpint(2**511 + 187) + ssh_mpint(2)))


STRICT = "curve25519-sha256@libssh.org,kex-strict-s-v00@openssh.com"
IGNORE = b"\x02" + ssh_string(b"")


def ignore_before_strict_kexinit(peer):
    peer.send(VERSION)
    peer.read_version()
    peer.send(ssh_packet(IGNORE) + ssh_packet(kexinit(kex=STRICT)))
    peer.read_packet()
    time.sleep(0.2)


def then(payload_or_bytes, raw=False):
    def script(peer):
        greet(peer)
        peer.send(payload_or_bytes if raw else ssh_packet(payload_or_bytes))
        time.sleep(0.2)
    return script


CASES = {
    "ftp server": (lambda peer: peer.send(b"220 FTP ready\r\n"), "You should instead use Vantrel FTP2 to connect to an FTP server."),
    "ssh 1": (lambda peer: peer.send(b"SSH-1.5-old\r\n"), "The older SSH v1.* protocol is not supported."),
    "endless preamble": (pre_version_flood, "more than 1 MiB before its identification line"),
    "nothing in common": (lambda peer: greet(peer, kexinit(kex="sntrup761x25519-sha512")),
                          "Unable to agree upon key exchange algorithm."),
    "no common cipher": (lambda peer: greet(peer, kexinit(cipher="aes128-gcm@openssh.com")),
                         "Unable to agree upon client-to-server encryption algorithm."),
    "only no MAC": (lambda peer: greet(peer, kexinit(mac="none")), "Unable to agree upon client-to-server MAC algorithm."),
    "huge packet": (then(struct.pack(">IB", 0x7FFFFFF0, 4), raw=True), "Invalid packet length"),
    "truncated packet": (then(struct.pack(">IB", 1000, 4) + b"abc", raw=True), "Failed to read the remainder"),
    "f of 1": (dh_value(1), "outside 2 to p-2"),
    "f of p-1": (dh_value(GROUP14 - 1), "outside 2 to p-2"),
    "tiny group": (small_group, "outside 1024 to 8192 bits"),
    "forged reply": (dh_value(2**2000 + 3), "ED25519 host key signature verification failure"),
    "newkeys first": (then(b"\x15"), "Unexpected message"),
    # A strict key exchange takes nothing but its own messages before the first NEWKEYS, IGNORE included.
    "strict, kexinit not first": (ignore_before_strict_kexinit, "other messages before its KEXINIT"),
    "strict, ignore during": (lambda peer: (greet(peer, kexinit(kex=STRICT)), peer.send(ssh_packet(IGNORE)), time.sleep(0.2)),
                              "Unexpected message received during a strict key exchange."),
}


@pytest.mark.parametrize("case", CASES)
def test_connect_fails_cleanly(case):
    script, message = CASES[case]
    with hostile(script) as port:
        ssh = vantrel2.Ssh()
        ssh.IdleTimeoutMs = 3000
        started = time.monotonic()
        fails(ssh, ssh.Connect("127.0.0.1", port), message)
        assert time.monotonic() - started < 20 and not ssh.IsConnected
