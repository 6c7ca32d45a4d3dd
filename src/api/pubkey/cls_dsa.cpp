/*
 * Generates, loads, exports and tests a DSA key, and signs and verifies with it, for an object
 * that keeps its key, hash and signature between calls. Methods that make a key build an optional
 * dsa_key and pass it to key_.adopt, while the loaders let key_ read the input itself. SignHash
 * reads Hash and leaves its result in Signature, which Verify reads back, so a DSA key and a Hash
 * must be in place before either is called.
 */
#include "api/pubkey/cls_dsa.h"

#include "api/pubkey/cls_public_key.h"
#include "core/cp1252.h"
#include "core/file_io.h"
#include "crypto/keys/dsa_formats.h"
#include "crypto/keys/key_encoding.h"
#include "crypto/keys/pem_armour.h"
#include "crypto/pubkey/bignum/mp_radix.h"
#include "frame/method_frame.h"
#include "text/charset/cls_encode.h"

namespace vantrel {
namespace {

using Text = std::string_view;

constexpr Text kNoHash = "No hash has been set.";

// Rounds up, so 160 bits give 20 bytes and 161 give 21. The sum is done in 64 bits, so a count
// near the top of int does not overflow.
int64_t bytesForBits(int bits) {
    return (int64_t{bits} + 7) / 8;
}

// Works in a secret buffer because the private x passes through here as well as the public
// numbers. Messages from the decoder go to a LogNull and do not reach the caller's log.
mp_int decodeNumber(Text text, Text encoding = "hex") {
    DataBuffer bytes = secretBuffer();
    LogNull log;
    _clsEncode(encoding).decodeToBinary(text, bytes, false, log);
    return mp_int::fromBytes(bytes);
}

Dsa::Parameters parametersOf(Text pHex, Text qHex, Text gHex) {
    return {decodeNumber(pHex), decodeNumber(qHex), decodeNumber(gHex)};
}

}  // namespace

// The pointer to member picks the field, so one body serves all the Hex getters. The field is read
// only behind the isDsa test; without a DSA key the text is empty.
std::string ClsDsa::hexOf(mp_int dsa_key::*number) const {
    return key_.isDsa() ? mp_toHexMin(key_.dsa()->*number) : std::string();
}

// Logs the reason when there is no DSA key, so callers just return false on null and add no
// message of their own.
const dsa_key* ClsDsa::loadedKey() {
    if (!key_.isDsa()) log().LogError("No DSA key has been loaded yet.");
    return key_.dsa();
}

// The test runs on the key after adopt has put it in key_, so a false result does not by itself
// mean that key_ is empty. The dereference of key_.dsa() relies on adopt having succeeded.
bool ClsDsa::adoptAndTest(std::optional<dsa_key> key) {
    if (!key_.adopt(std::move(key))) return false;
    log().LogInfo("Verifying DSA key...");
    if (!Dsa::verifyDsaKey(*key_.dsa(), log())) return false;
    log().LogInfo("Key verified.");
    return true;
}

// The new private value is GroupSize / 8 bytes long, 20 for the default of 160 bits. Parameters
// that do not parse are passed on as nullopt, so adopt decides the result in both cases. Unlike
// GenKeyFromPQG, this path does not go through adoptAndTest.
bool ClsDsa::generateFromDer(ByteView der) {
    const auto parameters = Dsa::DsaDerToKeyParams(der, log());
    return key_.adopt(parameters ? Dsa::genDsaKeyFromPQG(GroupSize / 8, *parameters, log()) : std::nullopt);
}

// The PEM armour only wraps the same DER, so the decoded body takes the DER path. The null test on
// block has to come before its body is read.
bool ClsDsa::generateFromPem(Text pem) {
    const auto block = PemCoder::loadPemSb(pem, log());
    return block && generateFromDer(block->getDecodedBody());
}

bool ClsDsa::GenKey(int numBits) {
    constexpr int kLargeKeyBits = 2048, kLargeQBytes = 32, kSmallQBytes = 20;
    MethodFrame call(*this, "GenKey");
    log().LogDataLong("numbits", numBits);
    log().LogDataLong("numBytes", bytesForBits(numBits));
    log().LogDataLong("groupSize", GroupSize);
    // A 1024-bit key gets a q of 20 bytes, and a key of 2048 bits or more one of 32. With the
    // legacyDsa option q takes the length of the private value instead, so a GroupSize of 256
    // gives 32 bytes at any key size.
    const int usualQBytes = numBits >= kLargeKeyBits ? kLargeQBytes : kSmallQBytes;
    const int qBytes = log().hasUncommonOption("legacyDsa") ? GroupSize / 8 : usualQBytes;
    return call.finish(adoptAndTest(Dsa::genDsaKey(numBits, qBytes, GroupSize / 8, log())));
}

bool ClsDsa::GenKey2(int keySizeNumBits, int modulusLenBits) {
    MethodFrame call(*this, "GenKey");
    log().LogDataLong("keySizeNumBits", keySizeNumBits);
    log().LogDataLong("modulusLenBits", modulusLenBits);
    log().LogDataLong("groupSize", GroupSize);
    // Here the caller sets the length of q: modulusLenBits counts the bits of q, not of p, so 256
    // gives 32 bytes. The size of p is keySizeNumBits.
    const auto qBytes = static_cast<int>(bytesForBits(modulusLenBits));
    return call.finish(adoptAndTest(Dsa::genDsaKey(keySizeNumBits, qBytes, GroupSize / 8, log())));
}

bool ClsDsa::GenKeyFromPQG(Text pHex, Text qHex, Text gHex) {
    MethodFrame call(*this, "GenKeyFromPQG");
    return call.finish(adoptAndTest(Dsa::genDsaKeyFromPQG(GroupSize / 8, parametersOf(pHex, qHex, gHex), log())));
}

bool ClsDsa::GenKeyFromParamsDer(ByteView der) {
    MethodFrame call(*this, "GenKeyFromParamsDer");
    return call.finish(generateFromDer(der));
}

bool ClsDsa::GenKeyFromParamsDerFile(Text path) {
    MethodFrame call(*this, "GenKeyFromParamsDerFile");
    // Clearing comes before the file is read, so after a failed read the previous key is no longer
    // there to be used by mistake.
    key_.clearPublicKey();
    DataBuffer der;
    return call.finish(loadFileUtf8(path, der, log()) && generateFromDer(der));
}

bool ClsDsa::GenKeyFromParamsPem(Text pem) {
    MethodFrame call(*this, "GenKeyFromParamsPem");
    key_.clearPublicKey();
    return call.finish(generateFromPem(pem));
}

bool ClsDsa::GenKeyFromParamsPemFile(Text path) {
    MethodFrame call(*this, "GenKeyFromParamsPemFile");
    key_.clearPublicKey();
    std::string pem;
    return call.finish(loadFromFile(pem, path, log()) && generateFromPem(pem));
}

bool ClsDsa::SetKeyExplicit(int groupSizeBytes, Text pHex, Text qHex, Text gHex, Text xHex) {
    MethodFrame call(*this, "SetKeyExplicit");
    return call.finish(
        key_.adopt(Dsa::setKeyExplicit(groupSizeBytes, parametersOf(pHex, qHex, gHex), decodeNumber(xHex), log())));
}

bool ClsDsa::SetPubKeyExplicit(int groupSizeBytes, Text pHex, Text qHex, Text gHex, Text yHex) {
    MethodFrame call(*this, "SetPubKeyExplicit");
    return call.finish(
        key_.adopt(Dsa::setPubKeyExplicit(groupSizeBytes, parametersOf(pHex, qHex, gHex), decodeNumber(yHex), log())));
}

bool ClsDsa::VerifyKey() {
    MethodFrame call(*this, "VerifyKey");
    const dsa_key* key = loadedKey();
    // loadedKey has already logged the reason when key is null, and the test keeps the null from
    // being dereferenced.
    return key && call.finish(Dsa::verifyDsaKey(*key, log()));
}

// Serves FromDer and FromPublicDer, which accept the same input and differ only in the method name
// given to the frame.
bool ClsDsa::fromDer(Text method, ByteView der) {
    MethodFrame call(*this, method);
    return call.finish(key_.loadAnyDer(der, log()));
}

// FromPem and FromPublicPem share this body and ask for KeyWanted::Public alike, so they too
// differ in the logged name alone. The previous key is cleared even if the PEM then fails to load.
bool ClsDsa::fromPem(Text method, Text pem) {
    MethodFrame call(*this, method);
    key_.clearPublicKey();
    return call.finish(key_.loadPem(KeyWanted::Public, pem, log()));
}

// The file may hold a private key, so its bytes are read into a secret buffer. No frame is opened
// here, because the callers have already opened one under their own names.
bool ClsDsa::loadDerFile(Text path) {
    DataBuffer der = secretBuffer();
    return loadFileUtf8(path, der, log()) && key_.loadAnyDer(der, log());
}

bool ClsDsa::FromDerFile(Text path) {
    MethodFrame call(*this, "FromDerFile");
    return call.finish(loadDerFile(path));
}

bool ClsDsa::FromPublicDerFile(Text path) {
    MethodFrame call(*this, "FromPublicDerFile");
    log().LogData("path", path);
    return call.finish(loadDerFile(path));
}

bool ClsDsa::FromEncryptedPem(Text password, Text pem) {
    MethodFrame call(*this, "FromEncryptedPem");
    key_.clearPublicKey();
    return call.finish(key_.loadPem2(KeyWanted::Public, password, pem, log()));
}

bool ClsDsa::FromXml(Text xml) {
    MethodFrame call(*this, "FromXml");
    return call.finish(key_.loadAnyXml(xml, log()));
}

bool ClsDsa::ToDer(DataBuffer& out) {
    MethodFrame call(*this, "ToDer");
    return call.finish(deliver(key_.toDer(KeyForm::Traditional, log()), out));
}

bool ClsDsa::ToDerFile(Text path) {
    MethodFrame call(*this, "ToDerFile");
    const auto der = key_.toDer(KeyForm::Traditional, log());
    // The conditional picks one of two functions with the same signature, and the one picked is
    // called with the argument list that follows. A private key goes through writeSecretFile, a
    // public one through the ordinary writer.
    return call.finish(der && (key_.isPrivateKey() ? writeSecretFile : writeFileUtf8)(path, *der, log()));
}

bool ClsDsa::ToPem(std::string& out) {
    MethodFrame call(*this, "ToPem");
    return call.finish(key_.toPem(KeyForm::Traditional, out, log()));
}

bool ClsDsa::ToEncryptedPem(Text password, std::string& out) {
    MethodFrame call(*this, "ToEncryptedPem");
    // The cipher is fixed at triple DES; this class gives the caller no setting for it.
    return call.finish(key_.toPrivateKeyEncryptedPem(KeyForm::Traditional, password, KeyCipher::TripleDes, out, log()));
}

// SubjectPublicKeyInfo has no field for a private value, so this can be called with a private key
// loaded. That is also why ToPublicDerFile can use the ordinary file writer.
bool ClsDsa::ToPublicDer(DataBuffer& out) {
    MethodFrame call(*this, "ToPublicDer");
    return call.finish(deliver(key_.toSubjectPublicKeyInfo(log()), out));
}

bool ClsDsa::ToPublicDerFile(Text path) {
    MethodFrame call(*this, "ToPublicDerFile");
    const auto der = key_.toSubjectPublicKeyInfo(log());
    return call.finish(der && writeFileUtf8(path, *der, log()));
}

bool ClsDsa::ToPublicPem(std::string& out) {
    MethodFrame call(*this, "ToPublicPem");
    return call.finish(key_.toPublicKeyPem(KeyForm::Pkcs8, out, log()));
}

bool ClsDsa::ToXml(bool publicOnly, std::string& out) {
    MethodFrame call(*this, "ToXml");
    const dsa_key* key = loadedKey();
    if (!key) return false;
    // Only the private form needs x, so a public key is accepted when publicOnly is set.
    if (!publicOnly && !key->isPrivate) return call.fail(kNotPrivateKey);
    return call.finish(deliver(Dsa::toDsaKeyValueXml(*key, publicOnly ? KeyHalf::Public : KeyHalf::Private), out));
}

// target is this object's own Hash or Signature, so the decoder writes straight into the state
// that SignHash and Verify read.
bool ClsDsa::setEncoded(Text method, Text encoding, Text text, DataBuffer& target) {
    MethodFrame call(*this, method);
    _clsEncode(encoding).decodeToBinary(text, target, false, log());
    return call.finish(true);
}

bool ClsDsa::getEncoded(Text method, ByteView bytes, Text encoding, std::string& out) {
    MethodFrame call(*this, method);
    return call.finish(_clsEncode(encoding).encodeBinary(bytes, out, false, log()));
}

bool ClsDsa::SetEncodedSignatureRS(Text encoding, Text r, Text s) {
    MethodFrame call(*this, "SetEncodedSignatureRS");
    // The two numbers are joined into the DER form in which Signature is kept, so Verify has to
    // deal with one form only.
    Signature = DssSignature{decodeNumber(r, encoding), decodeNumber(s, encoding)}.toDer();
    return call.finish(true);
}

bool ClsDsa::SignHash() {
    MethodFrame call(*this, "SignHash");
    const dsa_key* key = loadedKey();
    if (!key) return false;
    if (Hash.empty()) return call.fail(kNoHash);
    // The signature goes into the object and not to the caller, who reads it from Signature or
    // through GetEncodedSignature.
    return call.finish(deliver(Dsa::signHashAsn(Hash, *key, log()), Signature));
}

bool ClsDsa::Verify() {
    MethodFrame call(*this, "Verify");
    const dsa_key* key = loadedKey();
    if (!key) return false;
    if (Hash.empty()) return call.fail(kNoHash);
    if (Signature.empty()) return call.fail("No signature has been set.");
    // Only Valid gives true. Invalid means that the check ran and said no; the remaining outcome
    // means that no check could be made, and its separate message lets the log tell the two apart.
    const SignatureCheck check = Dsa::verifyDerSig(Signature, Hash, *key, log());
    if (check == SignatureCheck::Valid) return call.finish(true);
    return call.fail(check == SignatureCheck::Invalid ? "DSA signature is invalid."
                                                      : "Failed to verify DSA signature.");
}

bool ClsDsa::LoadText(Text path, std::string& out) {
    MethodFrame call(*this, "LoadText");
    std::string ansi;
    if (!loadFromFile(ansi, path, log())) return call.finish(false);
    // The file is read as ANSI and handed out as UTF-8, and SaveText converts the other way. A
    // character that the ANSI code page lacks therefore cannot survive a save and a load.
    out = ansiToUtf8(ansi);
    return call.finish(true);
}

bool ClsDsa::SaveText(Text text, Text path) {
    MethodFrame call(*this, "SaveText");
    // The temporary string from utf8ToAnsi lives until the end of the full expression, so the view
    // made by asBytes stays valid during the write. Splitting the view off into a variable of its
    // own would leave it dangling.
    return call.finish(writeFileUtf8(path, asBytes(utf8ToAnsi(text)), log()));
}

}  // namespace vantrel
