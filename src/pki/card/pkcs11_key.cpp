/*
 * Signs digests with a private key that stays on a PKCS#11 token, through a session shared with
 * other objects. A signature logs in if needed, chooses the mechanism, prepares the bytes, then
 * calls C_SignInit and C_Sign; one further attempt follows when the module's answer points to a
 * lost login or key handle. The session's last result carries that answer from the attempt to the
 * retry decision, so cleanup calls must not replace it. The key's handle belongs to one opening of
 * the session and is not used with another.
 */
#include "pki/card/pkcs11_key.h"

#include "core/log_base.h"
#include "crypto/hash/hash.h"
#include "crypto/pubkey/rsa/rsa_signature.h"
#include "pki/card/pkcs11_names.h"
#include "pki/card/pkcs11_objects.h"
#include "pki/card/pkcs11_session.h"

namespace vantrel {
namespace {

// Room for whatever a module wants to finish an abandoned signature with.
constexpr size_t kLargestSignature = 16384;

// Keeps the hash's mechanism and its mask function together, so the two cannot be chosen for
// different hashes.
struct PssRow {
    HashId hash;
    ck::MechanismType mechanism;
    ck::Ulong mgf;
};

// Any other hash signs with SHA-256.
constexpr PssRow kPssHashes[] = {
    {HashId::Sha1, ck::kSha1, ck::kMgf1Sha1},
    {HashId::Sha384, ck::kSha384, ck::kMgf1Sha384},
    {HashId::Sha512, ck::kSha512, ck::kMgf1Sha512},
    {HashId::Sha3_256, ck::kSha3_256, ck::kMgf1Sha3_256},
    {HashId::Sha3_384, ck::kSha3_384, ck::kMgf1Sha3_384},
    {HashId::Sha3_512, ck::kSha3_512, ck::kMgf1Sha3_512},
    {HashId::Sha256, ck::kSha256, ck::kMgf1Sha256},
};

const PssRow& pssRow(HashId hash) {
    for (const PssRow& row : kPssHashes) {
        if (row.hash == hash) return row;
    }
    // The fallback is taken by position, so the SHA-256 row must stay last.
    return kPssHashes[std::size(kPssHashes) - 1];
}

// Neither has an object identifier for a DigestInfo: with None the hash is unknown, and the other
// is MD5 and SHA-1 joined, as older TLS versions sign them.
bool lacksDigestInfo(HashId hash) {
    return hash == HashId::None || hash == HashId::SslShaMd5;
}

/// The mechanism with the parameters it points to; not to be copied.
struct ChosenMechanism {
    // Has to be asked for, since declaring the copy constructor removes the implicit default one.
    ChosenMechanism() = default;
    // A copy's mechanism would still point to the parameters of the object it was copied from.
    ChosenMechanism(const ChosenMechanism&) = delete;

