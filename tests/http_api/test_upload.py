"""Upload, with Python's `email` reading what it sends."""
import base64
import email
import email.policy
import gzip
import threading
import time

import pytest

import vantrel2
from peers import proxies, web
from peers.tcp import free_port, receive_until, serving
from support import configured, fails, noise, succeeds

CONTINUE = b"HTTP/1.1 100 Continue\r\n\r\n"


def upload_to(port, **settings):
    return configured(vantrel2.Upload(), **{"Hostname": "127.0.0.1", "Port": port, "Path": "/up", "Expect100Continue": False, **settings})


def with_file(upload, path, size):
    with open(path, "wb") as file:
        file.truncate(size)
    upload.AddFileReference("file", str(path))
    return upload


def wait_until(condition):
    deadline = time.monotonic() + 30
    while not condition():
        assert time.monotonic() < deadline
        time.sleep(0.005)


def test_settings():
    upload = configured(vantrel2.Upload(), Hostname="HTTPS://Host.Test/a")
    assert (upload.Hostname, upload.Port, upload.Expect100Continue, upload.PercentUploaded) == ("host.test", 80, True, 0)
    assert [configured(upload, ChunkSize=size).ChunkSize for size in (0, 10, 5_000_000)] == [65535, 300, 3_000_000]


def test_the_request(tmp_path):
    content, path = noise(200_000), tmp_path / "a.jpg"
    path.write_bytes(content)
    upload = upload_to(8080, Path="/THE_LENGTH\r\nx", Login="ü", Password="secret", Expect100Continue=True, VerboseLogging=True)
    upload.AddParam('na"me\r\n', "THE_BOUNDARY ü")
    assert "THE_BOUNDARY" not in upload.LastErrorText
    for reference in str(path), f"{path} < dir/bare>", f"{path}<b.unheard>":
        upload.AddFileReference("file", reference)
    for name, value in [("X-A", "1\r\nX-B: 2"), ("Authorization", "x"), ("content-length", "1"), ("User-Agent", "x"), ("Expect", "x"), ("X-C", "")]:
        upload.AddCustomHeader(name, value)

    request = bytes(succeeds(upload, upload.UploadToMemory()))
    start, rest = request.split(b"\r\n", 1)
    message = email.message_from_bytes(rest, policy=email.policy.HTTP)
    credentials = base64.b64encode(b"\xfc:secret").decode()
    assert start == b"POST /THE_LENGTH%0D%0Ax HTTP/1.1" and credentials not in upload.LastErrorText
    assert message.keys() == ["Host", "Accept", "Connection", "Expect", "Authorization", "X-A", "Content-Type", "Content-Length"]
    assert (message["Host"], message["Authorization"]) == ("127.0.0.1", "Basic " + credentials)
    assert int(message["Content-Length"]) == len(rest.split(b"\r\n\r\n", 1)[1])
    assert [(part.get_param("name", header="Content-Disposition"), part.get_filename(), part["Content-Type"], part.get_payload(decode=True))
            for part in message.iter_parts()] == [
        ("na%22me%0D%0A", None, None, "THE_BOUNDARY ü".encode()), ("file", "a.jpg", "image/jpeg", content),
        ("file", "dir/bare", None, content), ("file", "b.unheard", "application/octet-stream", content)]
    assert (upload.NumBytesSent, upload.TotalUploadSize, upload.PercentUploaded) == (len(request), len(request), 100)

    upload.AddFileReference("file", str(tmp_path / "missing"))
    fails(upload, upload.UploadToMemory(), "Failed to get local file size information")


