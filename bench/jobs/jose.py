"""JSON Web Tokens."""
import json

import jwt
import vantrel2
from harness import job
from peers.keys import our_public_key, private_bytes, sample_key


@job("Creating and verifying 2,000 HS256 tokens", peer="PyJWT", floor=3.0)
def hs256(folder):
    claims, key, tokens = {"sub": "1234567890", "name": "Ann Example", "admin": True}, "a shared secret", vantrel2.Jwt()

    def ours():
        token = tokens.CreateJwt("HS256", json.dumps(claims), key)
        return tokens.VerifyJwt(token, key) and json.loads(tokens.GetPayload(token))

    def theirs():
        return jwt.decode(jwt.encode(claims, key, "HS256"), key, ["HS256"])

    return lambda: [ours() for _ in range(2000)], lambda: [theirs() for _ in range(2000)]


@job("Verifying 500 PS256 tokens", peer="PyJWT")
def ps256(folder):
    key = sample_key("rsa")
    token = jwt.encode({"sub": "1234567890"}, private_bytes(key), "PS256")
    signatures = vantrel2.Jws()
    assert signatures.SetPublicKey(0, our_public_key(key))

    def ours():
        return [signatures.LoadJws(token) and signatures.Validate(0) == 1 for _ in range(500)]

    def theirs():
        return [bool(jwt.decode(token, key.public_key(), ["PS256"])) for _ in range(500)]

    return ours, theirs
