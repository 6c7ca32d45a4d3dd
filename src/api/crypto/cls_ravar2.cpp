// The settings of Ravar2, and the conversions that all its methods share.
#include "api/crypto/cls_ravar2.h"

#include "api/http/client_fetcher.h"
#include "core/ascii.h"
#include "core/cp1252.h"
#include "core/string_edit.h"
#include "crypto/algorithm_name.h"
#include "crypto/hash/hash.h"
#include "frame/method_frame.h"
#include "text/charset/text_conversion.h"

namespace vantrel {
namespace {

// The order of the rows matters: get_CipherMode returns the text of the first row with the current
// mode, so "cbc" has to stand before the prefix "cb". Ecb has no row, because it is the fallback
// in both directions.
constexpr NameRule<CipherMode> kCipherModes[] = {
    {NameMatch::Equals, "cbc", CipherMode::Cbc}, {NameMatch::BeginsWith, "cb", CipherMode::Cbc},
    {NameMatch::Equals, "cfb", CipherMode::Cfb}, {NameMatch::Equals, "ofb", CipherMode::Ofb},
    {NameMatch::Equals, "gcm", CipherMode::Gcm}, {NameMatch::Equals, "aead", CipherMode::Aead},
    {NameMatch::Equals, "ctr", CipherMode::Ctr},
};

std::string hashSettingName(HashId id) {
    return isBlake2b(id) ? lowerAscii(_vnHash::hashName(id)) : std::string(_vnHash::hashIdToName(id));
}

}  // namespace

ClsRavar2::ClsRavar2() {
    charset_.setByCodePage(kCodePageAnsi);
    macKey_.setSecure();
    tsaHttp = makeHttpFetcher();
}

void ClsRavar2::put_BCryptWorkFactor(int cost) {
    // The cost of bcrypt is an exponent of two: 4 means 16 rounds and 31 means 2^31. A cost of 2
    // is stored as 4 and one of 40 as 31.
    bcryptWorkFactor_ = std::clamp(cost, 4, 31);
}

int ClsRavar2::get_BlockSize() const {
    using enum CipherId;
    // Has to come first, since these schemes give 0 whatever cipherId_ holds. Below, a cipher that
    // is not named falls to 8, so a new one with 16-byte blocks must be added to the next test.
    if (needsWholeMessage()) return 0;
    if (cipherId_ == Aes || cipherId_ == Twofish) return 16;
    return cipherId_ == None || cipherId_ == Arc4 || cipherId_ == ChaCha20 ? 1 : 8;
}

void ClsRavar2::put_Charset(Text name) {
    charset_.setByName(lowerAscii(trimmed(name)));
    // Code page 0 is taken as a name that was not recognized, and ANSI then replaces it.
    if (charset_.getCodePage() == 0) charset_.setByCodePage(kCodePageAnsi);
}

std::string_view ClsRavar2::get_CipherMode() const {
    for (const auto& rule : kCipherModes) {
        if (rule.id == symSettings.cipherMode) return rule.text;
    }
    return "ecb";
}

void ClsRavar2::put_CipherMode(Text name) {
    symSettings.cipherMode =
        matchName<CipherMode>(normalizeAlgorithmName(name, "- "), kCipherModes).value_or(CipherMode::Ecb);
}

std::string_view ClsRavar2::get_CryptAlgorithm() {
    const MethodFrame call(*this, "CryptAlgorithm");
    // A view of the field, so it holds only until put_CryptAlgorithm stores another name.
    return cipherName_;
}

void ClsRavar2::put_CryptAlgorithm(Text name) {
    bool found = false;
    const CipherId id = _vnCrypt::cipherNameToId(name, &found);
    // An unknown name changes nothing, so cipherId_ and cipherName_ keep describing the same
    // cipher.
    if (!found) return;
    cipherId_ = id;
    cipherName_ = normalizeAlgorithmName(name);
}

std::string ClsRavar2::get_HashAlgorithm() const {
    return hashSettingName(hashId_);
}

void ClsRavar2::put_HashAlgorithm(Text name) {
    hashId_ = _vnHash::hashNameToId(name);
}

void ClsRavar2::put_HavalRounds(int rounds) {
    havalRounds_ = std::clamp(rounds, 3, 5);
}

void ClsRavar2::put_IterationCount(int count) {
    iterationCount_ = std::max(count, 1);
}

DataBuffer ClsRavar2::get_IV() const {
    return symSettings.hasIv() ? DataBuffer(symSettings.getIvPadded()) : DataBuffer();
}

std::string_view ClsRavar2::get_MacAlgorithm() const {
    return _vnHash::macIdToName(macId_);
}

void ClsRavar2::put_MacAlgorithm(Text name) {
    macId_ = _vnHash::macNameToId(name);
}

std::string ClsRavar2::get_OaepHash() const {
    return hashSettingName(oaepHash_);
}

void ClsRavar2::put_OaepHash(Text name) {
    oaepHash_ = _vnHash::hashNameToId(name);
}

std::string ClsRavar2::get_OaepMgfHash() const {
    return hashSettingName(oaepMgfHash_);
}

void ClsRavar2::put_OaepMgfHash(Text name) {
    oaepMgfHash_ = _vnHash::hashNameToId(name);
}

std::string_view ClsRavar2::get_Pkcs7CryptAlg() const {
    return pkcs7CipherId_ == CipherId::BlowfishByName ? "blowfish" : _vnCrypt::cipherIdToName(pkcs7CipherId_);
}

void ClsRavar2::put_SecretKey(ByteView key) {
    // The old key is wiped before the new one is appended, so the argument must not be a view of
    // this buffer.
    symSettings.key.secureClear();
    symSettings.key.append(key);
}

void ClsRavar2::put_SigningAlg(Text name) {
    // Any name that contains "pss", in upper or lower case, chooses PSS; anything else, an empty
    // name included, chooses PKCS1-V1_5.
    usePss_ = indexOfNoCase(name, "pss") != Text::npos;
}

bool ClsRavar2::textToBytes(Text text, DataBuffer& out) {
    return convertInputToCharset(charset_, text, out, false, true, log());
}

// Bytes that mean nothing in the charset are read as ANSI.
void ClsRavar2::charsetBytesToString(ByteView bytes, std::string& out) {
    // The string may already hold text, so its size shows whether this call added anything. The
    // ANSI reading is used only if nothing was added, or the same bytes could appear twice.
    const size_t sizeBefore = out.size();
    const bool converted = bytesToText(charset_.getCodePage(), bytes, out, log());
    if (!converted && out.size() == sizeBefore) out += ansiToUtf8(asText(bytes));
}

DataBuffer ClsRavar2::decoded(Text encoded) {
    DataBuffer bytes;
    decodeToBinary(encoded, bytes, false, log());
    return bytes;
}

bool ClsRavar2::finishVerbosely(MethodFrame& call, bool success) {
    return call.log().verbose() ? call.finish(success) : success;
}

}  // namespace vantrel
