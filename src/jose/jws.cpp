/*
 * Creates, loads and validates JSON Web Signatures in the compact, flattened and general forms.
 * Writing signs the encoded header, a dot and the encoded payload for each slot. Loading stores
 * the encoded texts just as received, and validate joins those same texts again, so it must follow
 * a successful load. Keys live in the same slots as headers and signatures but are left alone by
 * loading, so they can be set before or after it. The "alg" header decides which of a slot's keys
 * is used.
 */
#include "jose/jws.h"

#include "core/base64.h"
#include "core/string_edit.h"
#include "core/string_split.h"
#include "crypto/keys/ecc_formats.h"
#include "json/json_array.h"

namespace vantrel {
namespace {

using Family = JoseAlgorithm::Family;

// The protected header wins over the unprotected one. The result is normalised, and algorithmFor
// relies on that for its lower-case prefixes.
std::optional<std::string> algOf(const Jws::Signature& signature, int64_t index, LogBase& log) {
    std::optional<std::string> alg = headerParam(signature.protectedHeader, "alg");
    if (!alg) alg = headerParam(signature.unprotectedHeader, "alg");
    if (!alg) return failWith(log, "No alg header parameter found for signature.", "index", index);
    return normalisedAlg(*alg);
}

/// A name outside the table, such as "es256k", goes by its first letters and means SHA-256.
JoseAlgorithm algorithmFor(std::string_view alg) {
    if (const auto known = JoseAlgorithm::named(alg)) return *known;
    if (alg.starts_with("hs")) return {Family::Hmac};
    if (alg.starts_with("es")) return {Family::Ecdsa};
    return {alg.starts_with("ps") ? Family::RsaPss : Family::Rsa};
}

std::optional<DataBuffer> sign(const Jws::Signature& signature, const JoseAlgorithm& algorithm, std::string_view input,
                               LogBase& log) {
    // An unsecured JWS succeeds with an empty signature, which is not the same as the empty
    // optional that reports failure. validate refuses such a token.
    if (algorithm.family == Family::None) return DataBuffer();
    if (algorithm.family == Family::Hmac) {
        if (!signature.macKey) return log.fail("No MAC key was provided for signing.");
        return algorithm.mac(input, *signature.macKey);
    }
    if (!signature.privateKey) return log.fail("No private key was provided for signing.");
    const _vnPublicKey& key = *signature.privateKey;
    if (algorithm.isElliptic() && !key.isEcc()) return log.fail("Need an ECC private key for the requested algorithm.");
    if (!algorithm.isElliptic() && !key.isRsa())
        return log.fail("Need an RSA private key for the requested algorithm.");
    // The checks on the kind of key come first because this one dereferences key.ecc(). An
    // algorithm without a named curve skips the comparison.
    if (!algorithm.curve.empty() && algorithm.curve != jwkCurveName(*key.ecc()->curve)) {
        return failWith(log, "ECC private key's curve does not match the requested curve.", "eccCurve",
                        jwkCurveName(*key.ecc()->curve));
    }
    return algorithm.sign(input, key, log);
}

JoseVerdict refuse(LogBase& log, std::string_view reason) {
    log.LogError(reason);
    return JoseVerdict::Error;
}

// Error means that no check could be made, here for want of a key; Invalid means that the check
// was made and the MAC did not match.
JoseVerdict validateMac(const Jws::Signature& signature, const JoseAlgorithm& algorithm, std::string_view input,
                        ByteView mac, LogBase& log) {
    if (!signature.macKey) return refuse(log, "No MAC key was set for the given index.");
    if (!algorithm.macMatches(input, mac, *signature.macKey)) {
        log.LogError("JWS MAC is incorrect. The wrong MAC key was used, and/or the payload was different.");
        return JoseVerdict::Invalid;
    }
    log.LogInfo("JWS MAC successfully validated.");
    return JoseVerdict::Valid;
}

bool loadProtectedHeader(Jws::Signature& signature, std::string_view encoded, LogBase& log) {
    // The signature covers these exact characters. Encoding the parsed header again could change
    // spacing or member order, and a good signature would then fail.
    signature.loadedProtected = encoded;
    const std::optional<DataBuffer> header = decodeJosePart(encoded, log);
    if (header) signature.protectedHeader = parseHeader(header->text(), log);
    return signature.protectedHeader.has_value();
}

JsonObject objectWithPayload(std::string_view payload) {
    JsonObject object;
    object.checkInitNewDoc();
    object.appendString("payload", payload);
    return object;
}

}  // namespace

size_t Jws::numSignatures() const {
    // The test looks at headers and not at keys, so a slot with nothing but keys does not pass it.
    return countJoseSlots(signatures,
                          [](const Signature& slot) { return slot.protectedHeader || slot.unprotectedHeader; });
}

std::optional<std::string> Jws::createJws(LogBase& log) const {
    // The short forms hold one signature, so with several the general form is written whatever the
    // preference. If both preferences are set, compact wins.
    if (numSignatures() != 1 || (!preferCompact && !preferFlattened)) return createJwsJson(log);
    const std::string payload = toBase64Url(payloadData);
    if (!preferCompact) {
        JsonObject flattened = objectWithPayload(payload);
        return writeSignatureMembers(0, payload, flattened, log) ? std::optional(flattened.emit()) : std::nullopt;
    }
    // The compact form has no place for an unprotected header, so the protected one must exist.
    if (!signatures[0].protectedHeader) return log.fail("No protected header.");
    const std::string input = encodeHeader(signatures[0].protectedHeader) + '.' + payload;
    const std::optional<std::string> signature = genBase64UrlSig(0, input, log);
    return signature ? std::optional(input + '.' + *signature) : std::nullopt;
}

std::optional<std::string> Jws::createJwsJson(LogBase& log) const {
    if (numSignatures() == 0) return log.fail("No headers were provided.");
    const std::string payload = toBase64Url(payloadData);
    JsonObject general = objectWithPayload(payload);
    JsonArray list = *general.appendArray("signatures");
    for (size_t index = 0; index < numSignatures(); ++index) {
        JsonObject members = *list.appendObject();
        if (!writeSignatureMembers(index, payload, members, log)) return std::nullopt;
    }
    return general.emit();
}

bool Jws::writeSignatureMembers(size_t index, const std::string& payload, JsonObject& out, LogBase& log) const {
    const Signature& slot = signatures[index];
    if (!slot.protectedHeader && !slot.unprotectedHeader)
        return failWith(log, "No headers set for index", "index", static_cast<int64_t>(index));
    const std::string encodedHeader = encodeHeader(slot.protectedHeader);
    // Signing comes before the first write to `out`, so a failed signature adds no members. The
    // very string that was signed is then written as "protected".
    const std::optional<std::string> signature = genBase64UrlSig(index, encodedHeader + '.' + payload, log);
    if (!signature) return false;
    if (slot.protectedHeader) out.appendString("protected", encodedHeader);
    if (slot.unprotectedHeader && !out.append("header", slot.unprotectedHeader->copyValue(), log)) return false;
    return out.appendString("signature", *signature);
}

std::optional<std::string> Jws::genBase64UrlSig(size_t index, const std::string& input, LogBase& log) const {
    const std::optional<std::string> alg = algOf(signatures[index], static_cast<int64_t>(index), log);
    if (!alg) return std::nullopt;
    if (const auto signature = sign(signatures[index], algorithmFor(*alg), input, log)) return toBase64Url(*signature);
    log.LogDataLong("index", index);
    log.LogData("alg", *alg);
    return std::nullopt;
}

// Slots are cleared before loading, so nothing of an earlier JWS mixes with the new one, and again
// after a failure, so no half-loaded signature can be validated. The opening brace tells the forms
// apart, because it is not a base64url character.
bool Jws::load(std::string_view text, LogBase& log) {
    clearLoaded();
    text = trimmed(text);
    const bool loaded = text.starts_with('{') ? loadJwsJson(text, log) : loadCompactJws(text, log);
    if (!loaded) clearLoaded();
    payloadData = decodeBase64Url(loadedPayload_);
    return loaded;
}

// Keeps the slots and their keys and resets just what a load fills in.
void Jws::clearLoaded() {
    loadedPayload_.clear();
    for (Signature& slot : signatures) {
        slot.protectedHeader = slot.unprotectedHeader = std::nullopt;
        slot.loadedProtected.clear();
        slot.loadedSignature.reset();
    }
}

bool Jws::loadCompactJws(std::string_view text, LogBase& log) {
    const std::vector<std::string_view> parts = split(text, '.');
    if (parts.size() != 3) return log.fail("Invalid compact JWS serialization");
    // Decoded here only to reject malformed text early. The parts are stored encoded, since
    // validate needs them in that form.
    if (!decodeJosePart(parts[1], log) || !decodeJosePart(parts[2], log)) return false;
    Signature& slot = *joseSlot(signatures, 0, log);
    loadedPayload_ = parts[1];
    slot.loadedSignature = parts[2];
    return loadProtectedHeader(slot, parts[0], log);
}

bool Jws::loadJwsJson(std::string_view text, LogBase& log) {
    const JoseHeader json = parseHeader(text, log);
    const std::optional<std::string> payload = headerParam(json, "payload");
    if (!payload) return log.fail("The JWS has no payload.");
    if (!decodeJosePart(*payload, log)) return false;
    loadedPayload_ = *payload;
    const std::optional<JsonArray> list = json->arrayOf("signatures");
    // Without a "signatures" array the object itself carries the members of the flattened form,
    // which go into the first slot.
    if (!list) return loadSignatureJson(*json, 0, log);
    for (int index = 0; index < list->size(); ++index) {
        // An entry that is not an object is read as an empty one, and so fails for its missing
        // signature.
        if (!loadSignatureJson(list->objectAt(index).value_or(JsonObject()), index, log)) return false;
    }
    return true;
}

bool Jws::loadSignatureJson(const JsonObject& members, int index, LogBase& log) {
    Signature* slot = joseSlot(signatures, index, log);
    if (!slot) return false;
    slot->loadedSignature = members.stringOfPath("signature");
    if (!slot->loadedSignature) return failWith(log, "The JWS lacks a signature.", "index", index);
    if (!decodeJosePart(*slot->loadedSignature, log)) return false;
    slot->unprotectedHeader = members.objectOf("header");
    const std::optional<std::string> encodedHeader = members.stringOfPath("protected");
    // The protected header is optional in the JSON forms, but one that is present must parse.
    // Without it loadedProtected stays empty, and the text to validate starts with the dot.
    return !encodedHeader || loadProtectedHeader(*slot, *encodedHeader, log);
}

JoseVerdict Jws::validate(int index, LogBase& log) {
    const Signature* slot = joseSlot(signatures, index, log);
    const std::optional<std::string> alg = slot ? algOf(*slot, index, log) : std::nullopt;
    // Also covers a missing slot, which leaves `alg` empty, so the slot can be dereferenced from
    // here on.
    if (!alg) return JoseVerdict::Error;
    if (!slot->loadedSignature) return refuse(log, "The loaded JWS did not contain a signature for the given index");

    const JoseAlgorithm algorithm = algorithmFor(*alg);
    // Built from the received texts and not from payloadData or the parsed header, which the
    // caller may have changed since.
    const std::string input = slot->loadedProtected + '.' + loadedPayload_;
    const DataBuffer signature = decodeBase64Url(*slot->loadedSignature);
    // HMAC looks at macKey alone and the other families at publicKey. A token whose "alg" names
    // HMAC is therefore not checked with the public key as its secret.
    if (algorithm.family == Family::Hmac) return validateMac(*slot, algorithm, input, signature, log);
    // With "none" there is nothing to verify, so it counts as an error and not as a valid
    // signature.
    if (algorithm.family == Family::None) return refuse(log, "Cannot validate a signature where the alg = none.");
    if (!slot->publicKey) return refuse(log, "No public key was set for the given index.");
    if (!slot->publicKey->isRsa() && !slot->publicKey->isEcc()) return refuse(log, "Private key is not RSA or ECC.");
    return algorithm.verify(input, signature, *slot->publicKey, log);
}

}  // namespace vantrel
