#include "api/jose/cls_jwe.h"

#include <algorithm>

#include "api/jose/jose_arguments.h"
#include "api/json/cls_json_object.h"
#include "api/pubkey/cls_private_key.h"
#include "api/pubkey/cls_public_key.h"
#include "api/text/cls_bin_data.h"
#include "api/text/cls_string_builder.h"
#include "core/ascii.h"
#include "core/utf.h"
#include "text/charset/text_conversion.h"

namespace vantrel {

using Recipient = Jwe::Recipient;

bool ClsJwe::EncryptBd(ClsBinData& content, ClsStringBuilder& out) {
    MethodFrame call(*this, "EncryptBd");
    return finishWithText(call, jwe.createJwe(content.data, call.log()), out.text.getUtf8Sb_rw());
}

bool ClsJwe::EncryptSb(ClsStringBuilder& content, Text charset, ClsStringBuilder& out) {
    return encryptText("EncryptSb", content.text, charset, out.text.getUtf8Sb_rw());
}

bool ClsJwe::LoadJwe(Text text) {
    MethodFrame call(*this, "LoadJwe");
    return call.finish(jwe.loadJwe(text, call.log()));
}

bool ClsJwe::LoadJweSb(ClsStringBuilder& text) {
    MethodFrame call(*this, "LoadJweSb");
    return call.finish(jwe.loadJwe(text.text, call.log()));
}

bool ClsJwe::DecryptBd(int index, ClsBinData& out) {
    MethodFrame call(*this, "DecryptBd");
    const std::optional<DataBuffer> plaintext = jwe.decryptJwe(index, call.log());
    if (plaintext) out.data.append(*plaintext);
    return call.finish(plaintext.has_value());
}

bool ClsJwe::DecryptSb(int index, Text charset, ClsStringBuilder& out) {
    return decryptText("DecryptSb", index, charset, out.text.getUtf8Sb_rw());
}

bool ClsJwe::SetProtectedHeader(ClsJsonObject& header) {
    MethodFrame call(*this, "SetProtectedHeader");
    jwe.protectedHeader = copyOfHeader(header);
    return call.finish(true);
}

bool ClsJwe::SetUnprotectedHeader(ClsJsonObject& header) {
    MethodFrame call(*this, "SetUnprotectedHeader");
    jwe.unprotectedHeader = copyOfHeader(header);
    return call.finish(true);
}

bool ClsJwe::SetRecipientHeader(int index, ClsJsonObject& header) {
    MethodFrame call(*this, "SetRecipientHeader");
    return storeInSlot(call, jwe.recipients, index, &Recipient::header, JoseHeader(copyOfHeader(header)));
}

int ClsJwe::FindRecipient(Text name, Text value, bool caseSensitive) {
    MethodFrame call(*this, "FindRecipient");
    const auto found = std::find_if(jwe.recipients.begin(), jwe.recipients.end(), [&](const Recipient& recipient) {
        const std::optional<std::string> member = headerParam(recipient.header, name);
        return member && (caseSensitive ? *member == value : equalsIgnoreCase(*member, value));
    });
    const int index = found == jwe.recipients.end() ? -1 : static_cast<int>(found - jwe.recipients.begin());
    call.log().LogDataLong("retval", index);
    return index;
}

bool ClsJwe::SetAad(Text aad, Text charset) {
    MethodFrame call(*this, "SetAad");
    std::optional<DataBuffer> bytes = textInCharset(aad, charset, false, call.log());
    if (bytes) jwe.aadData = std::move(*bytes);
    return call.finish(bytes.has_value());
}

bool ClsJwe::SetAadBd(ClsBinData& aad) {
    MethodFrame call(*this, "SetAadBd");
    jwe.aadData = aad.data;
    return call.finish(true);
}

bool ClsJwe::SetWrappingKey(int index, Text key, Text encoding) {
    MethodFrame call(*this, "SetWrappingKey");
    return storeInSlot(call, jwe.recipients, index, &Recipient::wrapKey, decodedSecret(key, encoding, call.log()));
}

bool ClsJwe::SetPassword(int index, Text password) {
    MethodFrame call(*this, "SetPassword");
    return storeInSlot(call, jwe.recipients, index, &Recipient::password,
                       std::optional(secretBuffer(asBytes(password))));
}

bool ClsJwe::SetPublicKey(int index, ClsPublicKey& key) {
    MethodFrame call(*this, "SetPublicKey");
    return storeInSlot(call, jwe.recipients, index, &Recipient::publicKey, copyOfKey(key.key, "public", call.log()));
}

bool ClsJwe::SetPrivateKey(int index, ClsPrivateKey& key) {
    MethodFrame call(*this, "SetPrivateKey");
    return storeInSlot(call, jwe.recipients, index, &Recipient::privateKey, copyOfKey(key.key, "private", call.log()));
}

bool ClsJwe::encryptText(Text method, Text content, Text charset, std::string& out) {
    MethodFrame call(*this, method);
    const std::optional<DataBuffer> bytes = textInCharset(content, charset, false, call.log());
    return finishWithText(call, bytes ? jwe.createJwe(*bytes, call.log()) : std::nullopt, out);
}

bool ClsJwe::decryptText(Text method, int index, Text charset, std::string& out) {
    MethodFrame call(*this, method);
    const std::optional<DataBuffer> plaintext = jwe.decryptJwe(index, call.log());
    if (!plaintext) return call.finish(false);
    std::string text;
    if (!appendFromEncoding(text, *plaintext, charset) || !isWellFormedUtf8(text)) {
        call.log().LogData("charset", charset);
        return call.fail("Decrypted bytes did not concur with the charset.");
    }
    out += text;
    return call.finish(true);
}

bool ClsJwe::copyOut(Text method, const JoseHeader& json, ClsJsonObject& out) {
    MethodFrame call(*this, method);
    if (!json) return call.fail("This object has not yet been loaded with a JWE.");
    return call.finish(out.loadJson(json->emit(), call.log()));
}

}  // namespace vantrel
