"""Issues a JSON Web Token and checks it, as a login service and an API would."""
import json

import vantrel2

rsa = vantrel2.Rsa()
if not rsa.GenerateKey(2048):
    raise SystemExit(rsa.LastErrorText)
private_key, public_key = rsa.ExportPrivateKeyObj(), rsa.ExportPublicKeyObj()
jwt = vantrel2.Jwt()


def issue(user, lifetime_seconds):
    claims = {"sub": user, "exp": jwt.GenNumericDate(lifetime_seconds)}
    return jwt.CreateJwtPk("RS256", json.dumps(claims), private_key)


def user_of(token):
    """The signature and the times are separate checks: make both."""
    if jwt.VerifyJwtPk(token, public_key) and jwt.IsTimeValid(token, 30):
        return json.loads(jwt.GetPayload(token))["sub"]
    return None


token = issue("ann", 3600)
header, _, signature = token.split(".")
forged = ".".join([header, issue("root", 3600).split(".")[1], signature])

print(f"Issued {token[:48]}...")
print("A fresh token is for:   ", user_of(token))
print("An expired one is for:  ", user_of(issue("ann", -3600)))
print("A forged one is for:    ", user_of(forged))
