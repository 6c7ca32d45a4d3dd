"""Proxies on loopback. Each is a context manager that gives the port; a login is a (user, password) pair."""
import select
import socket
import struct

from peers.tcp import daemon, free_port, receive_exactly, receive_until, serving


def microsocks(login=None):
    """A SOCKS5 proxy."""
    port = free_port()
    credentials = ["-u", login[0], "-P", login[1]] if login else []
    return daemon(["microsocks", "-i", "127.0.0.1", "-p", port, *credentials], port)


def tinyproxy(folder, login=None):
    """An HTTP proxy that forwards requests and opens tunnels to any port."""
    port = free_port()
    settings = folder / f"tinyproxy-{port}.conf"
    settings.write_text(f"Port {port}\nListen 127.0.0.1\nTimeout 60\n" + ("BasicAuth %s %s\n" % login if login else ""))
    return daemon(["tinyproxy", "-d", "-c", settings], port)


def relay(one, other):
    """Copies both ways until either side closes."""
    while True:
        for source in select.select([one, other], [], [])[0]:
            if not (data := source.recv(65536)):
                return
            (other if source is one else one).sendall(data)


def socks4(user_id=""):
    """A SOCKS4 proxy that serves one user id."""

    def handle(client):
        version, command, port, address = struct.unpack(">BBH4s", receive_exactly(client, 8))
        granted = (version, command, receive_until(client, b"\0")) == (4, 1, user_id.encode() + b"\0")
        client.sendall(bytes([0, 0x5A if granted else 0x5B]) + bytes(6))
        if granted:
            with socket.create_connection((socket.inet_ntoa(address), port)) as target:
                relay(client, target)

    return serving(handle)
