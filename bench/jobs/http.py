"""Http against nginx on loopback."""
import http.client

import pycurl

import vantrel2
from harness import job
from peers.nginx import nginx
from support import noise

REQUESTS = 1000
PAGE = b"A line of a small page.\n" * 20
LARGE = 64 << 20


def curl_for(url):
    curl = pycurl.Curl()
    curl.setopt(curl.URL, url)
    curl.setopt(curl.PROXY, "")
    curl.setopt(curl.SSL_VERIFYPEER, 0)
    curl.setopt(curl.SSL_VERIFYHOST, 0)
    return curl


def repeated(request):
    return lambda: [request() for _ in range(REQUESTS)]


def small_gets(folder, secure):
    with nginx(folder) as site:
        url = site.put("page.txt", PAGE, secure)
        client, curl = vantrel2.Http(), curl_for(url)
        yield repeated(lambda: client.QuickGetStr(url)), repeated(curl.perform_rs)


@job("1000 small GETs on a kept connection", peer="pycurl", floor=0.9)
def small_plain_gets(folder):
    yield from small_gets(folder, secure=False)


@job("1000 small HTTPS GETs on a kept connection", peer="pycurl", floor=0.9)
def small_secure_gets(folder):
    yield from small_gets(folder, secure=True)


@job("1000 small POSTs on a kept connection", peer="http.client")
def small_posts(folder):
    with nginx(folder, "location /post { return 200 thanks; }") as site:
        client, connection = vantrel2.Http(), http.client.HTTPConnection("127.0.0.1", site.port)

        def theirs():
            connection.request("POST", "/post", b"{}", {"Content-Type": "application/json"})
            return connection.getresponse().read().decode()

        yield repeated(lambda: client.PostJson(site.url("post"), "{}").BodyStr), repeated(theirs)


@job("A 64 MiB HTTPS download to a file", peer="pycurl", floor=0.9)
def large_download(folder):
    with nginx(folder) as site:
        url = site.put("large", noise(LARGE), secure=True)
        client, curl = vantrel2.Http(), curl_for(url)

        def ours():
            assert client.Download(url, str(folder / "ours"))
            return folder / "ours"

        def theirs():
            with open(folder / "theirs", "wb") as file:
                curl.setopt(curl.WRITEDATA, file)
                curl.perform()
            return folder / "theirs"

        yield ours, theirs, lambda path: path.read_bytes()


@job("A 64 MiB HTTPS download into memory", peer="pycurl")
def large_get(folder):
    with nginx(folder) as site:
        url = site.put("large", noise(LARGE), secure=True)
        client = vantrel2.Http()
        yield lambda: client.QuickGet(url), curl_for(url).perform_rb, bytes


@job("A 64 MiB HTTPS upload from a file", peer="pycurl")
def large_upload(folder):
    (folder / "large").write_bytes(noise(LARGE))
    with nginx(folder) as site:
        url = site.put("uploaded", b"", secure=True)
        client, curl = vantrel2.Http(), curl_for(url)
        curl.setopt(curl.UPLOAD, 1)
        curl.setopt(curl.INFILESIZE, LARGE)

        def theirs():
            with open(folder / "large", "rb") as file:
                curl.setopt(curl.READDATA, file)
                curl.perform_rb()
            return curl.getinfo(curl.RESPONSE_CODE)

        yield lambda: client.PFile("PUT", url, str(folder / "large"), "x/y", False, False).StatusCode, theirs
