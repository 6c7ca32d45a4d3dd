/*
 * Reads PuTTY private key files of versions 2 and 3 and writes version 2. Reading goes through
 * PuttyParser, which fills a PuttyFile; the keys derived from each form of the password then
 * decrypt the private data, and the MAC decides which form was right. Only after that do the two
 * blobs become a key. Writing runs the other way: pad, compute the MAC over the plain blob,
 * encrypt, and format. Both directions share version2Keys and macOf, so a change to either must
 * keep existing files readable.
 */
#include "crypto/keys/putty_key.h"

#include <algorithm>

#include "core/base64.h"
#include "core/byte_reader.h"
#include "core/cp1252.h"
#include "core/hex.h"
#include "core/string_edit.h"
#include "core/string_number.h"
#include "core/string_replace.h"
#include "core/string_search.h"
#include "core/string_split.h"
#include "core/utf.h"
#include "crypto/cipher/aes.h"
#include "crypto/hash/hash.h"
#include "crypto/hash/hmac.h"
#include "crypto/keys/argon2.h"
#include "crypto/keys/key_encoding.h"
#include "crypto/keys/password_schemes.h"
#include "crypto/keys/pem_armour.h"
#include "crypto/keys/ssh_key_blobs.h"
#include "text/encoding/base64_forms.h"
#include "text/time/sys_time.h"

namespace vantrel {
namespace {

constexpr size_t kAes256KeyBytes = 32;
constexpr size_t kMacKeyBytes = 32;

// Holds the fields for reading and writing alike. When parsed, keyType is a view into the caller's
// text, which must therefore outlive the struct.
struct PuttyFile {
    bool isVersion3 = false;
    std::string_view keyType;
    std::string encryption;
    std::string comment;  // the bytes as they stand in the file
    DataBuffer publicBlob;
    // Optional, so that a file lacking the field can be told from one where it is empty.
    std::optional<DataBuffer> privateData;
    std::optional<DataBuffer> mac;
    Argon2Parameters argon2;

