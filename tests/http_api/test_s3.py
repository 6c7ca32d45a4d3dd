"""The S3 methods of Http. The service is a proxy on loopback at which botocore recomputes every signature."""
import base64
import datetime
import hashlib
import re
from urllib.parse import parse_qsl, unquote, urlsplit

import pytest
from botocore import auth
from botocore.awsrequest import AWSRequest
from botocore.credentials import Credentials
from lxml import etree

import vantrel2
from peers import web
from peers.tcp import free_port
from support import bin_data, configured, fails, noise, succeeds

KEYS = Credentials("AKIDEXAMPLE", "wJalrXUtnFEMI/K7MDENG+bPxRfiCY")
REGION = "eu-west-1"
ENDPOINT = "s3.amazonaws.com"
MISSING = b"<Error><Code>NoSuchKey</Code></Error>"


def signature_v4(signer, method, url, headers, timestamp, params=None):
    request = AWSRequest(method, url, headers, params=params)
    request.context["timestamp"] = timestamp
    return signer.signature(signer.string_to_sign(request, signer.canonical_request(request)), request)


def expected_authorization(request):
    headers, url = request.headers, urlsplit(request.target)
    if headers["Authorization"].startswith("AWS "):
        signer = auth.HmacV1Auth(KEYS)
        signer._get_date = lambda: headers["Date"]
        bucket = url.netloc.removesuffix(ENDPOINT).rstrip(".")
        fields = AWSRequest(headers=dict(headers)).headers
        return f"AWS {KEYS.access_key}:" + signer.get_signature(request.method, url, fields, auth_path=f"/{bucket}{url.path}" if bucket else "/")

    assert headers["x-amz-content-sha256"] == hashlib.sha256(request.body).hexdigest()
    names = re.search("SignedHeaders=([^,]*)", headers["Authorization"])[1]
    assert {name.lower() for name in headers if re.match("(?i)x-amz-|host$", name)} <= set(names.split(";"))
    signed = {name: headers[name] for name in names.split(";")}
    target, params = request.target.split("?")[0], parse_qsl(url.query, keep_blank_values=True)
    signature = signature_v4(auth.S3SigV4Auth(KEYS, "s3", REGION), request.method, target, signed, headers["x-amz-date"], params)
    scope = f"{headers['x-amz-date'][:8]}/{REGION}/s3/aws4_request"
    return f"AWS4-HMAC-SHA256 Credential={KEYS.access_key}/{scope},SignedHeaders={names},Signature={signature}"


class Service(web.Server):
    """Keeps objects by host and key."""

    def __init__(self):
        super().__init__(self.answer)
        self.objects = {}

    def answer(self, request):
        url = urlsplit(request.target)
        md5 = base64.b64encode(hashlib.md5(request.body).digest()).decode()
        if request.headers["Authorization"] != expected_authorization(request) or request.headers["Host"] != url.netloc:
            return web.reply(403, b"SignatureDoesNotMatch")
        if request.headers.get("Content-MD5", md5) != md5 or re.search(b"\r\n[ \t]", request.head):
            return web.reply(400, b"BadRequest")
        key = url.netloc, unquote(url.path[1:])
        if request.method in ("PUT", "POST"):
            self.objects[key] = request.body
            return web.reply()
        if request.method == "DELETE":
            return web.reply(404 if self.objects.pop(key, None) is None else 204)
        if url.path == "/":
            return web.reply(body=b"<Listing/>", Content_Type="application/xml")
        status, body = (200, self.objects[key]) if key in self.objects else (404, MISSING)
        return web.reply(status, b"" if request.method == "HEAD" else body, Content_Type="application/xml")


def client(port=0, **settings):
    return configured(vantrel2.Http(), AwsAccessKey=KEYS.access_key, AwsSecretKey=KEYS.secret_key, AwsRegion=REGION,
                      S3Ssl=False, ProxyDomain="127.0.0.1", ProxyPort=port, ReadTimeout=20, **settings)


def names(*texts):
    array = vantrel2.StringArray()
    for text in texts:
        array.Append(text)
    return array


@pytest.fixture
def service():
    with Service() as service:
        yield service


@pytest.fixture(params=[2, 4], ids=["v2", "v4"])
def http(request, service):
    return client(service.port, AwsSignatureVersion=request.param)


def test_settings():
    http = vantrel2.Http()
    assert (http.AwsEndpoint, http.AwsRegion, http.AwsSignatureVersion, http.S3Ssl) == (ENDPOINT, "us-east-1", 4, True)
    assert [configured(http, AwsSignatureVersion=given).AwsSignatureVersion for given in (3, 5)] == [2, 4]
    assert configured(http, AwsSubResources="??acl").AwsSubResources == "acl"


