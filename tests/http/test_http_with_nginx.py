"""The main roads of Http against a real server and real proxies."""
import hashlib
import os

import pytest

import vantrel2
from peers import proxies, tls
from peers.nginx import nginx
from peers.tcp import free_port
from support import bin_data, configured, fails, noise, peak_growth, succeeds

TEXT = "Grüße aus Köln\n" * 5000
BYTES = noise(3_000_001)
both_schemes = pytest.mark.parametrize("secure", [False, True], ids=["http", "https"])


@pytest.fixture(scope="module")
def site(tmp_path_factory):
    with nginx(tmp_path_factory.mktemp("nginx"), "charset utf-8;") as site:
        site.put("text.txt", TEXT.encode())
        site.put("bytes", BYTES)
        yield site


@pytest.fixture
def http():
    return vantrel2.Http()


def field_of(http, url, name="X-Connection"):
    return succeeds(http, http.QuickGetObj(url)).GetHeaderField(name)


@both_schemes
@pytest.mark.parametrize("folder", ["", "gzip/"])
def test_every_way_to_get(site, http, tmp_path, secure, folder):
    text_url, bytes_url = site.url(folder + "text.txt", secure), site.url(folder + "bytes", secure)
    assert succeeds(http, http.QuickGetStr(text_url)) == TEXT
    assert (http.LastStatus, http.LastStatusText, http.LastContentType) == (200, "OK", "text/plain; charset=utf-8")
    assert ("Content-Encoding: gzip" in http.LastResponseHeader) == bool(folder)
    assert bytes(succeeds(http, http.QuickGet(bytes_url))) == BYTES

    builder = vantrel2.StringBuilder()
    builder.Append("old")
    assert http.QuickGetSb(text_url, builder) and http.DownloadSb(text_url, '"utf-8"', builder)
    assert builder.GetAsString() == TEXT * 2
    for method in http.QuickGetBd, http.DownloadBd:
        data = bin_data(b"old")
        assert method(bytes_url, data) and bytes(data.GetBinary()) == BYTES
    assert http.DownloadHash(bytes_url, "SHA-256", "hex") == hashlib.sha256(BYTES).hexdigest().upper()

    path = tmp_path / "file"
    path.write_bytes(b"old")
    succeeds(http, http.Download(bytes_url, str(path)))
    succeeds(http, http.DownloadAppend(text_url, str(path)))
    assert path.read_bytes() == BYTES + TEXT.encode()


@both_schemes
def test_uploads_head_and_delete(site, http, tmp_path, secure):
    url, stored = site.url("up/file", secure), site.root / "up/file"
    (tmp_path / "source").write_bytes(BYTES)
    assert succeeds(http, http.PFile("PUT", url, str(tmp_path / "source"), "x/y", False, False)).StatusCode in (201, 204)
    assert stored.read_bytes() == BYTES
    assert http.GetHead(url).ContentLength == len(BYTES)

    http.SetRequestHeader("Expect", "100-continue")
    succeeds(http, http.PutBinary(url, memoryview(BYTES[::-1]), "x/y", False, False))
    assert stored.read_bytes() == BYTES[::-1]
    http.ClearHeaders()
    succeeds(http, http.PutText(url, "Köln", "iso-8859-1", "text/plain", False, False))
    assert stored.read_bytes() == b"K\xf6ln"
    succeeds(http, http.QuickPutStr(url))
    assert stored.read_bytes() == b""
    succeeds(http, http.QuickDeleteStr(url))
    assert "404 Not Found" in http.QuickGetStr(url) and not http.LastMethodSuccess
    assert "404 Not Found" in http.LastResponseBody


def test_resuming(site, http, tmp_path):
    path = tmp_path / "part"
    path.write_bytes(BYTES[:1000])
    succeeds(http, http.ResumeDownload(site.url("bytes"), str(path)))
    assert http.LastStatus == 206 and path.read_bytes() == BYTES
    assert not http.ResumeDownload(site.url("bytes"), str(path))
    assert http.LastStatus == 416 and path.read_bytes() == BYTES

    data = bin_data(BYTES[:77])
    assert http.ResumeDownloadBd(site.url("bytes"), data) and bytes(data.GetBinary()) == BYTES
    assert len(http.QuickGet(site.url("bytes"))) == len(BYTES) and "Range" not in http.LastHeader


