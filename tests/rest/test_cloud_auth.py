"""AWS, Azure, Google, Walmart and MWS signatures, each judged by an independent implementation of its rules."""
import base64
import datetime
import hashlib
import hmac
import json
import urllib.parse

import pytest
from botocore.auth import S3SigV4Auth, SigV4Auth
from botocore.awsrequest import AWSRequest
from botocore.credentials import Credentials
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec, padding, rsa

import vantrel2
from http_peer import http_peer
from support import configured, fails, succeeds

AZURE_KEY = base64.b64encode(b"an account key of some length").decode()


@pytest.fixture
def peer():
    with http_peer() as server:
        yield server


def connected(server):
    rest = vantrel2.Rest()
    succeeds(rest, rest.Connect("127.0.0.1", server.server_address[1], False, True))
    return rest


def aws(**settings):
    return configured(vantrel2.AuthAws(), AccessKey="AKIDEXAMPLE\n", SecretKey="secret", **settings)


def botocore_signature(recorded, service, region):
    """The signature that botocore computes for the request that arrived, over the headers that it says were signed."""
    authorization = recorded.headers["Authorization"]
    signed = authorization.split("SignedHeaders=")[1].split(",")[0].split(";")
    headers = {name: recorded.headers[name] for name in signed}
    request = AWSRequest(method=recorded.method, url="http://" + recorded.headers["Host"] + recorded.target,
                         data=recorded.body, headers=headers)
    request.context["timestamp"] = recorded.headers["X-Amz-Date"]
    kind = S3SigV4Auth if service == "s3" else SigV4Auth
    signer = kind(Credentials("AKIDEXAMPLE", "secret"), service, region)
    return signer.signature(signer.string_to_sign(request, signer.canonical_request(request)), request), authorization


@pytest.mark.parametrize("service", ["s3", "execute-api"])
def test_aws_version_4_as_botocore_computes_it(peer, service):
    rest = connected(peer)
    rest.Host = "example.amazonaws.com"
    auth = aws(ServiceName=service, Region="eu-west-1")
    succeeds(rest, rest.SetAuthAws(auth))
    for verb, body in [("GET", b""), ("PUT", b"hello")]:
        rest.AddHeader("Content-Type", "text/plain")
        # A blank in the path is sent as %20 and signed so.
        path = "/a b/c" if service == "s3" else "/a-b/c"
        succeeds(rest, rest.FullRequestBinary(verb, path + "?b=x%2Fy&a=1&flag", memoryview(body)))
        recorded = peer.requests[-1]
        assert recorded.headers["X-Amz-Content-Sha256"] == hashlib.sha256(body).hexdigest()
        expected, authorization = botocore_signature(recorded, service, "eu-west-1")
        assert authorization.endswith("Signature=" + expected)


def test_aws_host_checks_correct_region_and_service(peer):
    auth = aws(ServiceName="s3", Region="us-east-1")
    rest = vantrel2.Rest()
    succeeds(rest, rest.SetAuthAws(auth))
    rest.Connect("dynamodb.eu-west-1.amazonaws.com.invalid", 80, False, False)
    assert (auth.ServiceName, auth.Region) == ("dynamodb", "eu-west-1")
    assert "Auto-correcting AwsAuth.Region" in rest.LastErrorText
    rest.Connect("cognito-identity.dualstack.us-west-2.amazonaws.com.invalid", 80, False, False)
    assert (auth.ServiceName, auth.Region) == ("cognito-identity", "eu-west-1")
    for version, stored in [(3, 4), (1, 2), (7, 4)]:
        auth.SignatureVersion = version
        assert auth.SignatureVersion == stored


