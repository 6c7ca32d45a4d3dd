"""nginx on loopback, with and without TLS.

It serves the files of `site.root`, takes WebDAV PUT and DELETE, and compresses (so in chunks) what lies below /gzip/.
Every response tells the number of its connection in X-Connection, and in X-Resumed whether its TLS session was resumed.
"""
import contextlib
from dataclasses import dataclass
from pathlib import Path

from peers import tls
from peers.tcp import daemon, free_port

SETTINGS = """
daemon off; master_process off; pid {folder}/nginx.pid; error_log {folder}/error.log;
events {{}}
http {{
    access_log off; sendfile on; keepalive_requests 1000000; client_max_body_size 0;
    client_body_temp_path {folder}/body; proxy_temp_path {folder}/proxy; fastcgi_temp_path {folder}/fastcgi;
    uwsgi_temp_path {folder}/uwsgi; scgi_temp_path {folder}/scgi;
    types {{ text/plain txt; text/html html; }}
    default_type application/octet-stream;
    server {{
        listen 127.0.0.1:{port}; listen 127.0.0.1:{tls_port} ssl;
        ssl_certificate {identity}; ssl_certificate_key {identity};
        ssl_protocols TLSv1.2 TLSv1.3; ssl_session_cache shared:sessions:1m;
        root {folder}/www; dav_methods PUT DELETE; create_full_put_path on;
        add_header X-Connection $connection always; add_header X-Resumed $ssl_session_reused always;
        location /gzip/ {{ alias {folder}/www/; gzip on; gzip_types *; }}
        {extra}
    }}
}}
"""


@dataclass
class Site:
    root: Path
    port: int
    tls_port: int

    def url(self, path="", secure=False):
        return f"https://localhost:{self.tls_port}/{path}" if secure else f"http://127.0.0.1:{self.port}/{path}"

    def put(self, path, content, secure=False):
        """Adds a file and gives its URL."""
        (self.root / path).write_bytes(content)
        return self.url(path, secure)


@contextlib.contextmanager
def nginx(folder, extra="", identity=None):
    """Gives a Site. `extra` goes into the server's settings. The identity is `tls.localhost()` unless given."""
    site = Site(folder / "www", free_port(), free_port())
    site.root.mkdir()
    identity = (identity or tls.localhost()).write(folder / "identity.pem")
    settings = folder / "nginx.conf"
    settings.write_text(SETTINGS.format(folder=folder, port=site.port, tls_port=site.tls_port, identity=identity, extra=extra))
    with daemon(["/usr/sbin/nginx", "-e", folder / "error.log", "-c", settings], site.port, site.tls_port):
        yield site
