// JWS, JWT and JWE. Mutations seldom survive base64, so what stands between '<' and '>' in the input is encoded here.
#include "api/jose/cls_jwe.h"
#include "api/jose/cls_jws.h"
#include "api/jose/cls_jwt.h"
#include "api/json/cls_json_object.h"
#include "api/pubkey/cls_private_key.h"
#include "api/pubkey/cls_public_key.h"
#include "api/text/cls_bin_data.h"
#include "entry.h"
#include "fixtures.h"
#include "text/charset/named_encodings.h"

namespace vantrel::fuzz {

namespace {

// Builds tokens from readable input and runs them through the JWS, JWT and JWE classes. Both
// entries first pass the input through withPartsEncoded, then try shared secrets, then an RSA and
// an EC identity, because the input itself names the algorithm. This key has 32 ASCII characters,
// thus 256 bits, and serves both as MAC key and as wrapping key.
constexpr std::string_view kSharedKey = "0123456789abcdef0123456789abcdef";

// Copies text outside the brackets as it is and replaces each bracketed part, brackets included,
// by its base64url form: <abc>.<def>.x becomes YWJj.ZGVm.x.
std::string withPartsEncoded(std::string_view text) {
    std::string token;
    for (;;) {
        const size_t open = text.find('<');
        const size_t close = text.find('>', open);
        // Covers both ends of the loop: with no '<' left, the search for '>' starts at npos and
        // fails too, and a '<' that is never closed stays in the token as plain text.
        if (close == std::string_view::npos) return token.append(text);
        token.append(text.substr(0, open));
        token.append(encodeDB("base64url", asBytes(text.substr(open + 1, close - open - 1))));
        text.remove_prefix(close + 1);
    }
}

void jws(ByteView input, LogBase&) {
    const std::string token = withPartsEncoded(asText(input));
    const auto signature = makeRef<ClsJws>();
    const auto jwt = makeRef<ClsJwt>();
    std::string out;
    // A failed load does not end the function, since the JWT calls below parse the token on their
    // own.
    ignore(signature->LoadJws(token));
    ignore(signature->SetMacKey(0, kSharedKey, "ascii"));
    ignore(signature->Validate(0), signature->GetPayload("utf-8", out), signature->GetProtectedHeader(0));
    ignore(jwt->VerifyJwt(token, kSharedKey), jwt->GetHeader(token, out), jwt->IsTimeValid(token, 60));

    // The MAC key was tried on the first signature and the public keys go to the last. With one
    // signature both are index 0; with none this is -1.
    const int last = signature->get_NumSignatures() - 1;
    for (const auto& identity : {rsaIdentity(), ecIdentity()}) {
        const auto key = makeRef<ClsPublicKey>(identity->privateKey()->publicHalf());
        ignore(signature->SetPublicKey(last, *key));
        ignore(signature->Validate(last), jwt->VerifyJwtPk(token, *key));
    }
}

void jwe(ByteView input, LogBase&) {
    const auto message = makeRef<ClsJwe>();
    if (!message->LoadJwe(withPartsEncoded(asText(input)))) return;
    ignore(message->FindRecipient("kid", "b", false), message->GetHeader(*makeRef<ClsJsonObject>()));
    const int last = message->get_NumRecipients() - 1;
    ignore(message->SetWrappingKey(last, kSharedKey, "ascii"), message->SetPassword(last, kPassword));
    for (const auto& identity : {rsaIdentity(), ecIdentity()}) {
        ignore(message->SetPrivateKey(last, *makeRef<ClsPrivateKey>(*identity->privateKey())));
        // Runs once per identity, after its private key was set, so each key type gets its own
        // attempt at decryption.
        ignore(message->DecryptBd(last, *makeRef<ClsBinData>()));
    }
}

}  // namespace

Entries joseEntries() {
    return {{"jws", jws}, {"jwe", jwe}};
}

}  // namespace vantrel::fuzz
