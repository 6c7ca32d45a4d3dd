#include "api/jose/jose_arguments.h"

#include "text/charset/named_encodings.h"
#include "text/charset/text_conversion.h"

namespace vantrel {

std::optional<DataBuffer> decodedSecret(std::string_view text, std::string_view encoding, LogBase& log) {
    DataBuffer secret = secretBuffer();
    // Decoders pass over what they do not know, and anyone can guess the empty key that may be left.
    if (!appendEncodedChecked(secret, text, encoding) || (secret.empty() && !text.empty()))
        return failWith(log, "Failed to decode the key.", "encoding", encoding);
    return secret;
}

std::optional<_vnPublicKey> copyOfKey(const _vnPublicKey& key, std::string_view kind, LogBase& log) {
    if (key.isEmpty()) return log.fail("Failed to clone " + std::string(kind) + " key");
    return key;
}

std::optional<DataBuffer> textInCharset(std::string_view text, std::string_view charset, bool withBom, LogBase& log) {
    DataBuffer bytes;
    if (!getConvertedName(text, charset, withBom, bytes))
        return failWith(log, "Failed to convert input string to charset", "charset", charset);
    return bytes;
}

bool finishWithText(MethodFrame& call, const std::optional<std::string>& text, std::string& out) {
    if (text) out += *text;
    return call.finish(text.has_value());
}

}  // namespace vantrel
