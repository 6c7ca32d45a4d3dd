"""SSL 3.0 and the suites that OpenSSL no longer offers.

The servers of NSS and GnuTLS cannot be kept to loopback, so their clients judge our server, and that judges our client.
"""
import concurrent.futures
import os
import subprocess

import pytest
from support import succeeds
from tls_sockets import WAIT_MS, assert_echoes, connected, listening

DES_AND_RC4 = {"TLS_RSA_WITH_3DES_EDE_CBC_SHA": "000A", "TLS_DHE_RSA_WITH_3DES_EDE_CBC_SHA": "0016",
               "TLS_ECDHE_RSA_WITH_3DES_EDE_CBC_SHA": "C012", "TLS_RSA_WITH_RC4_128_MD5": "0004",
               "TLS_RSA_WITH_RC4_128_SHA": "0005", "TLS_ECDHE_RSA_WITH_RC4_128_SHA": "C011"}
DHE = {"TLS_DHE_RSA_WITH_AES_128_CBC_SHA": "0033", "TLS_DHE_RSA_WITH_AES_256_CBC_SHA": "0039",
       "TLS_DHE_RSA_WITH_AES_128_CBC_SHA256": "0067", "TLS_DHE_RSA_WITH_AES_256_CBC_SHA256": "006B",
       "TLS_DHE_RSA_WITH_AES_128_GCM_SHA256": "009E", "TLS_DHE_RSA_WITH_AES_256_GCM_SHA384": "009F",
       "TLS_DHE_RSA_WITH_CHACHA20_POLY1305_SHA256": "CCAA"}
CODES = {**DES_AND_RC4, **DHE, "TLS_RSA_WITH_DES_CBC_SHA": "0009", "TLS_DHE_RSA_WITH_DES_CBC_SHA": "0015"}


def nss_client(port, version, suite):
    name = {"SSL 3.0": "ssl3", "TLS 1.0": "tls1.0", "TLS 1.2": "tls1.2"}[version]
    return ["tstclnt", "-h", "127.0.0.1", "-p", str(port), "-D", "-o", "-V", f"{name}:{name}", "-c", f":{CODES[suite]}"]


def gnutls_client(port, version, suite):
    priority = "NORMAL:+3DES-CBC:+ARCFOUR-128:+MD5"
    return ["gnutls-cli", "--insecure", "--priority", priority, "-p", str(port), "127.0.0.1"]


@pytest.mark.parametrize("client, version, suites", [
    (nss_client, "SSL 3.0", [suite for suite in CODES if "ECDHE" not in suite and suite.endswith(("SHA", "MD5"))]),
    (nss_client, "TLS 1.0", ["TLS_RSA_WITH_DES_CBC_SHA", *DES_AND_RC4]),
    (nss_client, "TLS 1.2", DHE),
    (gnutls_client, "TLS 1.2", [suite for suite in DES_AND_RC4 if "_DHE" not in suite]),
])
def test_old_versions_and_suites(client, version, suites):
    for suite in suites:
        listener = listening(SslProtocol=version, SslAllowedCiphers=suite)
        command = client(listener.ListenPort, version, suite)
        with subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, bufsize=0,
                              env={**os.environ, "NSS_IGNORE_SYSTEM_POLICY": "1"}) as peer:
            try:
                peer.stdin.write(b"question\n")
                server = succeeds(listener, listener.AcceptNextConnection(WAIT_MS))
                assert (server.TlsVersion, server.TlsCipherSuite) == (version, suite)
                assert succeeds(server, server.ReceiveUntilMatch("\n")) == "question\n"
                server.SendString("answer\n")
                assert b"answer\n" in iter(peer.stdout.readline, b"")
            finally:
                peer.kill()

        with concurrent.futures.ThreadPoolExecutor() as pool:
            pool.submit(echo_once, listener)
            assert_echoes(connected(listener.ListenPort), 100)


def echo_once(listener):
    server = listener.AcceptNextConnection(WAIT_MS)
    server.SendBytes(server.ReceiveBytesN(100))