def test_aws_presigned_url():
    auth = aws()
    url = auth.GenPresignedUrl("GET", True, "Bucket.example.com", "/test.txt", 86400, "s3")
    parts = urllib.parse.urlsplit(url)
    query = urllib.parse.parse_qs(parts.query)
    assert (parts.scheme, parts.netloc, parts.path) == ("https", "Bucket.example.com", "/test.txt")
    stamp = query["X-Amz-Date"][0]
    assert query["X-Amz-Credential"][0] == f"AKIDEXAMPLE/{stamp[:8]}/us-east-1/s3/aws4_request"
    canonical = "\n".join(["GET", "/test.txt", parts.query.split("&X-Amz-Signature")[0], "host:Bucket.example.com", "",
                           "host", "UNSIGNED-PAYLOAD"])
    scope = f"{stamp[:8]}/us-east-1/s3/aws4_request"
    to_sign = "\n".join(["AWS4-HMAC-SHA256", stamp, scope, hashlib.sha256(canonical.encode()).hexdigest()])
    key = b"AWS4secret"
    for part in (stamp[:8], "us-east-1", "s3", "aws4_request"):
        key = hmac.digest(key, part.encode(), "sha256")
    assert query["X-Amz-Signature"][0] == hmac.new(key, to_sign.encode(), "sha256").hexdigest()
    assert "X-Amz-Signature" not in auth.LastErrorText or query["X-Amz-Signature"][0] not in auth.LastErrorText


def azure_shared_key(recorded, account, length):
    """The Blob service's Shared Key string to sign, as the storage service documents it."""
    h = recorded.headers
    lines = [recorded.method] + [h.get(name, "") for name in ("Content-Encoding", "Content-Language")]
    lines += [str(length) if length else "", h.get("Content-MD5", ""), h.get("Content-Type", "")]
    lines += [h.get(name, "") for name in ("Date", "If-Modified-Since", "If-Match", "If-None-Match",
                                           "If-Unmodified-Since", "Range")]
    ms = sorted((name.lower(), value.strip()) for name, value in h.items() if name.lower().startswith("x-ms-"))
    target = urllib.parse.urlsplit(recorded.target)
    resource = f"/{account}{target.path}"
    for name, value in sorted((n.lower(), v) for n, v in urllib.parse.parse_qsl(target.query)):
        resource += f"\n{name}:{value}"
    text = "\n".join(lines) + "\n" + "".join(f"{n}:{v}\n" for n, v in ms) + resource
    return base64.b64encode(hmac.digest(base64.b64decode(AZURE_KEY), text.encode(), "sha256")).decode()


def test_azure_shared_key_as_the_service_documents_it(peer):
    rest = connected(peer)
    auth = configured(vantrel2.AuthAzureStorage(), Scheme="SharedKey", Service="Blob", Account="acct",
                      AccessKey=AZURE_KEY)
    succeeds(rest, rest.SetAuthAzureStorage(auth))
    rest.AddHeader("x-ms-meta-Name", " spaced  value ")
    for verb, body in [("GET", b""), ("PUT", b"blob data")]:
        succeeds(rest, rest.FullRequestBinary(verb, "/container/blob?restype=x&Comp=a%2Fb", memoryview(body)))
        recorded = peer.requests[-1]
        assert recorded.headers["x-ms-version"] == "2014-02-14"
        assert recorded.headers["Authorization"] == "SharedKey acct:" + azure_shared_key(recorded, "acct", len(body))

    auth.AccessKey = ""
    fails(rest, rest.FullRequestNoBody("GET", "/c"), "No Azure storage access key.")


def test_azure_sas_token():
    sas = configured(vantrel2.AuthAzureSAS(), AccessKey=AZURE_KEY, StringToSign="sp, st,se,sr,unset,")
    for name, token, value in [("sp", "sp", "r,w"), ("se", "se", "2030-01-01 00:00"), ("sr", "sr", "https%3A%2F%2Fa"),
                               ("st", "", "now value")]:
        assert sas.SetTokenParam(name, token, value) if token else sas.SetNonTokenParam(name, value)
    token = succeeds(sas, sas.GenerateToken())
    text = "r,w\nnow value\n2030-01-01 00:00\nhttps%3A%2F%2Fa\n\n"
    signature = base64.b64encode(hmac.digest(base64.b64decode(AZURE_KEY), text.encode(), "sha256")).decode()
    # A comma stays as it is in the token's values.
    assert token == "sp=r,w&se=2030-01-01%2000%3A00&sr=https%3A%2F%2Fa&sig=" + urllib.parse.quote(signature, safe="")
    assert sas.Clear() is None and sas.StringToSign.startswith("sp")
    assert sas.GenerateToken().startswith("sig=")


