"""Upload, HttpRequest and the S3 methods against nginx on loopback."""
import pycurl
import requests
from botocore.auth import S3SigV4Auth
from botocore.awsrequest import AWSRequest
from botocore.credentials import Credentials

import vantrel2
from harness import job
from peers.nginx import nginx
from support import configured, noise

LARGE = 64 << 20
REQUESTS = 300
# A plain `return` would answer before the body has been read.
SINK = """
location /sink { proxy_pass http://127.0.0.1:$server_port/thanks; proxy_pass_request_body off; proxy_set_header Content-Length ""; }
location /thanks { return 200 thanks; }
"""


def repeated(request):
    return lambda: [request() for _ in range(REQUESTS)]


def direct_session():
    return configured(requests.Session(), trust_env=False)


@job("Upload of a 64 MiB file", peer="pycurl")
def large_upload(folder):
    path = folder / "large.bin"
    path.write_bytes(noise(LARGE))
    with nginx(folder, SINK) as site:
        upload = configured(vantrel2.Upload(), Hostname="127.0.0.1", Port=site.port, Path="/sink")
        upload.AddFileReference("file", str(path))
        curl = pycurl.Curl()
        curl.setopt(curl.URL, site.url("sink"))
        curl.setopt(curl.PROXY, "")
        curl.setopt(curl.HTTPPOST, [("file", (curl.FORM_FILE, str(path)))])
        yield lambda: upload.BlockingUpload() and upload.ResponseBodyStr, curl.perform_rs


@job("300 small form posts", peer="requests")
def form_posts(folder):
    fields = {f"name{number}": f"value & {number}" for number in range(10)}
    with nginx(folder, SINK) as site:
        http, form, session = vantrel2.Http(), vantrel2.HttpRequest(), direct_session()
        for name, value in fields.items():
            form.AddParam(name, value)
        url = site.url("thanks")
        yield repeated(lambda: bytes(http.PostUrlEncoded(url, form).Body)), repeated(lambda: session.post(url, fields).content)


@job("300 signed S3 downloads", peer="botocore with requests")
def signed_downloads(folder):
    with nginx(folder) as site:
        url, session = site.put("object", noise(1000)), direct_session()
        http = configured(vantrel2.Http(), AwsAccessKey="id", AwsSecretKey="key", AwsEndpoint=f"127.0.0.1:{site.port}", S3Ssl=False)
        signer = S3SigV4Auth(Credentials("id", "key"), "s3", "us-east-1")

        def theirs():
            request = AWSRequest("GET", url)
            signer.add_auth(request)
            return session.get(url, headers=dict(request.headers)).content

        yield repeated(lambda: bytes(http.S3_DownloadBytes("", "object"))), repeated(theirs)
