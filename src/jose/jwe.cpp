/*
 * Encrypts content into a JWE and decrypts a loaded one. createJwe picks a serialization, lets key
 * management supply the content key and the encrypted keys, compresses if asked, encrypts, and
 * assembles the text. loadJwe brings either serialization into one JSON form and copies its
 * headers into the public fields, from which decryptJwe then works; it therefore needs a
 * successful loadJwe first. Keys set in the recipient slots survive loading, while headers and
 * additional data are replaced by those of the loaded JWE.
 */
#include "jose/jwe.h"

#include <algorithm>

#include "compress/deflate/vantrel_deflate.h"
#include "core/base64.h"
#include "core/string_edit.h"
#include "core/string_split.h"
#include "jose/jwe_content.h"
#include "jose/jwe_key_management.h"
#include "json/json_array.h"

namespace vantrel {
namespace {

constexpr int kDeflateLevel = 6;
// Bounds on what a compressed payload may inflate to: anyone holding a recipient's public key can send one.
// Text rarely shrinks by more than the ratio, and a small payload may always reach the floor.
constexpr size_t kInflateRatio = 200;
constexpr size_t kInflateFloor = 1024 * 1024;
constexpr size_t kInflateCap = 256 * 1024 * 1024;

// The division comes before the multiplication so that a huge size cannot overflow. 1,000 bytes
// scale to 200,000 and are raised to the floor of 1 MiB; 100,000 bytes may become 20,000,000;
// anything above 1,342,177 bytes gets the cap of 256 MiB.
size_t inflateLimit(size_t compressedSize) {
    const size_t scaled = compressedSize > kInflateCap / kInflateRatio ? kInflateCap : compressedSize * kInflateRatio;
    return std::clamp(scaled, kInflateFloor, kInflateCap);
}
// The order is that of the compact text, and the names are those of the JSON form. loadCompactJwe
// pairs them by position, so the order must not change.
constexpr std::string_view kCompactParts[] = {"protected", "encrypted_key", "iv", "ciphertext", "tag"};

bool appendRecipient(const Jwe::Recipient& recipient, ByteView encryptedKey, JsonObject& out, LogBase& log) {
    return (!recipient.header || out.append("header", recipient.header->copyValue(), log)) &&
           out.appendString("encrypted_key", toBase64Url(encryptedKey));
}

// Needs a recipient slot for each encrypted key. The flattened form has room for a single key,
// which chooseForm ensures by choosing it only when there is at most one recipient.
std::optional<std::string> assembleJson(const Jwe& jwe, bool flattened, const std::string& encodedHeader,
                                        const std::vector<DataBuffer>& encryptedKeys, const SealedContent& sealed,
                                        LogBase& log) {
    JsonObject json;
    json.checkInitNewDoc();
    if (!encodedHeader.empty()) json.appendString("protected", encodedHeader);
    if (jwe.unprotectedHeader && !json.append("unprotected", jwe.unprotectedHeader->copyValue(), log))
        return std::nullopt;
    std::optional<JsonArray> list = flattened ? std::nullopt : json.appendArray("recipients");
    for (size_t index = 0; index < encryptedKeys.size(); ++index) {
        // In the flattened form the recipient's members stand beside "iv" and "tag" in the outer
        // object, so this copy of `json` must refer to the same document.
        JsonObject members = list ? *list->appendObject() : json;
        if (!appendRecipient(jwe.recipients[index], encryptedKeys[index], members, log)) return std::nullopt;
    }
    // The member is left out when there is no additional data, matching authenticatedData, which
    // then adds neither a dot nor a text.
    if (!jwe.aadData.empty()) json.appendString("aad", toBase64Url(jwe.aadData));
    json.appendString("iv", toBase64Url(sealed.iv));
    json.appendString("ciphertext", toBase64Url(sealed.ciphertext));
    json.appendString("tag", toBase64Url(sealed.tag));
    return json.emit();
}

std::string assembleCompact(std::string encodedHeader, ByteView encryptedKey, const SealedContent& sealed) {
    // An empty encrypted key still gets its dot, so the text has five parts in every case.
    for (const ByteView part : {encryptedKey, sealed.iv.view(), sealed.ciphertext.view(), sealed.tag.view()}) {
        encodedHeader.append(".").append(toBase64Url(part));
    }
    return encodedHeader;
}

JoseHeader loadCompactJwe(std::string_view text, LogBase& log) {
    const std::vector<std::string_view> parts = split(text, '.');
    if (parts.size() != std::size(kCompactParts))
        return failWith(log, "Invalid JWE compact serialization.", "numParts", std::ssize(parts));
    JsonObject json;
    json.checkInitNewDoc();
    // The parts are stored still encoded; they are decoded when the headers are set or when
    // decryptJwe needs them.
    for (size_t index = 0; index < parts.size(); ++index) json.appendString(kCompactParts[index], parts[index]);
    return json;
}

}  // namespace

size_t Jwe::numRecipients() const {
    if (loadedJwe_) {
        // A negative size means that there is no such array, as in a compact or flattened JWE,
        // which has one recipient.
        const int listed = loadedJwe_->sizeOfArrayPath("recipients");
        return listed < 0 ? 1 : static_cast<size_t>(listed);
    }
    // Only what can encrypt counts; a private key alone does not. With keys in slots 0 and 2 the
    // count is 3, because it runs up to the last used slot.
    const auto hasKey = [](const Recipient& recipient) {
        return recipient.wrapKey || recipient.publicKey || recipient.password;
    };
    return std::max<size_t>(countJoseSlots(recipients, hasKey), 1);
}

// The protected header wins when both hold the name.
std::optional<std::string> Jwe::getSharedParam(std::string_view name) const {
    const std::optional<std::string> value = headerParam(protectedHeader, name);
    return value ? value : headerParam(unprotectedHeader, name);
}

std::optional<std::string> Jwe::createJwe(ByteView content, LogBase& log) {
    log.LogDataLong("numContentBytes", content.size());
    const std::string enc(trimmed(getSharedParam("enc").value_or("")));
    if (enc.empty()) return log.fail("The enc header param is missing.");
    // This comes before chooseForm, because numRecipients would otherwise count the recipients of
    // the loaded JWE instead of the slots with keys.
    loadedJwe_.reset();

    // Key management adds to the headers, so it comes before they are encoded.
    const Form form = chooseForm();
    // Takes the object itself, since it may add parameters to the headers. It is also told whether
    // the form is compact, where only the protected header is written out.
    const std::optional<JweKeys> keys = getEncryptedCEKs(*this, enc, form == Form::Compact, log);
    if (!keys) return std::nullopt;
    const std::string encodedHeader = encodeHeader(protectedHeader);
    if (log.verbose()) log.LogData("encodedProtectedHeader", encodedHeader);

    DataBuffer compressed;
    // Compression has to precede encryption, as ciphertext hardly shrinks.
    if (isCompressed()) {
        if (!VantrelDeflate::deflateDb(DeflateFormat::Raw, content, compressed, kDeflateLevel, log))
            return log.fail("Failed to zip deflate the data.");
        if (log.verbose()) log.LogDataLong("numCompressedContentBytes", compressed.size());
        // From here `content` refers to the local buffer, which therefore must live until
        // encryptContent has returned.
        content = compressed;
    }
    if (form == Form::Compact && !aadData.empty())
        log.LogInfo("Warning: AAD is ignored because the compact serialization is being used.");
    // The compact text has no place for additional data, so a recipient could not rebuild it; only
    // the encoded header is authenticated there.
    const std::string aad = form == Form::Compact ? encodedHeader : authenticatedData(encodedHeader);
    const std::optional<SealedContent> sealed = encryptContent(enc, keys->cek, aad, content, log);
    if (!sealed) return std::nullopt;
    if (form == Form::Compact) return assembleCompact(encodedHeader, keys->encryptedKeys[0], *sealed);
    return assembleJson(*this, form == Form::Flattened, encodedHeader, keys->encryptedKeys, *sealed, log);
}

Jwe::Form Jwe::chooseForm() const {
    // Counts up to the last slot with a header, so a header in slot 1 alone already calls for the
    // general form.
    const size_t headers =
        countJoseSlots(recipients, [](const Recipient& recipient) { return recipient.header.has_value(); });
    if (headers > 1 || numRecipients() > 1) return Form::General;

    // The compact form has only the protected header, and without these the JWE could not be opened.
    const auto neededFromRecipient = [&](std::string_view name) {
        const std::optional<std::string> value = headerParam(recipients[0].header, name);
        // A value that the protected header repeats exactly is not lost in the compact form. With
        // "alg" in the recipient's header only, the comparison is with an empty optional, and the
        // compact form is ruled out.
        return value && value != headerParam(protectedHeader, name);
    };
    constexpr std::string_view kVital[] = {"alg", "iv", "p2s", "p2c"};
    if (preferCompact && !unprotectedHeader && std::none_of(std::begin(kVital), std::end(kVital), neededFromRecipient))
        return Form::Compact;
    return preferFlattened ? Form::Flattened : Form::General;
}

bool Jwe::isCompressed() const {
    // Compares the first three letters only, whatever their case, so "def" and "DEFLATE" both
    // count. Creating and decrypting share this test.
    return beginsWithIgnoreCase(trimmed(getSharedParam("zip").value_or("")), "DEF");
}

std::string Jwe::authenticatedData(const std::string& encodedHeader) const {
    // The dot and the encoded data follow only when there is some, as RFC 7516 lays down; the same
    // string must come out on both sides or the tag will not match.
    return aadData.empty() ? encodedHeader : encodedHeader + '.' + toBase64Url(aadData);
}

bool Jwe::loadJwe(std::string_view text, LogBase& log) {
    // Headers of an earlier JWE must go first, because a part that the new one lacks would
    // otherwise keep its old value.
    clearLoaded();
    text = trimmed(text);
    loadedJwe_ = text.starts_with('{') ? parseHeader(text, log) : loadCompactJwe(text, log);
    if (loadedJwe_ && setHeadersAfterLoading(log)) return true;
    // Some headers may already be set when a later part fails, so they are cleared again and no
    // half-loaded JWE remains.
    clearLoaded();
    return false;
}

void Jwe::clearLoaded() {
    loadedJwe_ = protectedHeader = unprotectedHeader = std::nullopt;
    // The slots stay, with their keys; only the headers belong to the loaded JWE.
    for (Recipient& recipient : recipients) recipient.header.reset();
    aadData.clear();
}

bool Jwe::setHeadersAfterLoading(LogBase& log) {
    if (const auto encoded = headerParam(loadedJwe_, "protected")) {
        const std::optional<DataBuffer> header = decodeJosePart(*encoded, log);
        if (header) protectedHeader = parseHeader(header->text(), log);
        // Covers both failures, of decoding and of parsing: clearLoaded has emptied the header, so
        // it is set only if both steps worked. A JWE without a "protected" member does not get
        // here.
        if (!protectedHeader) return false;
    }
    // A missing "aad" is read as empty text and gives empty data; one that is not base64url makes
    // the load fail.
    const std::optional<DataBuffer> aad = decodeJosePart(headerParam(loadedJwe_, "aad").value_or(""), log);
    if (!aad) return false;
    aadData = *aad;
    unprotectedHeader = loadedJwe_->objectOf("unprotected");

    const std::optional<JsonArray> list = loadedJwe_->arrayOf("recipients");
    if (!list) recipients[0].header = loadedJwe_->objectOf("header");
    // Stops after 1001 entries, the number of valid indexes. This keeps joseSlot from returning
    // null, which the next statement relies on. An entry that is not an object is passed over, and
    // its slot keeps no header.
    for (int index = 0; list && index < std::min(list->size(), kMaxJoseIndex + 1); ++index) {
        if (const auto members = list->objectAt(index))
            joseSlot(recipients, index, log)->header = members->objectOf("header");
    }
    return true;
}

std::optional<DataBuffer> Jwe::decryptJwe(int index, LogBase& log) {
    // Makes the slot if it is not there, so that the key lookup below can index `recipients` with
    // it.
    if (!joseSlot(recipients, index, log)) return std::nullopt;
    const std::optional<std::string> enc = getSharedParam("enc");
    if (!enc) return log.fail("The enc header param is missing.");
    if (!loadedJwe_) return log.fail("No JWE has been loaded.");

    // Without a "recipients" list every index gets the same encrypted key, and the index then
    // decides only which slot is used.
    const std::optional<DataBuffer> encryptedKey = getEncryptedCEK(index, log);
    if (!encryptedKey) return std::nullopt;
    const std::optional<DataBuffer> cek =
        decryptContentEncryptionKey(*this, static_cast<size_t>(index), *enc, *encryptedKey, log);
    SealedContent sealed;
    // The three parts are required. The checks stop at the first failure, which has already been
    // logged.
    if (!cek || !getLoadedParamDecoded("tag", sealed.tag, log) || !getLoadedParamDecoded("iv", sealed.iv, log) ||
        !getLoadedParamDecoded("ciphertext", sealed.ciphertext, log)) {
        return std::nullopt;
    }
    // Uses the encoded header exactly as it was received. Encoding the parsed header again could
    // change its spacing or order, and the tag would no longer match.
    const std::string aad = authenticatedData(headerParam(loadedJwe_, "protected").value_or(""));
    std::optional<DataBuffer> plaintext = decryptContent(*enc, *cek, aad, sealed, log);
    // Inflating waits until decryption has succeeded, and its limit follows from the size of the
    // decrypted bytes.
    if (!plaintext || !isCompressed()) return plaintext;

    DataBuffer inflated;
    if (!VantrelDeflate::inflateDbAtMost(DeflateFormat::Raw, *plaintext, inflated, inflateLimit(plaintext->size()),
                                         log))
        return log.fail("Failed to zip inflate the data.");
    return inflated;
}

/// Empty when a JWE of one recipient has none, which only the algorithms without an encrypted key get past. A listed
/// recipient must have one, so an index past the list fails.
std::optional<DataBuffer> Jwe::getEncryptedCEK(int index, LogBase& log) const {
    if (!loadedJwe_->findAtPath("recipients"))
        return decodeJosePart(headerParam(loadedJwe_, "encrypted_key").value_or(""), log);
    // For index 2 this is "recipients[2].encrypted_key"; an index past the end of the list finds
    // no text there.
    const std::string path = "recipients[" + std::to_string(index) + "].encrypted_key";
    const std::optional<std::string> text = headerParam(loadedJwe_, path);
    if (!text) return failWith(log, "A JWE parameter is missing.", "paramName", path);
    return decodeJosePart(*text, log);
}

bool Jwe::getLoadedParamDecoded(std::string_view name, DataBuffer& out, LogBase& log) const {
    const std::optional<std::string> text = headerParam(loadedJwe_, name);
    if (!text) return failWith(log, "A JWE parameter is missing.", "paramName", name);
    std::optional<DataBuffer> decoded = decodeJosePart(*text, log);
    if (!decoded) return false;
    // Assigned only after decoding has worked, so a failure leaves `out` as it was.
    out = std::move(*decoded);
    return true;
}

}  // namespace vantrel