def test_buckets(service, http):
    succeeds(http, http.S3_CreateBucket("MyBucket"))
    assert list(service.objects) == [(f"mybucket.{ENDPOINT}", "")]
    assert succeeds(http, http.S3_ListBuckets()) == "<Listing/>" and service.last.target == f"http://{ENDPOINT}/"
    assert succeeds(http, http.S3_ListBucketObjects('MyBucket?prefix=a/b "c&a1=x&a=y')) == "<Listing/>"
    assert service.last.target == f"http://mybucket.{ENDPOINT}/?prefix=a/b%20%22c&a1=x&a=y"
    succeeds(http, http.S3_DeleteBucket("mybucket"))
    fails(http, http.S3_DeleteBucket("mybucket"))


def test_every_form_of_upload_and_download(service, http, tmp_path):
    content, path, copy = noise(300_000), tmp_path / "source", vantrel2.BinData()
    for body in content, b"":
        path.write_bytes(body)
        succeeds(http, http.S3_UploadFile(str(path), "a/b", "b", "file"))
        assert (service.last.body, service.last.headers["Content-Type"]) == (body, "a/b")
    succeeds(http, http.S3_UploadBytes(memoryview(content), "", "b", "bytes"))
    succeeds(http, http.S3_UploadBd(bin_data(b"bd"), "a/b", "b", "bd"))
    succeeds(http, http.S3_UploadString("Grüße", "latin1", "text/plain", "b", "text"))
    assert service.last.body == "Grüße".encode("latin1")

    assert succeeds(http, http.S3_DownloadBytes("b", "bytes")) == content
    assert http.S3_DownloadBd("b", "bd", copy) and copy.GetBinary() == b"bd"
    assert http.S3_DownloadString("b", "text", "latin1") == "Grüße"
    assert http.S3_DownloadFile("b", "bytes", str(path)) and path.read_bytes() == content
    assert http.S3_FileExists("b", "text") == 1 and http.S3_DeleteObject("b", "text")
    assert http.S3_FileExists("b", "text") == 0


@pytest.mark.parametrize("name, key", [(name, name) for name in ["a b+c.txt", "a?acl", "a#b", "{$x}y", "BUCKET/OBJECT", "a//ü", "50%.txt"]]
                         + [("//folder/x", "folder/x"), ("a%20b", "a b")])
def test_a_name_addresses_its_own_object(service, http, name, key):
    succeeds(http, http.S3_UploadBytes(memoryview(b"x"), "a/b", "b", name))
    assert list(service.objects) == [(f"b.{ENDPOINT}", key)]
    assert succeeds(http, http.S3_DownloadBytes("b", name)) == b"x"
    succeeds(http, http.S3_DeleteObject("b", name))


def test_sub_resources_are_sent_as_signed(service, http):
    http.AwsSubResources = "tagging"
    succeeds(http, http.S3_UploadString("<Tagging/>", "utf-8", "application/xml", "b", "o"))
    succeeds(http, http.S3_DownloadBytes("b", "o"))
    succeeds(http, http.S3_DeleteObject("b", "o"))
    succeeds(http, http.S3_CreateBucket("b"))
    succeeds(http, http.S3_ListBucketObjects("b"))
    assert {urlsplit(request.target).query for request in service.requests} == {"tagging"}


def test_the_callers_fields_are_signed_and_stay_as_they_were(service, http):
    own = {"X-Amz-Meta-Note": "long   text " * 30 + "end", "x-amz-acl": "private", "x-amz-security-token": "SESSION", "Content-Type": "own/type"}
    for name, value in own.items():
        http.SetRequestHeader(name, value)
    before = configured(http, VerboseLogging=True).RenderGet("http://host/a+b")
    assert succeeds(http, http.S3_DeleteMultipleObjects("b", names("a"))).StatusCode == 200
    succeeds(http, http.S3_UploadBytes(memoryview(b"x"), "a/b", "b", "o"))
    for secret in "SESSION", KEYS.secret_key, service.last.headers["Authorization"][-20:]:
        assert secret not in http.LastErrorText
    assert http.RenderGet("http://host/a+b") == before and http.FollowRedirects and http.AutoAddHostHeader


def test_deleting_several_objects(service, http):
    succeeds(http, http.S3_DeleteMultipleObjects("b", names("a<&>;b", "b.txt; VersionId=3", "c;d;VersionId=4")))
    assert service.last.target.endswith("/?delete") and service.last.headers["Content-MD5"]
    document = etree.fromstring(service.last.body)
    assert (document.tag, document.findtext("Quiet")) == ("Delete", "true")
    assert [(item.findtext("Key"), item.findtext("VersionId")) for item in document.iter("Object")] == [
        ("a<&>;b", None), ("b.txt", "3"), ("c;d", "4")]
    http.AwsSecretKey = "wrong"
    assert succeeds(http, http.S3_DeleteMultipleObjects("b", names("a"))).StatusCode == 403


