"""Socket connections through an SSH tunnel of their own, or through an Ssh object's connection, against sshd."""
import pytest
from peers import tls
from peers.tcp import echo, serving
from sshd_login import destination, server, user_key  # noqa: F401 (fixtures)
from support import configured, fails, succeeds
from vantrel2 import Socket, Ssh


def tunnelled(server):
    socket = configured(Socket(), MaxReadIdleMs=10000)
    succeeds(socket, socket.SshOpenTunnel("127.0.0.1", server.port))
    succeeds(socket, socket.SshAuthenticatePk(server.user, user_key(server)))
    return socket


def assert_echoes(socket, text):
    succeeds(socket, socket.SendString(text + "\r\n"))
    assert socket.ReceiveToCRLF() == text + "\r\n"


def test_connects_through_the_tunnel_and_keeps_it_after_close(server, destination):
    socket = tunnelled(server)
    succeeds(socket, socket.Connect("127.0.0.1", destination, False, 5000))
    assert_echoes(socket, "first")
    assert socket.Close(1000)
    # The tunnel stays for the next destination.
    succeeds(socket, socket.Connect("localhost", destination, False, 5000))
    assert_echoes(socket, "second")
    succeeds(socket, socket.SshCloseTunnel())
    assert not socket.IsConnected


def test_channels_share_one_tunnel(server, destination):
    socket = tunnelled(server)
    first = socket.SshOpenChannel("127.0.0.1", destination, False, 5000)
    second = socket.SshOpenChannel("127.0.0.1", destination, False, 5000)
    assert first is not None and second is not None, socket.LastErrorText
    assert_echoes(first, "one")
    assert_echoes(second, "two")
    first.Close(1000)
    assert_echoes(second, "still")
    fails(socket, socket.SshOpenChannel("127.0.0.1", 1, False, 5000), "Failed to open direct-tcpip channel")


def test_use_ssh(server, destination):
    ssh = Ssh()
    socket = Socket()
    fails(socket, socket.UseSsh(ssh), "No SSH transport exists")
    succeeds(ssh, ssh.Connect("127.0.0.1", server.port))
    succeeds(ssh, ssh.AuthenticatePk(server.user, user_key(server)))
    succeeds(socket, socket.UseSsh(ssh))
    assert not ssh.StderrToStdout
    succeeds(socket, socket.Connect("127.0.0.1", destination, False, 5000))
    assert_echoes(socket, "over ssh")
    # The Ssh object's own channels go on beside it.
    assert ssh.QuickCommand("echo beside", "ansi") == "beside\n"
    assert_echoes(socket, "again")


def test_tunnel_calls_without_a_tunnel(destination):
    socket = Socket()
    fails(socket, socket.SshAuthenticatePw("user", "secret"), "No connection is established")
    assert socket.SendFailReason == 2
    fails(socket, socket.SshCloseTunnel(), "No connection is established")
    assert socket.SshOpenChannel("127.0.0.1", destination, False, 1000) is None
    assert "No SSH tunnel for creating a new channel." in socket.LastErrorText
    succeeds(socket, socket.Connect("127.0.0.1", destination, False, 5000))
    assert socket.SshOpenChannel("127.0.0.1", destination, False, 1000) is None
    assert "Must be an SSH tunnel to create an SSH channel." in socket.LastErrorText


def test_tls_inside_the_tunnel(server):
    identity = tls.localhost()
    with tls.Server(tls.echo, tls.server_context(identity)) as target, tls.trusting(identity.chain[-1]):
        socket = tunnelled(server)
        succeeds(socket, socket.Connect("localhost", target.port, True, 5000))
        assert_echoes(socket, "secret")
        assert socket.Close(1000)
        # A plain connect after the TLS one goes through the same tunnel.
        with serving(echo) as plain:
            succeeds(socket, socket.Connect("127.0.0.1", plain, False, 5000))
            assert_echoes(socket, "plain")
