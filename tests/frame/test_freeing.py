"""Freeing an object that holds a connection: the close may wait for the peer, and other threads run meanwhile."""
import contextlib
import socket
import threading

import pytest
from peers.nginx import nginx
from peers.proxies import relay
from peers.sshd import sshd
from peers.tcp import serving
from peers.vsftpd import vsftpd
from support import configured, succeeds
from vantrel2 import Ftp2, Http, Mht, Pdf, Ravar2, Rest, Scp, SFtp, Socket, Spider, Ssh, SshKey, XmlDSig, XmlDSigGen


@pytest.fixture(scope="module")
def ssh_server(tmp_path_factory):
    with sshd(tmp_path_factory.mktemp("sshd")) as running:
        yield running


@pytest.fixture(scope="module")
def ftp_server(tmp_path_factory):
    with vsftpd(tmp_path_factory.mktemp("vsftpd")) as running:
        yield running


@pytest.fixture(scope="module")
def web_server(tmp_path_factory):
    with nginx(tmp_path_factory.mktemp("nginx")) as site:
        site.put("page.txt", b"page")
        yield site


def logged_in_ssh(kind, server, port):
    key = SshKey()
    assert key.FromOpenSshPrivateKey(server.keys["ed25519"].read_text())
    ours = kind()
    succeeds(ours, ours.Connect("127.0.0.1", port))
    succeeds(ours, ours.AuthenticatePk(server.user, key))
    if kind is SFtp:
        succeeds(ours, ours.InitializeSftp())
    return ours


def logged_in_ftp(server, port):
    ours = configured(Ftp2(), Hostname="127.0.0.1", Port=port, ReadTimeout=10)
    succeeds(ours, ours.Connect())
    return ours


def scp_holding_the_last_ssh(server, port):
    """The Scp keeps the Ssh alive after the Python object is gone, so freeing the Scp closes the session."""
    ssh = logged_in_ssh(Ssh, server, port)
    ours = Scp()
    succeeds(ours, ours.UseSsh(ssh))
    return ours


def connected_socket(server, port):
    ours = Socket()
    succeeds(ours, ours.Connect("127.0.0.1", port, False, 5000))
    return ours


def http_keeping_its_connection(server, port):
    ours = Http()
    assert ours.QuickGetStr(f"http://127.0.0.1:{port}/page.txt") == "page", ours.LastErrorText
    return ours


def holding_the_last_http(kind, lend):
    """A signer keeps the Http it was lent, so freeing the signer closes the Http's kept connection."""
    def connect(server, port):
        ours = kind()
        getattr(ours, lend)(http_keeping_its_connection(server, port))
        return ours
    return connect


def mht_after_a_page(server, port):
    ours = Mht()
    assert ours.GetMHT(f"http://127.0.0.1:{port}/page.txt"), ours.LastErrorText
    return ours


def spider_after_a_page(server, port):
    ours = Spider()
    ours.Initialize("127.0.0.1")
    ours.AddUnspidered(f"http://127.0.0.1:{port}/page.txt")
    assert ours.CrawlNext(), ours.LastErrorText
    return ours


def connected_rest(server, port):
    ours = Rest()
    succeeds(ours, ours.Connect("127.0.0.1", port, False, False))
    return ours


@contextlib.contextmanager
def watched(port):
    """A relay on a thread of this interpreter in front of a server. When our side of the connection ends, it notes
    whether the object was still being freed; closing its side then ends the close's wait for the peer."""
    freed, seen, ended = [False], [], threading.Event()

    def handle(client):
        with socket.create_connection(("127.0.0.1", port)) as server:
            relay(client, server)
            seen.append(not freed[0])
            ended.set()

    with serving(handle) as relay_port:
        yield relay_port, freed, seen, ended


@pytest.mark.parametrize("connect, server", [
    (lambda server, port: logged_in_ssh(Ssh, server, port), "ssh_server"),
    (lambda server, port: logged_in_ssh(SFtp, server, port), "ssh_server"),
    (logged_in_ftp, "ftp_server"),
    (scp_holding_the_last_ssh, "ssh_server"),
    (connected_socket, "web_server"),
    (http_keeping_its_connection, "web_server"),
    (connected_rest, "web_server"),
    (holding_the_last_http(Ravar2, "SetTsaHttpObj"), "web_server"),
    (holding_the_last_http(Pdf, "SetHttpObj"), "web_server"),
    (holding_the_last_http(XmlDSig, "SetHttpObj"), "web_server"),
    (holding_the_last_http(XmlDSigGen, "SetHttpObj"), "web_server"),
    (mht_after_a_page, "web_server"),
    (spider_after_a_page, "web_server"),
], ids=["Ssh", "SFtp", "Ftp2", "Scp", "Socket", "Http", "Rest", "Ravar2", "Pdf", "XmlDSig", "XmlDSigGen", "Mht", "Spider"])
def test_freeing_a_connected_object_lets_other_threads_run_while_it_closes(connect, server, request):
    running = request.getfixturevalue(server)
    with watched(running.port) as (port, freed, seen, ended):
        ours = connect(running, port)
        del ours; freed[0] = True  # noqa: E702 (nothing between the two lets a waiting thread in)
        assert ended.wait(10)
    assert seen == [True]

