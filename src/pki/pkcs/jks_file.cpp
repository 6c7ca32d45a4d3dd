// The file image of a Java keystore: a header, the entries, and a digest keyed with the password.
#include <algorithm>

#include "core/utf.h"
#include "crypto/hash/hash.h"
#include "crypto/keys/key_encoding.h"
#include "pki/pkcs/jks_store.h"

namespace vantrel {
namespace {

constexpr uint32_t kJksMagic = 0xFEEDFEED;
constexpr uint32_t kJceksMagic = 0xCECECECE;
// The first two bytes of a DER SEQUENCE with a two-byte length: tag 0x30, then 0x82. A file that
// begins 30 82 0A 3C gives the magic number 0x30820A3C, whose upper half is this value.
constexpr uint32_t kLongDerSequence = 0x3082;
// In this version a type string precedes each certificate; in version 1 the certificate starts
// directly with its size.
constexpr uint32_t kVersionWithCertTypes = 2;
constexpr uint32_t kMaxEntries = 10000;
constexpr size_t kDigestBytes = 20;
constexpr std::string_view kX509CertType = "X.509";

enum class Tag : uint32_t { PrivateKey = 1, TrustedCert = 2, SecretKey = 3 };

// SHA-1 over the password as big-endian UTF-16, a fixed phrase and the content, in that order. The
// password "ab" enters as 00 61 00 62. The phrase and the order belong to the file format, so
// changing either makes existing keystores fail their check.
DigestValue keyedDigest(std::string_view password, ByteView content) {
    DataBuffer passwordBytes = secretBuffer();
    appendUtf16Bytes(passwordBytes, password, std::endian::big);
    return _vnHash::hashBufferSet({passwordBytes, asBytes("Mighty Aphrodite"), content}, HashId::Sha1);
}

// Reads a keystore front to back with one cursor, so the calls must come in the order
// readHeader(), readEntries(), checkKeyedDigest(). The header sets the version by which
// certificates are read, and the place where the entries end decides what the digest covers.
// Entries go into the store as they are read, before the digest has been checked.
class JksReader {
public:
    JksReader(ByteView file, JksStore& store, LogBase& log) : file_(file), in_(file), store_(store), log_(log) {}

    /// Gives the version.
    std::optional<uint32_t> readHeader();
    bool readEntries();
    bool checkKeyedDigest(std::string_view password);

private:
    bool readEntry();
    bool readProtectedKey(JksEntry entry);
    bool readTrustedCert(JksEntry entry);
    bool readSecretKey(JksEntry entry);
    bool readJksCert(Ref<Certificate>& certificate, std::string& type);
    bool readUtf(std::string& text);
    /// Whether all was well so far.
    bool check(std::string_view complaint) { return in_.ok() || log_.fail(complaint); }

