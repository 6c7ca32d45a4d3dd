"""JSON Web Tokens."""
import json

import jwt
import vantrel2
from harness import job


@job("Creating and verifying 2,000 HS256 tokens", peer="PyJWT", floor=3.0)
def hs256(folder):
    claims, key, tokens = {"sub": "1234567890", "name": "Ann Example", "admin": True}, "a shared secret", vantrel2.Jwt()

    def ours():
        token = tokens.CreateJwt("HS256", json.dumps(claims), key)
        return tokens.VerifyJwt(token, key) and json.loads(tokens.GetPayload(token))

    def theirs():
        return jwt.decode(jwt.encode(claims, key, "HS256"), key, ["HS256"])

    return lambda: [ours() for _ in range(2000)], lambda: [theirs() for _ in range(2000)]
