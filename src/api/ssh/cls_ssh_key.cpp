#include "api/ssh/cls_ssh_key.h"

#include "core/ascii.h"
#include "core/cp1252.h"
#include "core/file_io.h"
#include "core/secret_buffer.h"
#include "core/string_edit.h"
#include "crypto/keys/putty_key.h"
#include "crypto/pubkey/dsa/dsa.h"
#include "crypto/pubkey/ecc/ecc_key.h"
#include "crypto/pubkey/random/prng.h"
#include "crypto/pubkey/rsa/rsa.h"
#include "frame/method_frame.h"
#include "fs/private_file.h"
#include "platform/entropy.h"

namespace vantrel {
namespace {

constexpr int kLargeDsaBits = 2048;
constexpr int kLargeDsaQBytes = 32;
constexpr int kSmallDsaQBytes = 20;
constexpr int kDsaGroupSize = 20;

}  // namespace

ClsSshKey::~ClsSshKey() {
    if (checkObjectValidity()) clearKey();
}

void ClsSshKey::clearKey() {
    secureClear(comment_);
    key_.clearPublicKey();
}

bool ClsSshKey::copyToKey(_vnPublicKey& destination, LogBase& log) const {
    const CritSecExitor lock(objectLock());
    destination = key_;
    if (key_.isEmpty()) return log.fail("The SSH key object holds no key.");
    return true;
}

std::string_view ClsSshKey::get_KeyType() const {
    if (key_.isRsa()) return "rsa";
    if (key_.isEcc()) return "ecdsa";
    if (key_.isEd25519()) return "ed25519";
    if (key_.isDsa()) return "dsa";
    return "none";
}

// Generating.

bool ClsSshKey::GenerateRsaKey(int numBits, int exponent) {
    MethodFrame call(*this, "GenerateRsaKey");
    log().LogDataLong("numBits", numBits);
    log().LogDataLong("e", exponent);
    key_.clearPublicKey();
    // Every key gets the usual exponent, whatever was asked.
    return call.finish(key_.adopt(Rsa2::make_key((numBits + 7) / 8, Rsa2::kDefaultExponent, log())));
}

bool ClsSshKey::GenerateDsaKey(int numBits) {
    MethodFrame call(*this, "GenerateDsaKey");
    key_.clearPublicKey();
    const bool smallGroup = numBits < kLargeDsaBits || log().hasUncommonOption("legacyDsa");
    const int qBytes = smallGroup ? kSmallDsaQBytes : kLargeDsaQBytes;
    return call.finish(key_.adopt(Dsa::genDsaKey(numBits, qBytes, kDsaGroupSize, log())));
}

bool ClsSshKey::GenerateEcdsaKey(Text curveName) {
    MethodFrame call(*this, "GenerateEcdsaKey");
    log().LogData("curveName", curveName);
    key_.clearPublicKey();
    if (!key_.adopt(_vnEccKey::generateNewKey_ecc(trimmed(curveName), systemPrng(), log())))
        return log().fail("Failed to generate new ECDSA key.");
    return call.finish(true);
}

bool ClsSshKey::GenerateEd25519Key() {
    MethodFrame call(*this, "GenerateEd25519Key");
    DataBuffer seed = secretBuffer();
    fillRandom(seed.extend(_vnEd25519::kKeyBytes));
    _vnPublicKey fresh;
    if (!fresh.loadEd25519(seed.view())) return log().fail("Failed to generate 32 random bytes!");
    key_ = std::move(fresh);
    return call.finish(true);
}

bool ClsSshKey::GenFingerprint(std::string& out) {
    MethodFrame call(*this, "GenFingerprint");
    out.clear();
    if (key_.isEmpty()) return call.fail("No key.");
    out = key_.getSshFingerprint();
    return call.finish(!out.empty());
}

// Files of text.

bool ClsSshKey::LoadText(Text path, std::string& out) {
    MethodFrame call(*this, "LoadText");
    DataBuffer bytes;
    if (!loadFileUtf8(path, bytes, log())) return call.finish(false);
    out = ansiToUtf8(bytes.text());
    return call.finish(true);
}

bool ClsSshKey::SaveText(Text text, Text path) {
    MethodFrame call(*this, "SaveText");
    // OpenSSH refuses a private key that others can read.
    std::string ansi = utf8ToAnsi(text);
    const bool saved = FileSys::writePrivateFile(path, {asBytes(ansi)}, log());
    secureClear(ansi);
    return call.finish(saved);
}

// PuTTY files.

bool ClsSshKey::fromPuttyText(Text text, LogBase& log) {
    const XBurnAfterUsing password = password_.getSecString();
    return fromPuttyPrivateKey(text, password, key_, comment_, log);
}

bool ClsSshKey::ToPuttyPrivateKey(bool encrypt, std::string& out) {
    MethodFrame call(*this, "ToPuttyPrivateKey");
    const XBurnAfterUsing password = password_.getSecString();
    out.clear();
    if (!key_.isPrivateKey()) return log().fail("Must be a private key.");
    if (encrypt && password.isEmpty()) return log().fail("A password is required for encryption.");
    auto text = toPuttyPrivateKey(key_, comment_, encrypt ? std::optional<Text>(password) : std::nullopt, log());
    if (!text) return false;
    out = std::move(*text);
    return call.finish(true);
}

bool ClsSshKey::FromPuttyPrivateKey(Text text) {
    MethodFrame call(*this, "FromPuttyPrivateKey");
    clearKey();
    if (text.find(kPuttyFileMarker) == Text::npos && text.find("BEGIN") != Text::npos)
        return fromOpenSshPrivateKey(text, log());
    return call.finish(fromPuttyText(text, log()));
}

}  // namespace vantrel