    // Compares with lower case, which holds because the parser lowers the name and the writer uses
    // lower-case literals.
    bool isEncrypted() const { return encryption != "none"; }
};

struct Keys {
    DataBuffer cipherKey = secretBuffer();
    // Version 2 keeps this one-block IV as it is; version 3 replaces it with derived bytes.
    DataBuffer iv = DataBuffer(Aes::kBlockSize);
    DataBuffer macKey = secretBuffer();
};

// Two SHA-1 digests, over the counters 0 and 1 each followed by the password, give 2 * 20 = 40
// bytes, of which the first 32 are the AES key. The MAC key is a separate digest of a fixed text
// and the password, so a wrong password shows up in the MAC.
Keys version2Keys(ByteView password) {
    Keys keys;
    for (const uint32_t counter : {0u, 1u}) {
        uint8_t prefix[4];
        storeBe32(prefix, counter);
        keys.cipherKey.append(_vnHash::hashBufferSet({prefix, password}, HashId::Sha1).view());
    }
    keys.cipherKey.truncate(kAes256KeyBytes);
    keys.macKey.append(
        _vnHash::hashBufferSet({asBytes("putty-private-key-file-mac-key"), password}, HashId::Sha1).view());
    return keys;
}

std::optional<Keys> version3Keys(const PuttyFile& file, ByteView password, LogBase& log) {
    if (!file.encryption.starts_with("aes")) {
        log.LogData("encryptionAlg", file.encryption);
        return log.fail("Unsupported encryption algorithm.");
    }
    // The fallback of 16 is for the remaining names that start with "aes", as others were refused
    // above.
    const uint32_t keyBytes = file.encryption.starts_with("aes256")   ? 32
                              : file.encryption.starts_with("aes192") ? 24
                                                                      : 16;
    // One Argon2 run yields all three secrets, and their order is fixed: cipher key, IV, MAC key.
    // For aes256 that is 32 + 16 + 32 = 80 bytes, cut at offsets 32 and 48.
    const auto derived = argon2(password, file.argon2, keyBytes + Aes::kBlockSize + kMacKeyBytes, log);
    if (!derived) return log.fail("argon2 failed.");
    ByteReader parts(*derived);
    return Keys{secretBuffer(parts.bytes(keyBytes)), secretBuffer(parts.bytes(Aes::kBlockSize)),
                secretBuffer(parts.rest())};
}

// Unencrypted files carry a MAC as well. Version 3 then uses an empty MAC key, while version 2
// derives one from an empty password; the caller's password is ignored in both cases.
std::optional<Keys> keysFor(const PuttyFile& file, ByteView password, LogBase& log) {
    if (!file.isEncrypted()) return file.isVersion3 ? Keys() : version2Keys({});
    log.LogInfo(file.isVersion3 ? "Decrypting PuTTY key file v3" : "Decrypting PuTTY key file v2");
    return file.isVersion3 ? version3Keys(file, password, log) : version2Keys(password);
}

// The MAC covers the header fields as well as the key, so a changed comment or key type fails the
// check. The private blob must be the decrypted one with its padding, and the order of the fields
// is part of the format.
DigestValue macOf(const PuttyFile& file, ByteView privateBlob, const Keys& keys) {
    DataBuffer input = secretBuffer();
    for (const ByteView field : {asBytes(file.keyType), asBytes(file.encryption), asBytes(file.comment),
                                 file.publicBlob.view(), privateBlob}) {
        SshMessage::pack_binString(field, input);
    }
    return Hmac::doHMAC(input, keys.macKey, file.isVersion3 ? HashId::Sha256 : HashId::Sha1);
}

// A line without a colon becomes a name with an empty value, which the callers then refuse or
// report as unknown.
PemAttribute splitHeaderLine(std::string_view line) {
    const auto parts = splitAtChar(line, ':');
    return parts ? PemAttribute{trimmed(parts->first), trimmed(parts->second)} : PemAttribute{trimmed(line), {}};
}

// Names other than the two tested here, misspelt ones included, give Argon2id.
Argon2Variant variantNamed(std::string_view name) {
    if (name == "Argon2d") return Argon2Variant::D;
    return name == "Argon2i" ? Argon2Variant::I : Argon2Variant::Id;
}

// Goes through the lines once, with next_ as the only position. The first four headers must come
// in a fixed order, so their readers run in that order and stop at the first failure; the fields
// after them may come in whatever order. Parsing moves the result out, so an object serves for one
// call.
class PuttyParser {
public:
    PuttyParser(std::string_view text, LogBase& log) : lines_(splitIntoLines(withoutUtf8Bom(text))), log_(log) {}

    std::optional<PuttyFile> parse() {
        if (!readKeyType() || !readEncryption() || !readComment() || !readPublicLines() || !readOtherFields()) {
            return std::nullopt;
        }
        if (!file_.privateData) return log_.fail("No Private-Lines");
        if (!file_.mac) return log_.fail("No Private-MAC");
        return std::move(file_);
    }

private:
    // These numbers stand for a missing block in the error message. A missing header line is
    // reported by its own line number instead.
    static constexpr int kPublicLinesMissing = 5;
    static constexpr int kPrivateLinesMissing = 7;

    // Compares with the number of lines left instead of adding to next_, so a huge count from the
    // file cannot overflow. The subtraction cannot wrap, as next_ does not pass the end.
    bool hasLines(size_t count, size_t errorNumber) {
        return count <= lines_.size() - next_ ||
               log_.fail("Invalid Putty Private Key (" + std::to_string(errorNumber) + ")");
    }

    bool hasFixedLine() { return hasLines(1, next_ + 1); }

