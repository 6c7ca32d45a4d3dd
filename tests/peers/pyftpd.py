"""pyftpdlib on loopback, in its own process: MLSD, MFMT and ASCII transfers, with a user and a password."""
import contextlib
import sys

from peers.tcp import daemon, free_port

USER = "tester"
PASSWORD = "s3cret pass"

SERVER = """
import sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
authorizer = DummyAuthorizer()
authorizer.add_user(sys.argv[3], sys.argv[4], sys.argv[2], perm="elradfmwMT")
FTPHandler.authorizer = authorizer
FTPHandler.permit_foreign_addresses = False
server = FTPServer(("127.0.0.1", int(sys.argv[1])), FTPHandler)
server.serve_forever()
"""


@contextlib.contextmanager
def pyftpd(root):
    """Gives the port of a server whose user sees `root`."""
    port = free_port()
    with daemon([sys.executable, "-c", SERVER, port, root, USER, PASSWORD], port):
        yield port