def token_server(answer):
    def respond(request):
        form = dict(urllib.parse.parse_qsl(request.body.decode()))
        respond.forms.append((request, form))
        return 200, [("Content-Type", "application/json")], answer(form)

    respond.forms = []
    return respond


def socket_to(server):
    socket = vantrel2.Socket()
    succeeds(socket, socket.Connect("127.0.0.1", server.server_address[1], False, 5000))
    return socket


def test_azure_ad_token():
    respond = token_server(lambda form: b'{"token_type":"Bearer","expires_in":"3599","access_token":"a\\/b\\"c"}')
    with http_peer(respond) as server:
        auth = configured(vantrel2.AuthAzureAD(), TenantId="tenant", ClientId="id", ClientSecret="secret",
                          Resource="https://r/")
        succeeds(auth, auth.ObtainAccessToken(socket_to(server)))
        assert auth.AccessToken == 'a/b"c' and auth.Valid and 3590 < auth.NumSecondsRemaining <= 3599
        request, form = respond.forms[-1]
        assert (request.target, request.headers["Host"]) == ("/tenant/oauth2/token", "login.microsoftonline.com")
        assert form == {"client_id": "id", "client_secret": "secret", "resource": "https://r/",
                        "grant_type": "client_credentials"}
        assert "secret" not in auth.LastErrorText

    empty = vantrel2.AuthAzureAD()
    fails(empty, empty.ObtainAccessToken(vantrel2.Socket()), "Missing one or more required property settings.")
    for message in ("Missing client id.", "Missing client secret.", "Resource property is empty.", "Missing tenant ID."):
        assert message in empty.LastErrorText


def rsa_key():
    key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
    pem = key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8, serialization.NoEncryption())
    return key, pem.decode()


def test_google_service_account_token():
    key, pem = rsa_key()
    respond = token_server(lambda form: b'{"access_token": "ya29.token..", "expires_in": 3600}')
    with http_peer(respond) as server:
        auth = configured(vantrel2.AuthGoogle(), Scope="scope-a scope-b", SubEmailAddress='user"@x.com', Iat=1700000000,
                          ExpireNumSeconds=7200, JsonKey=json.dumps({"private_key": pem, "client_email": "sa@p.iam"}))
        assert auth.ExpireNumSeconds == 3600
        succeeds(auth, auth.ObtainAccessToken(socket_to(server)))
        assert auth.AccessToken == "ya29.token" and auth.Valid
        request, form = respond.forms[-1]
        assert (request.target, request.headers["Host"]) == ("/oauth2/v4/token", "www.googleapis.com")
        assert form["grant_type"] == "urn:ietf:params:oauth:grant-type:jwt-bearer"
        header, claims, signature = form["assertion"].split(".")
        key.public_key().verify(base64.b64decode(signature), f"{header}.{claims}".encode(), padding.PKCS1v15(),
                                hashes.SHA256())
        assert json.loads(base64.b64decode(header)) == {"alg": "RS256", "typ": "JWT"}
        assert json.loads(base64.b64decode(claims)) == {
            "iss": "sa@p.iam", "scope": "scope-a scope-b", "aud": "https://www.googleapis.com/oauth2/v4/token",
            "sub": 'user"@x.com', "exp": 1700003600, "iat": 1700000000}

    nothing = vantrel2.AuthGoogle()
    assert nothing.GetP12() is None
    fails(nothing, nothing.ObtainAccessToken(vantrel2.Socket()), "Neither the JSON nor P12 key was set.")


