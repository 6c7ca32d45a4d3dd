/*
 * Carries out the loads and exports of a public key object by passing them to its container. Loads
 * hand over text, bytes or file contents, and the container works out the format; exports have it
 * write DER, PEM, XML or JWK, which is then returned, encoded as text or written to a file. The
 * key member is the state kept between calls. Some loads empty it before they read and others do
 * not, so what a failed read leaves behind depends on the method.
 */
#include "api/pubkey/cls_public_key.h"

#include "api/text/cls_bin_data.h"
#include "core/base64.h"
#include "core/file_io.h"
#include "core/hex.h"
#include "core/string_edit.h"
#include "crypto/hash/hash.h"
#include "crypto/keys/key_encoding.h"
#include "frame/method_frame.h"
#include "json/json_object.h"
#include "text/charset/named_encodings.h"
#include "text/charset/text_files.h"

namespace vantrel {

// Always gives false, so a caller can log and fail in one expression. The 32 in the messages is
// written out, while LoadEd25519 compares with _vnEd25519::kKeyBytes; keep the two in step.
bool wrongEd25519Size(KeyHalf half, size_t size, LogBase& log) {
    const bool isPublic = half == KeyHalf::Public;
    log.LogError(isPublic ? "The ed25519 public key must be 32 bytes in length."
                          : "The ed25519 private key must be 32 bytes in length.");
    log.LogDataLong(isPublic ? "pubKeyLen" : "privKeyLen", size);
    return false;
}

bool ClsPublicKey::loadText(Text method, Text text) {
    MethodFrame call(*this, method);
    return call.finish(key.loadAnyString(KeyWanted::Public, text, call.log()));
}

bool ClsPublicKey::loadDer(Text method, ByteView der) {
    MethodFrame call(*this, method);
    return key.loadAnyDer(der, call.log());
}

bool ClsPublicKey::loadAnyFile(Text method, Text path) {
    MethodFrame call(*this, method);
    // Emptied before the file is read, so an unreadable file leaves no key behind rather than the
    // previous one.
    key.clearPublicKey();
    DataBuffer bytes = secretBuffer();
    return call.finish(loadFileUtf8(path, bytes, call.log()) &&
                       key.loadAnyFormat(KeyWanted::Public, bytes, call.log()));
}

bool ClsPublicKey::loadTextFile(Text method, Text path) {
    MethodFrame call(*this, method);
    std::string text;
    // The container has not been touched yet, so a file that cannot be read leaves the previous
    // key in place, unlike in loadAnyFile.
    if (!loadFileCharset(text, path, "utf-8", call.log())) return call.finish(false);
    return call.finish(key.loadAnyString(KeyWanted::Public, takeSecret(std::move(text)).text(), call.log()));
}

bool ClsPublicKey::LoadBd(ClsBinData& binData) {
    MethodFrame call(*this, "LoadBd");
    // The old key is dropped before the new bytes are examined, as in loadAnyFile.
    key.clearPublicKey();
    return call.finish(key.loadAnyFormat(KeyWanted::Public, binData.data, call.log()));
}

bool ClsPublicKey::LoadEcdsa(Text curveName, Text xHex, Text yHex) {
    MethodFrame call(*this, "LoadEcdsa");
    call.log().LogData("curveName", curveName);
    call.log().LogData("Qx", xHex);
    call.log().LogData("Qy", yHex);
    // The curve point is rewritten as a JWK so that the container's JWK reader does the building.
    // Each coordinate goes from hex to bytes to base64, and the curve name is passed on as given.
    JsonObject jwk;
    jwk.resetToEmpty();
    jwk.appendString("kty", "EC");
    jwk.appendString("crv", curveName);
    jwk.appendString("x", toBase64(fromHex(trimmed(xHex))));
    jwk.appendString("y", toBase64(fromHex(trimmed(yHex))));
    return call.finish(key.loadAnyJwk(jwk.emit(), call.log()));
}

bool ClsPublicKey::LoadEd25519(Text publicKeyHex) {
    MethodFrame call(*this, "LoadEd25519");
    const DataBuffer bytes = fromHex(trimmed(publicKeyHex));
    // Two hex digits make a byte, so 64 digits are needed after trimming. A wrong size returns
    // before the container is touched, and the previous key stays.
    if (bytes.size() != _vnEd25519::kKeyBytes)
        return call.finish(wrongEd25519Size(KeyHalf::Public, bytes.size(), call.log()));
    return call.finish(key.loadEd25519Public(bytes));
}

bool ClsPublicKey::getDer(Text method, KeyForm form, DataBuffer& out) {
    MethodFrame call(*this, method);
    // deliver also resets the output when the conversion fails, so no clear is needed here as it
    // is in getPem.
    return deliver(key.toPubKeyDer(form, call.log()), out);
}

bool ClsPublicKey::getPem(Text method, KeyForm form, std::string& out) {
    MethodFrame call(*this, method);
    // The PEM writer fills this string directly, so text from an earlier call has to go first.
    out.clear();
    return key.toPublicKeyPem(form, out, call.log());
}

bool ClsPublicKey::getEncoded(Text method, KeyForm form, Text encoding, std::string& out) {
    MethodFrame call(*this, method);
    out.clear();
    const auto der = key.toPubKeyDer(form, call.log());
    // The encoder runs only if there is a DER result; without one the output stays empty.
    return call.finish(der && encodeBytesByName(encoding, *der, out));
}

bool ClsPublicKey::GetEncoded(bool preferPkcs1, Text encoding, std::string& out) {
    return getEncoded("GetEncoded", keyForm(preferPkcs1), encoding, out);
}

bool ClsPublicKey::GetPkcs1ENC(Text encoding, std::string& out) {
    return getEncoded("GetPkcs1ENC", KeyForm::Traditional, encoding, out);
}

bool ClsPublicKey::GetPkcs8ENC(Text encoding, std::string& out) {
    return getEncoded("GetPkcs8ENC", KeyForm::Pkcs8, encoding, out);
}

bool ClsPublicKey::GetXml(std::string& out) {
    MethodFrame call(*this, "GetXml");
    return deliver(key.toPubKeyXml(call.log()), out);
}

bool ClsPublicKey::GetJwk(std::string& out) {
    MethodFrame call(*this, "GetJwk");
    return deliver(key.toPubKeyJwk(JwkOrder::Usual, call.log()), out);
}

bool ClsPublicKey::GetJwkThumbprint(Text hashName, std::string& out) {
    MethodFrame call(*this, "GetJwkThumbprint");
    // The hash name is turned into an id first, and the container computes the thumbprint with
    // that hash.
    return call.finish(deliver(key.getJwkThumbprint(_vnHash::hashId(hashName), call.log()), out));
}

bool ClsPublicKey::saveDer(Text method, KeyForm form, Text path) {
    MethodFrame call(*this, method);
    const auto der = key.toPubKeyDer(form, call.log());
    // The file is written only after the conversion worked, so a key that cannot be exported
    // leaves an existing file alone.
    return call.finish(der && writeFileUtf8(path, *der, call.log()));
}

bool ClsPublicKey::savePem(Text method, KeyForm form, Text path) {
    MethodFrame call(*this, method);
    std::string pem;
    // The PEM is built in memory first, for the same reason as in saveDer.
    return call.finish(key.toPublicKeyPem(form, pem, call.log()) && writeFileUtf8(path, asBytes(pem), call.log()));
}

bool ClsPublicKey::SaveXmlFile(Text path) {
    MethodFrame call(*this, "SaveXmlFile");
    const auto xml = key.toPubKeyXml(call.log());
    return call.finish(xml && writeFileUtf8(path, asBytes(*xml), call.log()));
}

}  // namespace vantrel