    ByteView file_;
    ByteReader in_;
    JksStore& store_;
    LogBase& log_;
    uint32_t version_ = 0;
};

// Both numbers are read before the magic number is judged, so a file of fewer than eight bytes is
// reported as a parse failure.
std::optional<uint32_t> JksReader::readHeader() {
    const uint32_t magic = in_.u32();
    if (!check("Failed to parse magic number.")) return std::nullopt;
    version_ = in_.u32();
    if (!check("Failed to parse JKS version.")) return std::nullopt;
    log_.LogHex("magicNumber", magic);
    if (magic != kJksMagic && magic != kJceksMagic) {
        log_.LogError("Invalid JKS magic number.");
        if (magic >> 16 == kLongDerSequence) {
            log_.LogError("This is actually a PFX file (not a Java KeyStore)");
            log_.LogError("It should be loaded using the Vantrel PFX class.");
        }
        return std::nullopt;
    }
    if (version_ != 1 && version_ != kVersionWithCertTypes) return log_.fail("Invalid JKS version.");
    log_.LogDataLong("JksVersion", version_);
    return version_;
}

bool JksReader::readEntries() {
    const uint32_t count = in_.u32();
    if (!check("Failed to parse num entries.")) return false;
    log_.LogDataLong("numEntries", count);
    if (count > kMaxEntries) return log_.fail("Invalid number of entries.");
    for (uint32_t i = 0; i < count; ++i) {
        // An entry has no overall length by which it could be skipped, so one that cannot be read
        // ends the whole run.
        if (!readEntry()) return false;
    }
    return true;
}

bool JksReader::readEntry() {
    const uint32_t tag = in_.u32();
    if (!check("Failed to parse tag.")) return false;
    JksEntry entry;
    if (!readUtf(entry.alias)) return log_.fail("Failed to parse alias.");
    log_.LogData("alias", entry.alias);
    entry.timestampMs = in_.u64();
    if (!check("Failed to parse date.")) return false;

    // The enum has a fixed underlying type, so the cast is valid for any number read. An unknown
    // tag matches no case and reaches the error below.
    switch (Tag{tag}) {
        case Tag::PrivateKey: return readProtectedKey(std::move(entry));
        case Tag::TrustedCert: return readTrustedCert(std::move(entry));
        case Tag::SecretKey: return readSecretKey(std::move(entry));
    }
    log_.LogError("Invalid tag.");
    log_.LogDataLong("tag", tag);
    return false;
}

// The key stays in its protected form; no password is used here. The entry joins the store only
// after its whole chain has been read, so a failure leaves no partial key behind.
bool JksReader::readProtectedKey(JksEntry entry) {
    LogContextExitor context(log_, "privateKeyEntry");
    const uint32_t size = in_.u32();
    if (!check("Failed to parse protected private key size.")) return false;
    if (log_.verbose()) log_.LogDataLong("szProtectedKey", size);
    JksPrivateKey key{std::move(entry), {}, secretBuffer(in_.bytes(size))};
    if (!check("Failed to get protected private key bytes.")) return false;

    const uint32_t chainLength = in_.u32();
    if (!check("Failed to parse num certs in private key's chain.")) return false;
    log_.LogDataLong("numCertsInChain", chainLength);
    // A count that is too large stops at the first read past the end of the file, because
    // readJksCert() then fails.
    for (uint32_t i = 0; i < chainLength; ++i) {
        std::string type;
        if (!readJksCert(key.chain.emplace_back(), type)) return log_.fail("Failed to parse cert bytes.");
    }
    store_.privateKeys.push_back(std::move(key));
    return true;
}

bool JksReader::readTrustedCert(JksEntry entry) {
    LogContextExitor context(log_, "trustedCertEntry");
    JksTrustedCert trusted{std::move(entry), nullptr, {}};
    if (!readJksCert(trusted.certificate, trusted.certType)) return log_.fail("Failed to parse cert bytes.");
    store_.trustedCerts.push_back(std::move(trusted));
    return true;
}

bool JksReader::readSecretKey(JksEntry entry) {
    LogContextExitor context(log_, "sealedSecretKey");
    auto sealed = JksSealedKey::readSecretKey(in_, log_);
    if (!sealed) return log_.fail("Failed to deserialized sealed secret key.");
    store_.secretKeys.push_back({std::move(entry), std::move(*sealed)});
    return true;
}

// Returns true once the bytes have been read, even if they do not decode as a certificate; the
// reference is then null. Users of the store must allow for that, and JksWriter::appendCert()
// refuses such an entry. The type stays empty for version 1.
bool JksReader::readJksCert(Ref<Certificate>& certificate, std::string& type) {
    if (version_ == kVersionWithCertTypes && !readUtf(type)) return log_.fail("Failed to parse cert type.");
    const uint32_t size = in_.u32();
    if (!check("Failed to parse cert size.")) return false;
    const ByteView der = in_.bytes(size);
    if (!check("Failed to get cert bytes.")) return false;

    LogNull quiet;
    certificate = Certificate::certCreateFromDer(der, quiet);
    if (certificate && log_.verbose()) {
        log_.LogData("certSubjectDN", certificate->getSubjectDN(log_));
        if (certificate->isIssuerSelf()) log_.LogInfo("cert is a CA root or self-issued.");
    }
    return true;
}

// A 16-bit byte count precedes the text, which can thus hold at most 65535 bytes.
bool JksReader::readUtf(std::string& text) {
    const uint16_t size = in_.u16();
    if (!check("Failed to utf-8 length.")) return false;
    text = asText(in_.bytes(size));
    return check("Failed to copy utf-8 string.");
}

bool JksReader::checkKeyedDigest(std::string_view password) {
    if (in_.remaining() < kDigestBytes) {
        if (store_.VerifyKeyedDigest) {
            return log_.fail("Requires keyed digest verification, but no digest found at the end of the keystore.");
        }
        log_.LogInfo("Warning: No keyed digest verification performed.");
        return true;
    }
    // An empty password skips the check only while VerifyKeyedDigest is off. Any other password is
    // checked regardless of that setting, provided that a digest is there.
    if (!store_.VerifyKeyedDigest && password.empty()) {
        log_.LogInfo(
            "Warning: No keyed digest verification performed because the password is empty and the application "
            "explicitly allows it.");
        return true;
    }
    // Covers everything before the cursor, header included, so it must be taken before the digest
    // bytes are read. In a file of 1000 bytes with 20 remaining, it is the first 980.
    const ByteView content = file_.first(file_.size() - in_.remaining());
    const bool verified = constantTimeEqual(keyedDigest(password, content), in_.bytes(kDigestBytes));
    if (!verified) log_.LogError("keyed digest verification failed.");
    log_.LogDataLong("keyedDigestVerified", int{verified});
    return verified;
}

// Builds the image in `out`, with one append() overload for each kind of entry. A false result can
// leave part of an entry in `out`, so the caller must then drop the whole image.
struct JksWriter {
    uint32_t version;
    LogBase& log;
    DataBuffer out = {};