@pytest.mark.parametrize("answer, status, text, failure", [
    (web.reply(body=b"\xfc", Content_Type="text/plain; charset=latin1"), 200, "ü", None),
    (CONTINUE * 2 + web.reply(body=gzip.compress(b"unpacked")), 200, "unpacked", None),
    (b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\na\r\n1\r\nb\r\n0\r\n\r\n", 200, "ab", None),
    (web.ThenClose(b"HTTP/1.1 200 OK\r\n\r\nto the end"), 200, "to the end", None),
    (web.reply(201, b"made"), 201, "made", "Failed because response status code is not 200"),
    (web.ThenClose(web.reply(body=b"cut off")[:-4]), 200, "cut", "Failed to fetch response data."),
    (web.ThenClose(b""), 0, "", "Failed to receive until double-CRLF"),
    (b"nonsense\r\n\r\n", 0, "", "Received unexpected HTTP response"),
], ids=range(8))
def test_answers(answer, status, text, failure):
    with web.Server(answer) as server:
        upload = upload_to(server.port)
        assert upload.BlockingUpload() == upload.UploadSuccess == (failure is None)
    assert (upload.ResponseStatus, upload.ResponseBodyStr, upload.UploadInProgress) == (status, text, False)
    assert (failure or "Success.") in upload.LastErrorText
    assert upload.ResponseHeader.startswith(f"HTTP/1.1 {status} " if status else "")


@pytest.mark.parametrize("interim", [CONTINUE, web.reply(401)], ids=["continue", "refused"])
def test_the_body_waits_for_the_servers_word(interim):
    bodies = []

    def serve(connection):
        receive_until(connection, b"\r\n\r\n")
        connection.sendall(interim)
        bodies.append(receive_until(connection, b"--\r\n"))
        connection.sendall(web.reply())

    with serving(serve) as port:
        upload = upload_to(port, Expect100Continue=True)
        upload.AddParam("a", "b")
        assert upload.BlockingUpload() == (interim == CONTINUE)
        wait_until(lambda: bodies)
    assert bool(bodies[0]) == (interim == CONTINUE)


def test_tls_and_proxies(tmp_path):
    with web.Server(secure=True) as server:
        upload = with_file(upload_to(server.port, Ssl=True), tmp_path / "file", 1_000_000)
        succeeds(upload, upload.BlockingUpload())
        assert bytes(1_000_000) in server.last.body
        fails(upload, configured(upload, TlsPinSet="sha256, base64, AAAA").BlockingUpload())
        assert upload.ResponseStatus == 0
    with web.Server() as server, proxies.tinyproxy(tmp_path, ("me", "secret")) as port:
        upload = upload_to(server.port, Path="up", ProxyDomain="127.0.0.1", ProxyPort=port, ProxyLogin="me", ProxyPassword="secret")
        succeeds(upload, upload.BlockingUpload())
        assert server.last.target == "/up"
    fails(upload, configured(upload, Hostname="").BeginUpload(), "Hostname is empty")
    assert not upload_to(free_port()).BeginUpload() and not upload.UploadInProgress


def test_in_the_background(tmp_path):
    with web.Server(web.reply(body=b"thanks")) as server:
        upload = with_file(upload_to(server.port, BandwidthThrottleUp=100_000), tmp_path / "big.bin", 20_000_000)
        succeeds(upload, upload.BeginUpload())
        wait_until(lambda: upload.CurrentFilename == "big.bin")
        assert upload.UploadInProgress and upload.PercentUploaded < 100
        upload.BandwidthThrottleUp = 0
        wait_until(lambda: not upload.UploadInProgress)
        assert (upload.UploadSuccess, upload.PercentUploaded, upload.CurrentFilename, upload.ResponseBody) == (True, 100, "", b"thanks")

        succeeds(upload, upload.BeginUpload())
        del upload
        wait_until(lambda: len(server.requests) == 2)
        assert len(server.last.body) > 20_000_000


@pytest.mark.parametrize("blocking", [False, True], ids=["background", "blocking"])
def test_abort_stops_an_upload_beyond_4_gb(tmp_path, blocking):
    done = threading.Event()
    with serving(lambda connection: done.wait(60)) as port:
        upload = with_file(upload_to(port, IdleTimeoutMs=60_000), tmp_path / "sparse", 5 << 30)
        caller = threading.Thread(target=upload.BlockingUpload if blocking else upload.BeginUpload)
        caller.start()
        wait_until(lambda: upload.NumBytesSent > 0)
        upload.AbortUpload()
        wait_until(lambda: not upload.UploadInProgress)
        caller.join()
        done.set()
    assert upload.TotalUploadSize > 5 << 30 and not upload.UploadSuccess
    upload.ClearFileReferences()
    with web.Server() as server:
        succeeds(upload, configured(upload, Port=server.port).BeginUpload())
        wait_until(lambda: not upload.UploadInProgress)
    assert upload.UploadSuccess


def test_a_file_that_shrinks_fails_the_upload(tmp_path):
    def serve(connection):
        receive_until(connection, b"\r\n\r\n")
        (tmp_path / "file").write_bytes(b"short")
        connection.sendall(CONTINUE + web.reply())
        connection.recv(1)

    with serving(serve) as port:
        upload = with_file(upload_to(port, Expect100Continue=True), tmp_path / "file", 1000)
        fails(upload, upload.BlockingUpload(), "A file changed its size while it was sent.")


def test_the_body_of_an_error_may_end_with_the_connection():
    with web.Server(web.ThenClose(b"HTTP/1.0 500 Oops\r\n\r\nwhy")) as server:
        upload = upload_to(server.port)
        fails(upload, upload.BlockingUpload(), "status code is not 200")
    assert (upload.ResponseStatus, upload.ResponseBodyStr) == (500, "why")