def test_rest_sends_the_tokens_of_its_authenticators(peer):
    rest = connected(peer)
    google = configured(vantrel2.AuthGoogle(), AccessToken="g-token")
    succeeds(rest, rest.SetAuthGoogle(google))
    succeeds(rest, rest.FullRequestNoBody("GET", "/"))
    assert peer.requests[-1].headers["Authorization"] == "Bearer g-token"
    succeeds(rest, rest.ClearAuth())
    azure = vantrel2.AuthAzureAD()
    succeeds(rest, rest.SetAuthAzureAD(azure))
    fails(rest, rest.FullRequestNoBody("GET", "/"), "No Azure AD access token.")
    sas = configured(vantrel2.AuthAzureSAS(), AccessKey=AZURE_KEY, StringToSign="a")
    sas.SetTokenParam("a", "a", "1")
    succeeds(rest, rest.ClearAuth())
    succeeds(rest, rest.SetAuthAzureSas(sas))
    succeeds(rest, rest.FullRequestNoBody("GET", "/"))
    assert peer.requests[-1].headers["Authorization"].startswith("SharedAccessSignature a=1&sig=")


def test_walmart_signature():
    key, pem = rsa_key()
    util = vantrel2.AuthUtil()
    answer = json.loads(succeeds(util, util.WalmartSignature(" https://api/x ", "consumer", pem, " GET ")))
    assert answer["timestamp"].endswith("000") and len(answer["correlation_id"]) == 16
    text = f"consumer\nhttps://api/x\nGET\n{answer['timestamp']}\n"
    key.public_key().verify(base64.b64decode(answer["signature"]), text.encode(), padding.PKCS1v15(), hashes.SHA256())

    ec_pem = ec.generate_private_key(ec.SECP256R1()).private_bytes(
        serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8, serialization.NoEncryption()).decode()
    fails(util, util.WalmartSignature("u", "c", ec_pem, "GET"), "Failed to import private key.")
    fails(util, util.WalmartSignature("u", "c", "not a key", "GET"), "Invalid private key.")


def test_mws_signature_and_its_sorted_parameters():
    rest = configured(vantrel2.Rest(), DebugMode=True)
    for name, value in [("alpha", "a+b"), ("Zeta", "x y"), ("Action", "List"), ("AWSAccessKeyId", "k")]:
        rest.AddQueryParam(name, value)
    succeeds(rest, rest.AddMwsSignature("POST", "/a/b", "mws.example", "mws-secret"))
    succeeds(rest, rest.AddMwsSignature("POST", "/a/b", "mws.example", "mws-secret"))
    succeeds(rest, rest.SendReqNoBody("GET", "/a/b"))
    query = rest.LastRequestStartLine.split("?")[1].split(" ")[0]
    pairs = urllib.parse.parse_qsl(query)
    names = [name for name, _ in pairs]
    assert names == ["AWSAccessKeyId", "Action", "Timestamp", "Zeta", "alpha", "Signature"]
    signed = "&".join(f"{urllib.parse.quote(n, safe='-_.~')}={urllib.parse.quote(v, safe='-_.~')}"
                      for n, v in pairs if n != "Signature")
    expected = base64.b64encode(hmac.digest(b"mws-secret", f"POST\nmws.example\n/a/b\n{signed}".encode(), "sha256"))
    assert dict(pairs)["Signature"] == expected.decode()
    datetime.datetime.strptime(dict(pairs)["Timestamp"], "%Y-%m-%dT%H:%M:%SZ")


def test_azure_shared_key_lite_for_tables(peer):
    rest = connected(peer)
    auth = configured(vantrel2.AuthAzureStorage(), Scheme="SharedKeyLite", Service="Table", Account="acct",
                      AccessKey=AZURE_KEY, XMsVersion="")
    succeeds(rest, rest.SetAuthAzureStorage(auth))
    succeeds(rest, rest.FullRequestNoBody("GET", "/Tables?comp=list&other=1"))
    recorded = peer.requests[-1]
    assert "x-ms-version" not in recorded.headers
    text = recorded.headers["x-ms-date"] + "\n/acct/Tables?comp=list"
    signature = base64.b64encode(hmac.digest(base64.b64decode(AZURE_KEY), text.encode(), "sha256")).decode()
    assert recorded.headers["Authorization"] == "SharedKeyLite acct:" + signature