    // A negative count is read as 0 and gives an empty buffer. The lines are joined before
    // decoding, so a base64 group may run across a line end.
    std::optional<DataBuffer> readBase64Lines(std::string_view countText, size_t errorNumber) {
        const auto count = static_cast<size_t>(std::max(intValue(countText), 0));
        if (!hasLines(count, errorNumber)) return std::nullopt;
        DataBuffer text = secretBuffer();
        for (size_t i = 0; i < count; ++i) text.append(lines_[next_++]);
        return decodeSecretBase64(text.text());
    }

    bool readKeyType() {
        if (!hasFixedLine()) return false;
        const auto [name, value] = splitHeaderLine(lines_[next_++]);
        file_.isVersion3 = equalsIgnoreCase(name, "PuTTY-User-Key-File-3");
        if (!file_.isVersion3 && !equalsIgnoreCase(name, "PuTTY-User-Key-File-2")) {
            return log_.fail("Expecting PuTTY-User-Key-File-2 or 3");
        }
        file_.keyType = value;
        log_.LogData("algName", value);
        return true;
    }

    bool readEncryption() {
        if (!hasFixedLine()) return false;
        const auto [name, value] = splitHeaderLine(lines_[next_++]);
        // Stored in lower case because the prefix tests and the MAC input both use this text.
        file_.encryption = lowerAscii(value);
        return equalsIgnoreCase(name, "Encryption") || log_.fail("Expecting Encryption on 2nd line");
    }

    bool readComment() {
        if (!hasFixedLine()) return false;
        // Takes the whole line instead of splitting and trimming it: the MAC covers the comment,
        // so spaces at its ends must survive. Only the first "Comment: " is removed, and one that
        // recurs in the comment itself stays.
        file_.comment = lines_[next_++];
        if (!beginsWithIgnoreCase(file_.comment, "Comment")) return log_.fail("Expecting Comment on 3rd line");
        replaceFirstOccurance(file_.comment, "Comment: ", "", true);
        return true;
    }

    bool readPublicLines() {
        if (!hasFixedLine()) return false;
        const auto [name, value] = splitHeaderLine(lines_[next_++]);
        if (!equalsIgnoreCase(name, "Public-Lines")) return log_.fail("Expecting Public-Lines on 4th line");
        const auto blob = readBase64Lines(value, kPublicLinesMissing);
        if (blob) file_.publicBlob = *blob;
        return blob.has_value();
    }

    bool readOtherFields() {
        constexpr int kMaxFields = 101;
        // The limit counts fields, not lines: blank lines are free, and the base64 lines that
        // readField consumes do not add to it. Text beyond the 101st field is ignored.
        for (int count = 0; count < kMaxFields && next_ < lines_.size();) {
            const std::string_view line = trimmed(lines_[next_++]);
            if (line.empty()) continue;
            ++count;
            if (!readField(line)) return false;
        }
        return true;
    }

    bool readField(std::string_view line) {
        const auto [writtenName, value] = splitHeaderLine(line);
        const std::string name = lowerAscii(writtenName);
        if (name == "private-lines") {
            file_.privateData = readBase64Lines(value, kPrivateLinesMissing);
            return file_.privateData.has_value();
        }
        if (name == "private-mac") {
            hexDecodeBytes(value, file_.mac ? *file_.mac : file_.mac.emplace());
        } else if (name == "key-derivation") {
            file_.argon2.variant = variantNamed(value);
        } else if (name == "argon2-salt") {
            file_.argon2.salt = fromHex(value);
        } else if (name == "argon2-memory") {
            file_.argon2.memoryKiB = uintValue(value);
        } else if (name == "argon2-passes") {
            file_.argon2.passes = uintValue(value);
        } else if (name == "argon2-parallelism") {
            file_.argon2.parallelism = uintValue(value);
        } else {
            // A line without a name may be a piece of the key that was counted wrongly.
            log_.LogData("unrecognizedPuttyPrivateKeyField", containsChar(line, ':') ? writtenName : "");
        }
        return true;
    }

