import ssl

from harness import job
from vantrel2 import CertStore, TrustedRoots

BUNDLE = "/etc/ssl/certs/ca-certificates.crt"


def peer_count():
    return ssl.create_default_context(cafile=BUNDLE).cert_store_stats()["x509"] > 0


@job("Read the system bundle into TrustedRoots", peer="ssl")
def read_bundle(folder):
    def ours():
        roots = TrustedRoots()
        return roots.LoadCaCertsPem(BUNDLE) and roots.NumCerts > 0

    return ours, peer_count


@job("Open the system's roots for one more user", peer="ssl")
def open_roots(folder):
    def ours():
        store = CertStore()
        return store.OpenWindowsStore("LocalMachine", "ROOT", True) and store.NumCertificates > 0

    return ours, peer_count
