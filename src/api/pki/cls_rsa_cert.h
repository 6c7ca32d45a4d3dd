// Rsa's SetX509Cert. It takes a Cert, and so stands with the certificates, above the public keys.
#pragma once

namespace vantrel {

class ClsCert;
class ClsRsa;

/// Uses the public or the private key of a certificate. A private key that cannot be exported stays in its store, token
/// or card, and signs and decrypts there.
bool SetX509Cert(ClsRsa& rsa, ClsCert& cert, bool usePrivateKey);

}  // namespace vantrel
