// AuthUtil: the Walmart marketplace signature.
#include "api/rest/cls_auth_util.h"

#include "core/base64.h"
#include "core/hex.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/vantrel_rand.h"
#include "crypto/keys/public_key.h"
#include "frame/method_frame.h"
#include "platform/clock.h"

namespace vantrel {

// Signs the consumer id, URL, method and a timestamp with an RSA key and SHA-256, and returns the
// signature as JSON with the values sent beside it.
bool ClsAuthUtil::WalmartSignature(Text requestedUrl, Text consumerId, Text privateKey, Text requestMethod,
                                   std::string& json) {
    MethodFrame call(*this, "WalmartSignature");
    LogBase& log = call.log();
    json.clear();
    // Whole seconds written as milliseconds: 1700000000123 becomes "1700000000000". The same text
    // is signed and returned, since a receiver can check the signature only against identical
    // digits.
    const std::string milliseconds = std::to_string(unixTimeMs() / 1000) + "000";
    // Each field ends in a line feed, the last one too; the order and the line feeds are part of
    // what is signed.
    const std::string stringToSign = std::string(trimmed(consumerId)) + "\n" + std::string(trimmed(requestedUrl)) +
                                     "\n" + std::string(trimmed(requestMethod)) + "\n" + milliseconds + "\n";
    _vnPublicKey key;
    if (!key.loadPem(KeyWanted::Private, privateKey, log)) return call.fail("Invalid private key.");
    if (!key.isRsa()) return call.fail("Failed to import private key.");
    const auto signature = key.signData(asBytes(stringToSign), {.hash = HashId::Sha256}, log);
    if (!signature) return call.fail("Failed to RSA sign the string.");
    // Eight random bytes give 16 hex digits; the id is not part of the signed text.
    const std::string correlationId = toHex(VantrelRand::randomBytes(8));
    // Base64, digits and hex hold no character that JSON must escape, so plain joining is enough.
    json = "{ \"signature\": \"" + toBase64(*signature) + "\", \"timestamp\": \"" + milliseconds +
           "\", \"correlation_id\": \"" + correlationId + "\" }";
    return true;
}

}  // namespace vantrel