    bool beginEntry(Tag tag, const JksEntry& entry) {
        // Checked before the first byte is written, since the length has to fit the 16-bit count
        // that readUtf() expects.
        if (entry.alias.size() > kMaxJavaUtfBytes) return log.fail("The alias is too long.");
        out.appendUint32_be(static_cast<uint32_t>(tag));
        appendJavaUtf(out, entry.alias);
        out.appendUint64_be(entry.timestampMs);
        return true;
    }

    // An entry that was made here, or read from a file of version 1, has no type of its own.
    bool appendCert(const Ref<Certificate>& certificate, std::string_view type = {}) {
        if (!certificate) return false;
        if (version == kVersionWithCertTypes) appendJavaUtf(out, type.empty() ? kX509CertType : type);
        appendJavaBytes(out, certificate->der());
        return true;
    }

    bool append(const JksTrustedCert& entry) {
        return beginEntry(Tag::TrustedCert, entry) && appendCert(entry.certificate, entry.certType);
    }

    bool append(const JksSecretKey& entry) {
        if (!beginEntry(Tag::SecretKey, entry)) return false;
        entry.sealed.write(out);
        return true;
    }

    // A key without protected bytes is refused. The chain's certificates are passed without a
    // type, because the reader does not keep theirs, so version 2 writes them all as "X.509".
    bool append(const JksPrivateKey& entry) {
        if (entry.protectedKey.empty() || !beginEntry(Tag::PrivateKey, entry)) return false;
        appendJavaBytes(out, entry.protectedKey);
        out.appendUint32_be(static_cast<uint32_t>(entry.chain.size()));
        return std::ranges::all_of(entry.chain, [&](const auto& certificate) { return appendCert(certificate); });
    }

    template <class Entry>
    bool appendAll(const std::vector<Entry>& entries) {
        return std::ranges::all_of(entries, [&](const Entry& entry) { return append(entry); });
    }
};

}  // namespace

// Replaces whatever the store held, since the entries are cleared before the header is read. The
// version is remembered so that jksToDb() can write the same one again.
bool JksStore::loadJksBinary(std::string_view password, ByteView file, LogBase& log) {
    LogContextExitor context(log, "loadJksBinary");
    clearEntries();
    JksReader reader(file, *this, log);
    const std::optional<uint32_t> version = reader.readHeader();
    if (!version) return false;
    version_ = *version;
    if (!reader.readEntries()) return false;
    if (reader.checkKeyedDigest(password)) return true;
    // Entries that the digest does not vouch for are not kept.
    clearEntries();
    return false;
}

std::optional<DataBuffer> JksStore::jksToDb(std::string_view password, LogBase& log) const {
    LogContextExitor context(log, "jksToDb");
    // The contents alone choose the format: a single secret key forces JCEKS and version 2. A
    // store loaded from a JCEKS file without secret keys is therefore written as JKS, in the
    // version it was loaded with.
    const bool isJceks = !secretKeys.empty();
    if (isJceks) log.LogInfo("Symmetric keys exist, must use JCEKS");
    JksWriter writer{isJceks ? kVersionWithCertTypes : version_, log};
    writer.out.appendUint32_be(isJceks ? kJceksMagic : kJksMagic);
    writer.out.appendUint32_be(writer.version);
    // The count precedes the entries and must equal the number appended below, as the reader loops
    // by it. Two trusted certificates, one private key and three secret keys give 6.
    writer.out.appendUint32_be(static_cast<uint32_t>(trustedCerts.size() + privateKeys.size() + secretKeys.size()));
    log.LogDataLong("numTrustedCerts", trustedCerts.size());
    log.LogDataLong("numPrivateKeys", privateKeys.size());
    log.LogDataLong("numSecretKeys", secretKeys.size());

    // Entries are grouped by kind, so a file that mixed them comes back in another order. Each
    // carries its own tag, and the reader accepts any order.
    if (!writer.appendAll(trustedCerts)) return log.fail("Failed to append trusted cert.");
    if (!writer.appendAll(secretKeys)) return log.fail("Failed to append secret key.");
    if (!writer.appendAll(privateKeys)) return log.fail("Failed to append private key.");
    // Has to come last: the digest covers every byte written so far, and the reader expects it
    // straight after the entries.
    writer.out.append(keyedDigest(password, writer.out).view());
    // A member of a local object is not moved implicitly on return, so without std::move the whole
    // image would be copied.
    return std::move(writer.out);
}

}  // namespace vantrel