def test_failures(service, tmp_path):
    http, path = client(service.port), tmp_path / "kept"
    path.write_bytes(b"old")
    assert http.S3_DownloadBytes("b", "none") == MISSING and not http.LastMethodSuccess
    fails(http, http.S3_DownloadString("b", "none", "utf-8"))
    fails(http, http.S3_DownloadFile("b", "none", str(path)), "S3 download directly to local file failed.")
    assert path.read_bytes() == b"old" and http.LastResponseBody == MISSING.decode()

    service.requests.clear()
    fails(http, http.S3_UploadFile(str(tmp_path / "missing"), "a/b", "b", "o"))
    fails(http, http.S3_DeleteObject("b", "/"), "The object name is empty")
    fails(http, http.S3_DownloadBytes("other.host/", "o"), "The bucket name is not valid.")
    assert not service.requests
    service.answers = [web.reply(200)]
    fails(http, http.S3_DeleteObject("b", "o"))
    assert client(free_port()).S3_FileExists("b", "o") == -1


def test_an_upload_follows_one_temporary_redirect():
    moved = web.reply(307, Location="http://temporary.test/o")
    with web.Server(moved, web.reply(), moved) as service:
        http = client(service.port)
        succeeds(http, http.S3_UploadBytes(memoryview(b"x"), "a/b", "b", "o"))
        assert (service.last.target, service.last.body) == ("http://temporary.test/o", b"x")
        fails(http, http.S3_UploadBytes(memoryview(b"x"), "a/b", "b", "o"))
        assert len(service.requests) == 4


def test_the_clock_follows_the_services():
    def complaint(request):
        now = datetime.datetime.utcnow() - behind
        return web.reply(403, f"<Error><Code>RequestTimeTooSkewed</Code><RequestTime>{request.headers['x-amz-date']}</RequestTime>"
                              f"<ServerTime>{now:%Y-%m-%dT%H:%M:%SZ}</ServerTime></Error>".encode(), Content_Type="application/xml")

    with web.Server(complaint) as service:
        http = client(service.port)
        for hours, request in enumerate([http.S3_ListBuckets, lambda: http.S3_UploadBd(bin_data(b"x"), "", "b", "o")], start=1):
            behind = datetime.timedelta(hours=hours)
            request()
            request()
            signed_at = datetime.datetime.strptime(service.last.headers["x-amz-date"], "%Y%m%dT%H%M%SZ")
            assert abs(datetime.datetime.utcnow() - behind - signed_at) < datetime.timedelta(minutes=5)


@pytest.mark.parametrize("verb, bucket, path, start", [
    ("GET", "MyBucket", "/S3_PATH ü?.txt", f"https://mybucket.{ENDPOINT}/S3_PATH%20%C3%BC%3F.txt"),
    ("PUT", "my.bucket", "/a b.txt", f"https://{ENDPOINT}/my.bucket/a%20b.txt"),
])
def test_presigned_urls_v4(verb, bucket, path, start):
    http = client()
    url = http.S3_GenerateUrlV4(True, bucket, path, 600, "s3") if verb == "GET" else http.S3_GenPresignedUrl(verb, True, bucket, path, 600, "s3")
    unsigned, signature = url.split("&X-Amz-Signature=")
    query = dict(parse_qsl(urlsplit(url).query))
    assert url.startswith(start + "?") and query["X-Amz-Expires"] == "600"
    assert query["X-Amz-Credential"] == f"{KEYS.access_key}/{query['X-Amz-Date'][:8]}/{REGION}/s3/aws4_request"
    assert signature == signature_v4(auth.S3SigV4QueryAuth(KEYS, "s3", REGION), verb, unsigned, {}, query["X-Amz-Date"])


@pytest.mark.parametrize("bucket, start", [("B", f"https://b.{ENDPOINT}/a+b.txt"), ("b.c", f"https://{ENDPOINT}/b.c/a+b.txt")])
def test_presigned_urls_v2(bucket, start):
    http, expiry = client(), vantrel2.VnDateTime()
    expiry.SetFromUnixTime(False, 2_000_000_000)
    url = succeeds(http, http.S3_GenerateUrl(bucket, "a b.txt", expiry))
    signer = auth.HmacV1Auth(KEYS)
    signer._get_date = lambda: "2000000000"
    signature = signer.get_signature("GET", urlsplit(start), AWSRequest().headers, auth_path=f"/{bucket.lower()}/a+b.txt")
    assert url.startswith(start + "?")
    assert dict(parse_qsl(urlsplit(url).query)) == {"AWSAccessKeyId": KEYS.access_key, "Expires": "2000000000", "Signature": signature}
    fails(http, configured(http, AwsSecretKey="").S3_GenerateUrl(bucket, "a", expiry), "AwsAccessKey and AwsSecretKey properties must be set.")
