// The settings and the key of Rsa.
#include "api/pubkey/cls_rsa.h"

#include "api/pubkey/cls_private_key.h"
#include "crypto/algorithm_name.h"
#include "crypto/hash/hash.h"
#include "crypto/keys/cryptoapi_blobs.h"
#include "crypto/keys/key_encoding.h"
#include "crypto/keys/rsa_formats.h"
#include "frame/method_frame.h"
#include "text/charset/text_conversion.h"

namespace vantrel {
namespace {

// Both limits are allowed, and GenerateKey logs them when a size falls outside.
constexpr int kMinKeyBits = 512;
constexpr int kMaxKeyBits = 8192;
constexpr std::string_view kNotRsa = "Was not an RSA key.";

}  // namespace

void ClsRsa::put_Charset(Text name) {
    charset_.setByName(normalizeAlgorithmName(name, " "));
}

std::string_view ClsRsa::get_OaepHash() const {
    // The setting is kept as a hash id, so the name read back comes from that id and may be
    // spelled differently from the one that was set.
    return _vnHash::hashIdToName(oaep_.hash);
}

void ClsRsa::put_OaepHash(Text name) {
    // Leaves the hash of the mask generation alone; put_OaepMgfHash sets that one separately.
    oaep_.hash = _vnHash::hashNameToId(name);
}

std::string_view ClsRsa::get_OaepMgfHash() const {
    return _vnHash::hashIdToName(oaep_.mgfHash);
}

void ClsRsa::put_OaepMgfHash(Text name) {
    oaep_.mgfHash = _vnHash::hashNameToId(name);
}

// A failure ends the method, so it also states the outcome.
bool ClsRsa::textToBytes(Text text, DataBuffer& out) {
    if (!convertInputToCharset(charset_, text, out, false, true, log())) return log().fail("Failed.");
    log().LogData("Charset", get_Charset());
    log().LogDataLong("ConvertedToNumBytes", out.size());
    return true;
}

// The text ends at its first zero character.
void ClsRsa::charsetBytesToString(ByteView bytes, std::string& out) {
    bytesToText(charset_.getCodePage(), bytes, out, log());
    // Without a zero character find gives npos, the largest size, and min keeps the full length.
    // With "ab", a zero and "cd", the size is 5, find gives 2 and "ab" remains.
    out.resize(std::min(out.size(), out.find('\0')));
}

DataBuffer ClsRsa::decoded(Text encoded) {
    DataBuffer bytes;
    decodeToBinary(encoded, bytes, false, log());
    return bytes;
}

bool ClsRsa::takeKey(const _vnPublicKey& container) {
    // Has to come before rsa() is dereferenced. On failure key_ keeps the key it had.
    if (!container.isRsa()) return log().fail(kNotRsa);
    key_ = *container.rsa();
    return true;
}

bool ClsRsa::importKey(KeyWanted wanted, Text text) {
    LogContextExitor context(log(), "importPrivateKey", wanted == KeyWanted::Private);
    // Loading into a local container keeps the current key until the text has proved to hold an
    // RSA key.
    _vnPublicKey container;
    return container.loadAnyString(wanted, text, log()) && takeKey(container);
}

bool ClsRsa::checkExportable(KeyHalf half) {
    // The right side of the || runs only when the check fails, so the message is logged just then.
    // A public export needs only some key, and a private one passes it too.
    if (half == KeyHalf::Private) return key_.isPrivate || log().fail(kNotPrivateKey);
    return get_NumBits() > 0 || log().fail("No key has been loaded or generated.");
}

bool ClsRsa::GenerateKey(int numBits) {
    MethodFrame call(*this, "GenerateKey");
    log().LogDataLong("numBits", numBits);
    if (numBits < kMinKeyBits || numBits > kMaxKeyBits) {
        log().LogError("RSA key size out of range");
        log().LogDataLong("minKeySize", kMinKeyBits);
        log().LogDataLong("maxKeySize", kMaxKeyBits);
        return call.finish(false);
    }
    // The size is passed in bytes, rounded up: 2048 bits give 128 * 2 = 256 bytes, and 1025 bits
    // give 129.
    auto key = Rsa2::make_key((numBits + 7) / 8, Rsa2::kDefaultExponent, log());
    // A failed generation leaves the previous key in use.
    if (key) key_ = std::move(*key);
    return call.finish(key.has_value());
}

bool ClsRsa::ImportPublicKey(Text text) {
    MethodFrame call(*this, "ImportPublicKey");
    return call.finish(importKey(KeyWanted::Public, text));
}

bool ClsRsa::ImportPrivateKey(Text text) {
    MethodFrame call(*this, "ImportPrivateKey");
    return call.finish(importKey(KeyWanted::Private, text));
}

bool ClsRsa::ImportPublicKeyObj(ClsPublicKey& publicKey) {
    MethodFrame call(*this, "ImportPublicKeyObj");
    // Only the public half is taken, so the private part of a key held before this call is gone
    // afterwards.
    return call.finish(takeKey(publicKey.key.publicHalf()));
}

bool ClsRsa::ImportPrivateKeyObj(ClsPrivateKey& privateKey) {
    MethodFrame call(*this, "ImportPrivateKeyObj");
    // A ClsPrivateKey can also hold a public key, so its type alone does not prove that the
    // private part is there.
    if (!privateKey.key.isPrivateKey()) return call.fail(kNotPrivateKey);
    return call.finish(takeKey(privateKey.key));
}

bool ClsRsa::ExportPublicKey(std::string& out) {
    MethodFrame call(*this, "ExportPublicKey");
    if (!checkExportable(KeyHalf::Public)) return call.finish(false);
    // Reached only after the check, so a failed export leaves the caller's string unchanged.
    out = toRsaPublicKeyXml(key_);
    return call.finish(true);
}

bool ClsRsa::ExportPrivateKey(std::string& out) {
    MethodFrame call(*this, "ExportPrivateKey");
    if (!checkExportable(KeyHalf::Private)) return call.finish(false);
    out = toRsaPrivateKeyXml(key_);
    return call.finish(true);
}

Ref<ClsPublicKey> ClsRsa::ExportPublicKeyObj() {
    MethodFrame call(*this, "ExportPublicKeyObj");
    if (!call.finish(checkExportable(KeyHalf::Public))) return nullptr;
    // publicHalf() keeps the private part of a loaded private key out of the object handed to the
    // caller.
    return makeRef<ClsPublicKey>(_vnPublicKey(key_).publicHalf());
}

Ref<ClsPrivateKey> ClsRsa::ExportPrivateKeyObj() {
    MethodFrame call(*this, "ExportPrivateKeyObj");
    if (!call.finish(checkExportable(KeyHalf::Private))) return nullptr;
    // The new object gets its own container built from key_, with the private part included.
    return makeRef<ClsPrivateKey>(_vnPublicKey(key_));
}

bool ClsRsa::VerifyPrivateKey(Text text) {
    MethodFrame call(*this, "VerifyPrivateKey");
    // The key is checked in a container of its own; the key of this object is neither used nor
    // replaced.
    _vnPublicKey container;
    if (!container.loadAnyString(KeyWanted::Private, text, log())) return call.finish(false);
    if (!container.isRsa()) return log().fail(kNotRsa);
    return call.finish(Rsa2::verifyRsaKey(*container.rsa(), log()));
}

bool ClsRsa::SnkToXml(Text path, std::string& out) {
    const MethodFrame call(*this, "SnkToXml");
    // Works from the file alone, without key_. If the conversion fails, deliver empties the
    // output.
    return deliver(Rsa2::snkToXml(path, log()), out);
}

}  // namespace vantrel
