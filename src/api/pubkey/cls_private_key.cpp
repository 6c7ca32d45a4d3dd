/*
 * Loads a private key from bytes, files or hex and writes it out as DER, PEM, XML, JWK or raw hex,
 * working on the single member key throughout. For DER and PEM, an Export value carries the wanted
 * form and an optional password, and toDer and toPem turn it into output. The get and save helpers
 * wrap those two in a method frame and pass the output on to a buffer, a string or a file.
 */
#include "api/pubkey/cls_private_key.h"

#include "api/text/cls_bin_data.h"
#include "api/text/cls_string_builder.h"
#include "core/file_io.h"
#include "core/hex.h"
#include "core/string_edit.h"
#include "crypto/hash/hash.h"
#include "crypto/keys/ed25519_formats.h"
#include "crypto/keys/key_encoding.h"
#include "crypto/keys/password_schemes.h"
#include "frame/method_frame.h"
#include "text/charset/named_encodings.h"

namespace vantrel {

bool ClsPrivateKey::load(Text method, ByteView bytes, Text password) {
    MethodFrame call(*this, method);
    return call.finish(key.loadPrivateKey(bytes, password, call.log()));
}

// Callers open their frame first, since the path is logged here under the tag they choose. The key
// is cleared before the read, so an unreadable file leaves the object without its earlier key. The
// buffer is a secret one because the file may hold a plain key.
std::optional<DataBuffer> ClsPrivateKey::clearAndReadFile(Text path, Text pathTag) {
    log().LogData(pathTag, path);
    key.clearPublicKey();
    DataBuffer bytes = secretBuffer();
    if (!loadFileUtf8(path, bytes, log())) return std::nullopt;
    return bytes;
}

bool ClsPrivateKey::loadFile(Text method, Text path, Text password, Text pathTag) {
    MethodFrame call(*this, method);
    const auto bytes = clearAndReadFile(path, pathTag);
    return call.finish(bytes && key.loadPrivateKey(*bytes, password, call.log()));
}

// Takes no password, and so goes to loadAnyFormat with KeyWanted::Private where loadFile calls
// loadPrivateKey.
bool ClsPrivateKey::loadPlainFile(Text method, Text path) {
    MethodFrame call(*this, method);
    const auto bytes = clearAndReadFile(path, "path");
    return call.finish(bytes && key.loadAnyFormat(KeyWanted::Private, *bytes, call.log()));
}

// Unlike loadFile, this reads the file before anything touches key, so if the read fails the
// earlier key stays loaded.
bool ClsPrivateKey::LoadEncryptedPemFile(Text path, Text password) {
    MethodFrame call(*this, "LoadEncryptedPemFile");
    DataBuffer bytes = secretBuffer();
    return call.finish(loadFileUtf8(path, bytes, call.log()) && key.loadPrivateKey(bytes, password, call.log()));
}

bool ClsPrivateKey::LoadAnyFormat(ClsBinData& binData, Text password) {
    // This marks the caller's own buffer, not a copy, since it holds key bytes; the mark is still
    // there after the call.
    binData.data.setSecure();
    return load("LoadAnyFormat", binData.data, password);
}

bool ClsPrivateKey::LoadEd25519(Text privateKeyHex, Text publicKeyHex) {
    MethodFrame call(*this, "LoadEd25519");
    constexpr size_t kKeyBytes = _vnEd25519::kKeyBytes;
    DataBuffer privateBytes = secretBuffer();
    hexDecodeBytes(trimmed(privateKeyHex), privateBytes);
    // A seed cut out of a PKCS#8 structure may still carry its DER header, 04 20, which makes 34
    // bytes of 32. With the header taken off, both spellings pass the size test. seed is a view,
    // so privateBytes has to outlive it.
    const ByteView seed = withoutOctetStringHeader(privateBytes);
    if (seed.size() != kKeyBytes) return call.finish(wrongEd25519Size(KeyHalf::Private, seed.size(), call.log()));

    DataBuffer given = fromHex(trimmed(publicKeyHex));
    // A public key of 33 bytes is taken to have one prefix byte, which is dropped whatever its
    // value.
    if (given.size() == kKeyBytes + 1) given.removeHead(1);
    // The public key is optional, so an empty one passes, while 31 bytes, for example, are
    // refused.
    if (!given.empty() && given.size() != kKeyBytes)
        return call.finish(wrongEd25519Size(KeyHalf::Public, given.size(), call.log()));

    if (!key.loadEd25519(seed)) return call.finish(false);
    // The seed decides: a public key that does not match it is logged with the computed one, but
    // the call still succeeds and the object keeps the computed key.
    if (!given.empty() && given != key.ed25519()->publicKey) {
        call.log().LogError("Warning: The computed public key does not equal the passed-in public key.");
        call.log().LogDataHex("passedInPubKey", given);
        call.log().LogDataHex("computedPubKey", key.ed25519()->publicKey);
    }
    return call.finish(true);
}

// What selects encryption is whether a password is present, not how long it is. With one, the
// result is PKCS#8 and what.form is not consulted; the cipher comes from Pkcs8EncryptAlg at the
// time of the call.
std::optional<DataBuffer> ClsPrivateKey::toDer(const Export& what) {
    if (!what.password) return key.toPrivKeyDer(what.form, log());
    return key.toPkcs8Encrypted(*what.password, normalizeEncryptAlg(Pkcs8EncryptAlg), log());
}

// Clears out first, so text from an earlier call cannot be taken for the result of a failed one.
// Unlike toDer, it passes what.form on even when there is a password.
bool ClsPrivateKey::toPem(const Export& what, std::string& out) {
    out.clear();
    if (!what.password) return key.toPrivateKeyPem(what.form, out, log());
    return key.toPrivateKeyEncryptedPem(what.form, *what.password, normalizeEncryptAlg(Pkcs8EncryptAlg), out, log());
}

bool ClsPrivateKey::get(Text method, const Export& what, DataBuffer& out) {
    MethodFrame call(*this, method);
    return call.finish(deliver(toDer(what), out));
}

bool ClsPrivateKey::getEncoded(Text method, const Export& what, Text encoding, std::string& out) {
    MethodFrame call(*this, method);
    out.clear();
    const auto der = toDer(what);
    // The test of der guards the dereference; toDer has the log to itself for explaining a
    // failure.
    return call.finish(der && encodeBytesByName(encoding, *der, out));
}

bool ClsPrivateKey::getPem(Text method, const Export& what, std::string& out) {
    MethodFrame call(*this, method);
    return call.finish(toPem(what, out));
}

bool ClsPrivateKey::GetPkcs8Encrypted(Text password, DataBuffer& out) {
    // The braces build the Export. Giving a password makes toDer encrypt, and leaving it out, as
    // GetPkcs8ENC does, exports the plain key.
    return get("GetPkcs8Encrypted", {KeyForm::Pkcs8, password}, out);
}

bool ClsPrivateKey::GetPkcs1ENC(Text encoding, std::string& out) {
    // For an RSA key the traditional form is PKCS#1.
    return getEncoded("GetPkcs1ENC", {KeyForm::Traditional}, encoding, out);
}

bool ClsPrivateKey::GetPkcs8ENC(Text encoding, std::string& out) {
    return getEncoded("GetPkcs8ENC", {KeyForm::Pkcs8}, encoding, out);
}

bool ClsPrivateKey::GetPkcs8EncryptedENC(Text encoding, Text password, std::string& out) {
    return getEncoded("GetPkcs8EncryptedENC", {KeyForm::Pkcs8, password}, encoding, out);
}

bool ClsPrivateKey::GetPkcs8EncryptedPem(Text password, std::string& out) {
    return getPem("GetPkcs8EncryptedPem", {KeyForm::Pkcs8, password}, out);
}

bool ClsPrivateKey::GetXml(std::string& out) {
    MethodFrame call(*this, "GetXml");
    return call.finish(deliver(key.toPrivKeyXml(call.log()), out));
}

bool ClsPrivateKey::GetJwk(std::string& out) {
    MethodFrame call(*this, "GetJwk");
    return call.finish(deliver(key.toPrivKeyJwk(call.log()), out));
}

bool ClsPrivateKey::GetJwkThumbprint(Text hashName, std::string& out) {
    MethodFrame call(*this, "GetJwkThumbprint");
    // A JWK thumbprint covers public members only, so the matching public key has the same one
    // under the same hash.
    return call.finish(deliver(key.getJwkThumbprint(_vnHash::hashId(hashName), call.log()), out));
}

// The private half goes to out and the public half to publicKey. publicKey is written on failure
// too, so text from an earlier call does not stay in it.
bool ClsPrivateKey::GetRawHex(ClsStringBuilder& publicKey, std::string& out) {
    MethodFrame call(*this, "GetRawHex");
    out.clear();
    std::string publicHex;
    const bool done = key.getRawHex(out, publicHex, call.log());
    publicKey.text.setFromUtf8(publicHex);
    return done;
}

Ref<ClsPublicKey> ClsPrivateKey::GetPublicKey() {
    MethodFrame call(*this, "GetPublicKey");
    // The test comes first so that the caller gets null and a message, not an object without a
    // key.
    if (key.isEmpty()) return call.log().fail("No private key is loaded.");
    return call.finish(makeRef<ClsPublicKey>(key.publicHalf()));
}

// Encrypted and plain output both go through writeSecretFile, so the password does not change how
// the file is written. The size is logged for the encrypted form only.
bool ClsPrivateKey::saveDer(Text method, const Export& what, Text path) {
    MethodFrame call(*this, method);
    const auto der = toDer(what);
    if (der && what.password) call.log().LogDataLong("outFileSize", der->size());
    return call.finish(der && writeSecretFile(path, *der, call.log()));
}

bool ClsPrivateKey::savePem(Text method, const Export& what, Text path) {
    MethodFrame call(*this, method);
    std::string pem;
    // pem may hold a plain private key, so it is moved into takeSecret and not copied; it must not
    // be used after this line. toPem runs first because && keeps its operands in order.
    return call.finish(toPem(what, pem) && writeSecretFile(path, takeSecret(std::move(pem)), call.log()));
}

bool ClsPrivateKey::SavePkcs8EncryptedFile(Text password, Text path) {
    return saveDer("SavePkcs8EncryptedFile", {KeyForm::Pkcs8, password}, path);
}

bool ClsPrivateKey::SavePkcs8EncryptedPemFile(Text password, Text path) {
    return savePem("SavePkcs8EncryptedPemFile", {KeyForm::Pkcs8, password}, path);
}

bool ClsPrivateKey::SaveXmlFile(Text path) {
    MethodFrame call(*this, "SaveXmlFile");
    // Not const, because the text, which contains the private numbers, is moved out below instead
    // of being copied.
    auto xml = key.toPrivKeyXml(call.log());
    return call.finish(xml && writeSecretFile(path, takeSecret(std::move(*xml)), call.log()));
}

}  // namespace vantrel