    ck::Mechanism mechanism{};
    ck::RsaPssParams pss{};
};

// Fills the caller's object instead of returning one, as the mechanism points into it. usePss has
// an effect for RSA keys only.
bool chooseMechanism(Pkcs11Key::Kind kind, const SignatureOptions& how, ChosenMechanism& chosen, LogBase& log) {
    const bool usePss = kind == Pkcs11Key::Kind::Rsa && how.usePss;
    if (kind == Pkcs11Key::Kind::Rsa) {
        log.LogDataBool("rsaPss", usePss);
        if (usePss) log.LogDataLong("pssHashAlg", static_cast<int>(how.hash));
    }
    if (usePss) {
        const PssRow& row = pssRow(how.hash);
        // A negative length means as long as the hash, while 0 is kept and means no salt. The
        // row's hash is used, not the requested one: for None with -1 the row is SHA-256 and the
        // salt 32 bytes.
        const size_t saltLength =
            how.saltLength >= 0 ? static_cast<size_t>(how.saltLength) : _vnHash::hashLen(row.hash);
        chosen.pss = {row.mechanism, row.mgf, saltLength};
        chosen.mechanism = {ck::kRsaPkcsPss, &chosen.pss, sizeof chosen.pss};
        return true;
    }
    // A kind outside these cases falls out of the switch to the error below.
    switch (kind) {
        case Pkcs11Key::Kind::Rsa: chosen.mechanism = {ck::kRsaPkcs, nullptr, 0}; return true;
        case Pkcs11Key::Kind::Ecc: chosen.mechanism = {ck::kEcdsa, nullptr, 0}; return true;
        case Pkcs11Key::Kind::Dsa: chosen.mechanism = {ck::kDsa, nullptr, 0}; return true;
    }
    log.LogError("PKCS11 signing not supported for this key type");
    log.LogDataLong("certKeyType", static_cast<int>(kind));
    return false;
}

// PKCS#1 v1.5 is given the DigestInfo; the other mechanisms, and PKCS#1 without one, the bytes as they are.
std::optional<DataBuffer> bytesToSign(ByteView digest, HashId hash, bool withDigestInfo, LogBase& log) {
    if (!withDigestInfo) {
        log.LogDataLong("data_size", digest.size());
        return DataBuffer(digest);
    }
    // A SHA-256 digest of 32 bytes becomes 51 here, with 19 bytes of header that name the hash. A
    // hash without an identifier cannot be encoded and ends the attempt.
    std::optional<DataBuffer> info = DigestInfo{hash, digest}.encode(log);
    if (!info) {
        log.LogError("No OID available for selected hash algorithm");
        log.LogData("pkcsv15_hashAlg", _vnHash::hashName(hash));
        return std::nullopt;
    }
    if (log.verbose()) log.LogData("pkcsv15_hashOid", _vnHash::hashIdToOidText(hash));
    log.LogDataLong("asn_size", info->size());
    return info;
}

// Only logs advice; the signature has already failed and no other padding or hash is tried.
void logSignatureHints(ck::Rv result, bool usedPss, HashId hash, LogBase& log) {
    if (result == ck::kDataLenRange && usedPss) {
        log.LogInfo("Try using PKCSv15 padding instead of PSS");
        log.LogInfo("It may be that your smart card does not support RSA PSS padding.");
    } else if (result == ck::kFunctionFailed && hash != HashId::Sha1 && !lacksDigestInfo(hash)) {
        log.LogInfo("Try using SHA1 instead of " + std::string(_vnHash::hashName(hash)));
    }
}

}  // namespace

// The opening is read through the member, as the parameter has been moved from by then; session_
// must therefore be declared before opening_. It marks which opening the handle belongs to.
Pkcs11Key::Pkcs11Key(std::shared_ptr<Pkcs11Session> session, uint64_t handle, Kind kind, size_t signatureSize,
                     DataBuffer modulus)
    : session_(std::move(session)),
      opening_(session_->opening()),
      handle_(handle),
      kind_(kind),
      signatureSize_(signatureSize),
      modulus_(std::move(modulus)) {}

bool Pkcs11Key::supportsPss() const {
    const auto held = session_->hold();
    // Without information about the module, PSS is taken as supported.
    return !session_->info || !signsWithoutPss(*session_->info);
}

std::optional<DataBuffer> Pkcs11Key::decrypt(ByteView, const RsaEncryption&, LogBase& log) {
    return log.fail("Decrypting with a PKCS11 key is not supported.");
}

void Pkcs11Key::useCardPin(std::string_view pin) {
    // A lock of its own, held just for the assignment, so setting a PIN does not wait for a
    // signature in progress.
    const std::lock_guard lock(pinLock_);
    cardPin_ = XBurnAfterUsing(pin);
}

std::optional<DataBuffer> Pkcs11Key::signHash(ByteView digest, const SignatureOptions& how, LogBase& log) {
    LogContextExitor context(log, "pkcs11_sign");
    // The option turns this way of signing off, for a caller that wants the key used elsewhere.
    if (log.hasUncommonOption("NoPkcs11")) return log.fail("NoPkcs11 is set: the key on the token is not used.");
    // Works on a copy taken under the lock, so a PIN set meanwhile counts from the next signature
    // on.
    XBurnAfterUsing cardPin;
    {
        const std::lock_guard lock(pinLock_);
        cardPin = cardPin_;
    }
    // Held until the function returns, so the login, both signing calls and the retry are covered
    // as one.
    const auto held = session_->hold();
    if (!session_->cardAtr.empty()) log.LogData("ATR", session_->cardAtr);
    // One login at most per signature: a refused PIN counts against the card's retries.
    const bool pinSent = logInFirst(cardPin, log);
    std::optional<DataBuffer> signature = signOnce(digest, how, log);
    // The retry is considered only after a failure, and there is no third attempt.
    if (!signature && logInAgain(cardPin, pinSent, log)) signature = signOnce(digest, how, log);
    if (!signature) log.LogError("Failed to sign using the PKCS11 session.");
    return signature;
}

// Tells whether a PIN was sent, not whether it was accepted; logInAgain uses this to avoid sending
// a second one.
bool Pkcs11Key::logInFirst(const XBurnAfterUsing& cardPin, LogBase& log) {
    if (session_->userLoggedIn) {
        log.LogInfo("Already PIN authenticated with the smart card.");
        if (cardPin.isEmpty()) log.LogInfo("Warning: Smart card PIN is not set.");
        return false;
    }
    if (cardPin.isEmpty()) {
        log.LogInfo("Not logging in, smart card PIN is empty.");
        return false;
    }
    // If the session was closed or opened anew since this key was made, the handle is of no use,
    // so no PIN is spent on it.
    if (!session_->isOpen() || session_->opening() != opening_) return false;
    log.LogInfo("Smart card PIN authentication by PKCS11...");
    (void)session_->loginWithPinText(ck::kUser, cardPin.getUtf8(), log);
    // True also after a refusal: the attempt has been used up, and signOnce will show whether the
    // key works.
    return true;
}

// Once per signature, and only for the answers that a lost login gives. A login ends the handles of private objects
// on some modules, so the key is looked for again after one, also after the login made just before this signature.
bool Pkcs11Key::logInAgain(const XBurnAfterUsing& cardPin, bool pinSent, LogBase& log) {
    // Read first, before the calls below can replace the result that signOnce left.
    const ck::Rv refused = session_->lastResult();
    const bool lostHandle = refused == ck::kKeyHandleInvalid || refused == ck::kObjectHandleInvalid;
    if (refused != ck::kUserNotLoggedIn && !lostHandle) return false;
    if (!session_->isOpen() || session_->opening() != opening_) return false;
    LogContextExitor context(log, "retryLogin");
    if (pinSent) {
        // With the PIN already sent, the one thing left to mend is a handle that an accepted login
        // has ended.
        if (!lostHandle || !session_->userLoggedIn) return false;
    } else {
        // The PIN of the last login is plain; the certificate's may be a set by role.
        const XBurnAfterUsing lastPin = session_->userPin;
        // The PIN given for this key goes first and the session's last one stands in for it; with
        // neither there is nothing to send.
        if (cardPin.isEmpty() && lastPin.isEmpty()) return false;
        // The module's answer outweighs the recorded login, so the flag is cleared before the new
        // one.
        session_->userLoggedIn = false;
        const bool loggedIn = cardPin.isEmpty() ? session_->loginAs(ck::kUser, lastPin.getUtf8(), log)
                                                : session_->loginWithPinText(ck::kUser, cardPin.getUtf8(), log) ==
                                                      Pkcs11Session::PinLogin::Accepted;
        if (!loggedIn) return log.fail("Login retry failed.");
    }
    if (lostHandle) {
        // The modulus is all the key can be searched by, so a key made without one cannot be found
        // again.
        if (modulus_.empty()) return false;
        // The new handle stays for later signatures as well. 0 means not found, and signOnce
        // refuses it.
        handle_ = findRsaKeyByModulus(*session_, modulus_.view(), log);
        if (handle_ == 0) return log.fail("The key is no longer on the token.");
    }
    log.LogInfo(pinSent ? "The key was found again after the login.  Trying to sign again."
                        : "Login retry succeeded.  Trying to sign again.");
    return true;
}

// One complete attempt. Everything that can fail without the module is done before C_SignInit, so
// such a failure leaves no operation open.
std::optional<DataBuffer> Pkcs11Key::signOnce(ByteView digest, const SignatureOptions& how, LogBase& log) {
    Pkcs11Session& session = *session_;
    const bool usePss = kind_ == Kind::Rsa && how.usePss;
    // True only for RSA with PKCS#1 v1.5 and a hash that has an identifier.
    const bool withDigestInfo = kind_ == Kind::Rsa && !usePss && !lacksDigestInfo(how.hash);
    if (session.info) {
        log.LogData("cardManufacturer", session.info->manufacturerId);
        log.LogData("cardLibDesc", session.info->libraryDescription);
    }
    log.LogDataBool("asnEncode", withDigestInfo);
    log.LogDataLong("szData", digest.size());
    // In another opening the same number could stand for a different object, so the handle is not
    // tried there.
    if (!session.isOpen() || session.opening() != opening_) return log.fail("No PKCS11 session is open.");
    if (handle_ == 0) return log.fail("No PKCS11 private key handle.");
    log.LogDataLong("certKeyType", static_cast<int>(kind_));

    ChosenMechanism chosen;
    if (!chooseMechanism(kind_, how, chosen, log)) return std::nullopt;
    const std::optional<DataBuffer> toSign = bytesToSign(digest, how.hash, withDigestInfo, log);
    if (!toSign) return std::nullopt;
    // The result is recorded in the session, where logInAgain reads it to decide on a retry.
    if (!session.kept(session.functions().C_SignInit(session.handle(), &chosen.mechanism, handle_))) {
        logCallFailed("C_SignInit failed.", session.lastResult(), log);
        return std::nullopt;
    }
    if (!presentPinsAfterInit(toSign->view(), log)) return std::nullopt;
    return finishSignature(toSign->view(), how, log);
}

// Some modules take the user's PIN again once the signature has begun; a key may want a PIN of its own there.
bool Pkcs11Key::presentPinsAfterInit(ByteView toSign, LogBase& log) {
    Pkcs11Session& session = *session_;
    // For these modules the user's login is repeated between the two signing calls. A refusal is
    // only logged, and C_Sign then decides whether the signature succeeds.
    if (session.info && session.info->libraryDescription.starts_with("Portugal eID")) {
        log.LogInfo("PIN authenticating after the signing operation has been initialized...");
        const XBurnAfterUsing pin = session.userPin;
        if (!session.loginAs(ck::kUser, pin.getUtf8(), log)) {
            log.LogError("Context specific user PIN authentication failed.");
        }
        return true;
    }
    // Most keys need no PIN of their own; without one set, signing goes straight on.
    if (session.contextPin.isEmpty()) return true;
    LogContextExitor context(log, "contextSpecificPinAuth");
    const XBurnAfterUsing pin = session.contextPin;
    if (session.loginAs(ck::kContextSpecific, pin.getUtf8(), log)) return true;
    // Saved before the cleanup and recorded again after it, so the last result is the login's
    // refusal and not the answer to the dropped signature.
    const ck::Rv refused = session.lastResult();
    // C_SignInit has already succeeded, and an operation left open would make the session refuse
    // the next one.
    endOperation(toSign);
    session.kept(refused);
    return log.fail("Context specific PIN authentication failed.");
}

std::optional<DataBuffer> Pkcs11Key::finishSignature(ByteView toSign, const SignatureOptions& how, LogBase& log) {
    Pkcs11Session& session = *session_;
    // The module is told signatureSize_, and the buffer has 32 bytes more: for 256, 288 are
    // allocated and 256 offered. A reported length of up to 288 is accepted.
    DataBuffer signature(signatureSize_ + 32);
    ck::Ulong length = signatureSize_;
    const ck::Rv result =
        session.functions().C_Sign(session.handle(), toSign.data(), toSign.size(), signature.data(), &length);
    session.kept(result);
    if (result == ck::kOk && length <= signature.size()) {
        log.LogDataLong("sigSize", length);
        // Cuts the spare bytes off, so the result has exactly the length that the module reported.
        signature.resize(length);
        return signature;
    }
    // Resizing to such a length would present bytes the module never placed in the buffer as part
    // of the signature.
    if (result == ck::kOk) return log.fail("The module gave a signature longer than its buffer.");
    logCallFailed("C_Sign failed.", result, log);
    // This answer alone leaves the operation open, so it is ended here, and the result is then
    // recorded again for the retry decision.
    if (result == ck::kBufferTooSmall) {
        endOperation(toSign);
        session.kept(result);
    }
    logSignatureHints(result, kind_ == Kind::Rsa && how.usePss, how.hash, log);
    return std::nullopt;
}

// Only a C_Sign that completes, or fails otherwise than for room, ends the operation: one with room for any
// signature is made and its result dropped.
void Pkcs11Key::endOperation(ByteView data) {
    // 16384 bytes, so that lack of room does not keep the operation open again. The call's result
    // is ignored, as the failure that led here is what gets reported.
    DataBuffer discarded(kLargestSignature);
    ck::Ulong length = discarded.size();
    (void)session_->functions().C_Sign(session_->handle(), data.data(), data.size(), discarded.data(), &length);
}

}  // namespace vantrel
