#include "api/jose/cls_jws.h"

#include "api/jose/jose_arguments.h"
#include "api/json/cls_json_object.h"
#include "api/pubkey/cls_private_key.h"
#include "api/pubkey/cls_public_key.h"
#include "api/text/cls_bin_data.h"
#include "api/text/cls_string_builder.h"
#include "text/charset/text_conversion.h"

namespace vantrel {

using Signature = Jws::Signature;

bool ClsJws::CreateJws(std::string& out) {
    MethodFrame call(*this, "CreateJws");
    return finishWithText(call, jws.createJws(call.log()), out);
}

bool ClsJws::CreateJwsSb(ClsStringBuilder& out) {
    MethodFrame call(*this, "CreateJwsSb");
    return finishWithText(call, jws.createJwsJson(call.log()), out.text.getUtf8Sb_rw());
}

bool ClsJws::LoadJws(Text text) {
    MethodFrame call(*this, "LoadJws");
    return call.finish(jws.load(text, call.log()));
}

bool ClsJws::LoadJwsSb(ClsStringBuilder& text) {
    MethodFrame call(*this, "LoadJwsSb");
    return call.finish(jws.load(text.text, call.log()));
}

int ClsJws::Validate(int index) {
    MethodFrame call(*this, "Validate");
    const int verdict = static_cast<int>(jws.validate(index, call.log()));
    call.log().LogDataLong("retval", verdict);
    return verdict;
}

bool ClsJws::SetPayloadSb(ClsStringBuilder& text, Text charset, bool includeBom) {
    return setPayload("SetPayloadSb", text.text, charset, includeBom);
}

bool ClsJws::SetPayloadBd(ClsBinData& bytes) {
    MethodFrame call(*this, "SetPayloadBd");
    jws.payloadData = bytes.data;
    return call.finish(true);
}

bool ClsJws::GetPayload(Text charset, std::string& out) {
    MethodFrame call(*this, "GetPayload");
    return call.finish(appendFromEncoding(out, jws.payloadData, charset));
}

bool ClsJws::GetPayloadSb(Text charset, ClsStringBuilder& out) {
    MethodFrame call(*this, "GetPayloadSb");
    return call.finish(appendFromEncoding(out.text.getUtf8Sb_rw(), jws.payloadData, charset));
}

bool ClsJws::GetPayloadBd(ClsBinData& out) {
    MethodFrame call(*this, "GetPayloadBd");
    out.data.append(jws.payloadData);
    return call.finish(true);
}

bool ClsJws::SetProtectedHeader(int index, ClsJsonObject& header) {
    MethodFrame call(*this, "SetProtectedHeader");
    return storeInSlot(call, jws.signatures, index, &Signature::protectedHeader, JoseHeader(copyOfHeader(header)));
}

bool ClsJws::SetUnprotectedHeader(int index, ClsJsonObject& header) {
    MethodFrame call(*this, "SetUnprotectedHeader");
    return storeInSlot(call, jws.signatures, index, &Signature::unprotectedHeader, JoseHeader(copyOfHeader(header)));
}

Ref<ClsJsonObject> ClsJws::GetProtectedHeader(int index) {
    return getHeader("GetProtectedHeader", index, &Signature::protectedHeader);
}

Ref<ClsJsonObject> ClsJws::GetUnprotectedHeader(int index) {
    return getHeader("GetUnprotectedHeader", index, &Signature::unprotectedHeader);
}

bool ClsJws::SetMacKey(int index, Text key, Text encoding) {
    MethodFrame call(*this, "SetMacKey");
    return storeInSlot(call, jws.signatures, index, &Signature::macKey, decodedSecret(key, encoding, call.log()));
}

bool ClsJws::SetMacKeyBd(int index, ClsBinData& key) {
    MethodFrame call(*this, "SetMacKeyBd");
    return storeInSlot(call, jws.signatures, index, &Signature::macKey, std::optional(secretBuffer(key.data)));
}

bool ClsJws::SetPrivateKey(int index, ClsPrivateKey& key) {
    MethodFrame call(*this, "SetPrivateKey");
    return storeInSlot(call, jws.signatures, index, &Signature::privateKey, copyOfKey(key.key, "private", call.log()));
}

bool ClsJws::SetPublicKey(int index, ClsPublicKey& key) {
    MethodFrame call(*this, "SetPublicKey");
    return storeInSlot(call, jws.signatures, index, &Signature::publicKey, copyOfKey(key.key, "public", call.log()));
}

bool ClsJws::setPayload(Text method, Text text, Text charset, bool includeBom) {
    MethodFrame call(*this, method);
    std::optional<DataBuffer> bytes = textInCharset(text, charset, includeBom, call.log());
    if (bytes) jws.payloadData = std::move(*bytes);
    return call.finish(bytes.has_value());
}

Ref<ClsJsonObject> ClsJws::getHeader(Text method, int index, JoseHeader Signature::*which) {
    MethodFrame call(*this, method);
    const Signature* slot = joseSlot(jws.signatures, index, call.log());
    return call.finish(ClsJsonObject::wrap(slot && slot->*which ? (slot->*which)->clone() : std::nullopt));
}

}  // namespace vantrel