    std::vector<std::string_view> lines_;
    size_t next_ = 0;
    PuttyFile file_;
    LogBase& log_;
};

// The private blob, once the MAC has shown it to be right.
std::optional<DataBuffer> openPrivateData(const PuttyFile& file, std::string_view password, LogBase& log) {
    // The same password has different bytes in different encodings, so each form is tried until
    // the MAC matches.
    for (const DataBuffer& form : passwordForms(password)) {
        auto keys = keysFor(file, form, log);
        if (!keys) return std::nullopt;
        // Decryption works in place, so each attempt needs a fresh copy of the file's data.
        DataBuffer blob = *file.privateData;
        if (file.isEncrypted()) {
            // CBC works on whole blocks. No password form could change the length, so this ends
            // the search at once.
            if (blob.size() % Aes::kBlockSize != 0) return log.fail("Failed to decrypt private key blob.");
            Aes(keys->cipherKey).cbcDecrypt(keys->iv.data(), blob, blob.data());
        }
        if (constantTimeEqual(macOf(file, blob, *keys), *file.mac)) return blob;
    }
    log.LogError("Calculated MAC does not match Private-MAC");
    return log.fail(password.empty() ? "Need to specify a password for this encrypted private key file."
                                     : "Invalid password");
}

// The blob names only NIST curves; the first line names the true one.
const _vnEccCurve* curveOfKeyType(std::string_view keyType) {
    const auto curves = _vnEccCurve::all();
    const auto curve = std::ranges::find(curves, keyType, &_vnEccCurve::ppkType);
    return curve == curves.end() ? nullptr : &*curve;
}

bool isOfAnnouncedKind(const _vnPublicKey& key, std::string_view keyType, LogBase& log) {
    if (equalsIgnoreCase(keyType, "ssh-dss")) return key.isDsa() || log.fail("Unexpected DSA key type.");
    if (equalsIgnoreCase(keyType, "ssh-ed25519") || keyType.starts_with("ecdsa-")) return true;
    // Types not named above are expected to be RSA, so an unknown type with another kind of key is
    // refused.
    return key.isRsa() || log.fail("Unexpected RSA key type.");
}

// A line break in the comment would start a new header line and shift the lines the parser
// expects, so breaks become spaces.
std::string commentLine(const _vnPublicKey& key, std::string_view comment) {
    std::string line(comment);
    std::ranges::replace_if(
        line, [](char c) { return c == '\r' || c == '\n'; }, ' ');
    if (!line.empty()) return line;
    const VantrelSysTime today = VantrelSysTime::getCurrentGmt();
    line = key.isEcc() ? "ecdsa" : key.isDsa() ? "dss" : key.keyTypeProperty();
    // The sum keeps month and day at two digits: month 3 and day 5 add 305 to the year times
    // 10000, so the text ends in 0305.
    return line + "-key-" + std::to_string(today.year * 10000 + today.month * 100 + today.day);
}

// PuTTY takes a password in the ANSI code page. Characters that this lacks must not be dropped, so then UTF-8 serves.
DataBuffer passwordForWriting(std::string_view password) {
    std::vector<DataBuffer> forms = passwordForms(password);
    // The last form is converted back to UTF-8 and compared with the first. A character lost on
    // the way makes them differ, and then the first form is used.
    const bool fitsAnsi = takeSecret(ansiToUtf8(forms.back().text())) == forms.front();
    return std::move(fitsAnsi ? forms.back() : forms.front());
}

// The count must agree with the lines that follow, because a reader takes exactly that many. It is
// rounded up: if a line held 48 bytes, 100 bytes would give (100 + 47) / 48 = 3 lines.
void appendBase64Lines(std::string_view name, ByteView bytes, std::string& out) {
    constexpr size_t kBytesPerLine = kPemLineLength / 4 * 3;
    out.append(name).append(std::to_string((bytes.size() + kBytesPerLine - 1) / kBytesPerLine)).append("\r\n");
    encodeBase64Lines(bytes, out, kPemLineLength);
}

std::string version2Text(const PuttyFile& file, ByteView privateData, ByteView mac) {
    std::string text = "PuTTY-User-Key-File-2: " + std::string(file.keyType) + "\r\nEncryption: " + file.encryption +
                       "\r\nComment: " + file.comment + "\r\n";
    appendBase64Lines("Public-Lines: ", file.publicBlob, text);
    text.reserve(text.size() + 2 * privateData.size() + 128);  // growing would leave copies of the key in freed memory
    appendBase64Lines("Private-Lines: ", privateData, text);
    text.append("Private-MAC: ").append(toHexLower(mac)).append("\r\n");
    return text;
}

}  // namespace

// The comment is set before the private data is opened, so after a wrong password the caller has
// the comment but no key.
bool fromPuttyPrivateKey(std::string_view text, std::string_view password, _vnPublicKey& key, std::string& comment,
                         LogBase& log) {
    LogContextExitor context(log, "fromPuttyPrivateKey");
    key.clearPublicKey();
    comment.clear();
    const auto file = PuttyParser(text, log).parse();
    if (!file) return false;
    // Only the caller's copy is converted. The stored bytes stay as they are, since the MAC was
    // computed over them.
    comment = isWellFormedUtf8(file->comment) ? file->comment : ansiToUtf8(file->comment);
    const auto privateBlob = openPrivateData(*file, password, log);
    if (!privateBlob) return false;
    if (!SshMessage::puttyKeyBlobsToKey(file->publicBlob, *privateBlob, curveOfKeyType(file->keyType), key, log))
        return false;
    if (isOfAnnouncedKind(key, file->keyType, log)) return true;
    // The blobs have already filled the key at this point, so it must be emptied again before
    // failing.
    key.clearPublicKey();
    return false;
}

std::optional<std::string> toPuttyPrivateKey(const _vnPublicKey& key, std::string_view comment,
                                             std::optional<std::string_view> password, LogBase& log) {
    if (!key.isPrivateKey()) return log.fail("Must be a private key.");
    // No password means an unencrypted file. An empty one is refused, so that a forgotten password
    // does not pass for a wish for either.
    if (password && password->empty()) return log.fail("A password is required for encryption.");
    PuttyFile file;
    DataBuffer blob;
    if (!SshMessage::keyToPublicKeyBlob(key, file.publicBlob, log) ||
        !SshMessage::keyToPuttyPrivateKeyBlob(key, blob, log)) {
        return std::nullopt;
    }
    // For elliptic curves the name comes from the curve, because curveOfKeyType finds the curve by
    // that same name on reading. For other kinds it is the first string of the public blob.
    file.keyType = key.isEcc() ? key.ecc()->curve->ppkType : SshReader(file.publicBlob).parseString();
    file.encryption = password ? "aes256-cbc" : "none";
    file.comment = commentLine(key, comment);

    Keys keys = version2Keys(passwordForWriting(password.value_or("")));
    if (password) {
        // Fills the last block from a SHA-1 digest of the blob: 600 bytes leave 8 over and get 8
        // more, while 608 get none thanks to the outer remainder. At most 15 bytes are needed, and
        // the digest has 20.
        const size_t missing = (Aes::kBlockSize - blob.size() % Aes::kBlockSize) % Aes::kBlockSize;
        blob.append(_vnHash::hashBytes(blob, HashId::Sha1).view().first(missing));
    }
    // Must come before the encryption, which overwrites the blob: the reader checks the MAC over
    // the padded plain data.
    const DigestValue mac = macOf(file, blob, keys);
    if (password) Aes(keys.cipherKey).cbcEncrypt(keys.iv.data(), blob, blob.data());
    return version2Text(file, blob, mac);
}

}  // namespace vantrel