def test_large_files_are_streamed(site, tmp_path):
    with open(site.root / "huge", "wb") as sparse:
        sparse.truncate(200 << 20)
    transfers = """
assert http.Download(sys.argv[1], sys.argv[2])
assert http.PFile("PUT", sys.argv[1], sys.argv[2], "x/y", False, False).StatusCode == 204
"""
    # The sanitizer's quarantine would hold on to every freed chunk.
    env = {"ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") + ":quarantine_size_mb=1"}
    grown, _ = peak_growth("import sys, vantrel2\nhttp = vantrel2.Http()", transfers, site.url("huge"), tmp_path / "huge",
                           env=env)
    assert grown < 32 << 20, grown
    for path in site.root / "huge", tmp_path / "huge":
        assert path.stat().st_size == 200 << 20
        path.unlink()


def test_connections_are_kept_until_something_changes(site, http):
    url = site.url("text.txt", secure=True)
    seen = [field_of(http, url)]
    assert field_of(http, site.url("text.txt")) not in seen
    assert field_of(http, url) == seen[0]
    changes = [http.CloseAllConnections, lambda: configured(http, SslProtocol="TLS 1.2"),
               lambda: configured(http, ClientIpAddress="127.0.0.1"),
               lambda: configured(http, MaxConnections=1).QuickGet(site.url("text.txt"))]
    for change in changes:
        change()
        assert (number := field_of(http, url)) not in seen
        seen.append(number)


def test_https_never_borrows_a_plain_connection(site, http):
    succeeds(http, http.QuickGetStr(site.url("text.txt")))
    fails(http, http.QuickGetStr(site.url("text.txt").replace("http:", "https:")))


def test_tls_sessions_and_verification(site, http):
    url = site.url("text.txt", secure=True)
    http.SslProtocol = "TLS 1.2"
    assert field_of(http, url, "X-Resumed") == "."
    http.CloseAllConnections()
    assert field_of(http, url, "X-Resumed") == "r"

    http.RequireSslCertVerify = True
    fails(http, http.QuickGetStr(url))
    assert http.ConnectFailReason == 106
    with tls.trusting(tls.localhost().chain[-1]):
        succeeds(http, http.QuickGetStr(url))
    assert http.ConnectFailReason == 0


def test_refused_connection(http, tmp_path):
    url, path = f"http://127.0.0.1:{free_port()}/", tmp_path / "kept"
    path.write_text("kept")
    fails(http, http.PostJson(url, "{}"))
    fails(http, http.Download(url, str(path)))
    assert (http.LastStatus, http.ConnectFailReason, path.read_text()) == (0, 7, "kept")


@both_schemes
def test_http_proxy(site, http, tmp_path, secure):
    url = site.url("text.txt", secure)
    succeeds(http, http.QuickGetStr(url))
    with proxies.tinyproxy(tmp_path, ("user", "secret")) as port:
        configured(http, ProxyDomain="127.0.0.1", ProxyPort=port)
        assert http.PostJson(url, "{}").StatusCode == 407
        configured(http, ProxyLogin="user", ProxyPassword="secret", ProxyAuthMethod="")
        assert succeeds(http, http.QuickGetStr(url)) == TEXT
        assert http.LastHeader.startswith("GET /text.txt " if secure else f"GET {url} ")
        assert ("Proxy-Authorization" in http.LastHeader) != secure
        http.ProxyAuthMethod = ""
        assert http.PText("PUT", site.url("proxied", secure), "x", "utf-8", "x/y", False, False).StatusCode in (201, 204)
    http.ProxyDomain = ""
    succeeds(http, http.QuickGetStr(url))
    assert "Proxy-Authorization" not in http.LastHeader


def test_socks_proxy(site, http):
    with proxies.microsocks() as port:
        configured(http, SocksHostname="127.0.0.1", SocksPort=port, SocksVersion=5)
        assert succeeds(http, http.QuickGetStr(site.url("text.txt", secure=True))) == TEXT
