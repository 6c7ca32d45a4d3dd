#include "crypto/hash/hash.h"

#include "core/data_buffer.h"
#include "core/data_source.h"
#include "core/log_base.h"
#include "core/progress_monitor.h"
#include "core/string_replace.h"
#include "crypto/algorithm_name.h"
#include "crypto/hash/digest.h"
#include "crypto/hash/tree_hash.h"
#include "text/charset/named_encodings.h"

namespace vantrel {
namespace {

struct HashInfo {
    HashId id;
    std::string_view displayName;
    std::string_view lowerCaseName;
    size_t digestSize;
    size_t blockSize;
    std::string_view oid;
    std::string_view nameInAbortMessage;  // empty when data sources are not hashed with it
};

constexpr HashInfo kHashes[] = {
    {HashId::None, "None", "", 16, 0, "", ""},
    {HashId::Sha1, "SHA-1", "sha1", 20, 64, "1.3.14.3.2.26", "Digest SHA1"},
    {HashId::Sha224, "SHA-224", "sha224", 28, 64, "", ""},
    {HashId::Sha256, "SHA-256", "sha256", 32, 64, "2.16.840.1.101.3.4.2.1", "SHA-256"},
    {HashId::Sha384, "SHA-384", "sha384", 48, 128, "2.16.840.1.101.3.4.2.2", "SHA-384"},
    {HashId::Sha512, "SHA-512", "sha512", 64, 128, "2.16.840.1.101.3.4.2.3", "SHA-512"},
    {HashId::Md2, "MD2", "md2", 16, 16, "1.2.840.113549.2.2", "Digest MD2"},
    {HashId::Md4, "MD4", "md4", 16, 64, "", "MD4"},
    {HashId::Md5, "MD5", "md5", 16, 64, "1.2.840.113549.2.5", "Digest MD5"},
    {HashId::Haval, "HAVAL", "haval", 16, 0, "", ""},
    {HashId::Ripemd128, "RIPEMD128", "ripemd128", 16, 64, "", "RIPEMD128"},
    {HashId::Ripemd160, "RIPEMD160", "ripemd160", 20, 64, "", "RIPEMD160"},
    {HashId::Ripemd256, "RIPEMD256", "ripemd256", 32, 64, "", "RIPEMD256"},
    {HashId::Ripemd320, "RIPEMD320", "ripemd320", 40, 64, "", "RIPEMD320"},
    {HashId::Gost, "GOST", "GOST R 34.11-94", 16, 0, "1.2.643.2.2.9", ""},
    {HashId::Sha1_96, "SHA1_96", "", 12, 0, "", "Digest SHA1"},
    {HashId::SslShaMd5, "ssl_shamd5", "", 16, 0, "", ""},
    {HashId::Sha256TreeHash, "SHA256-TREE-HASH", "sha256-tree-hash", 32, 0, "", "SHA256 tree hash"},
    {HashId::Sha256TreeCombine, "SHA256-TREE-COMBINE", "sha256-tree-combine", 32, 0, "", ""},
    {HashId::Sha3_224, "SHA3-224", "sha3-224", 28, 144, "2.16.840.1.101.3.4.2.7", "SHA3"},
    {HashId::Sha3_256, "SHA3-256", "sha3-256", 32, 136, "2.16.840.1.101.3.4.2.8", "SHA3"},
    {HashId::Sha3_384, "SHA3-384", "sha3-384", 48, 104, "2.16.840.1.101.3.4.2.9", "SHA3"},
    {HashId::Sha3_512, "SHA3-512", "sha3-512", 64, 72, "2.16.840.1.101.3.4.2.10", "SHA3"},
    {HashId::Blake2b128, "Blake2b-128", "", 16, 0, "", ""},
    {HashId::Blake2b224, "Blake2b-224", "", 28, 0, "", ""},
    {HashId::Blake2b256, "Blake2b-256", "", 32, 0, "", ""},
    {HashId::Blake2b384, "Blake2b-384", "", 48, 0, "", ""},
    {HashId::Blake2b512, "Blake2b-512", "", 64, 0, "", ""},
};

const HashInfo& infoOf(HashId id) {
    for (const HashInfo& info : kHashes) {
        if (info.id == id) return info;
    }
    return kHashes[0];
}

using Rule = NameRule<HashId>;
using enum NameMatch;

// The sizes within a family; the first rule that matches decides.
constexpr Rule kSha3Sizes[] = {{Contains, "256", HashId::Sha3_256},
                               {Contains, "384", HashId::Sha3_384},
                               {Contains, "512", HashId::Sha3_512},
                               {Contains, "224", HashId::Sha3_224}};
constexpr Rule kBlake2bSizes[] = {{Contains, "256", HashId::Blake2b256},
                                  {Contains, "384", HashId::Blake2b384},
                                  {Contains, "512", HashId::Blake2b512},
                                  {Contains, "224", HashId::Blake2b224},
                                  {Contains, "128", HashId::Blake2b128}};

constexpr Rule kLenientNames[] = {
    {Contains, "sha196", HashId::Sha1_96},
    {Contains, "sha1", HashId::Sha1},
    {Equals, "sha384", HashId::Sha384},
    {Contains, "sha3", HashId::Sha3_256},
    {Contains, "sha256", HashId::Sha256},
    {Contains, "sha512", HashId::Sha512},
    // Before MD2, which "ripemd256" contains.
    {Contains, "ripemd128", HashId::Ripemd128},
    {Contains, "ripemd160", HashId::Ripemd160},
    {Contains, "ripemd256", HashId::Ripemd256},
    {Contains, "ripemd320", HashId::Ripemd320},
    {Contains, "md5", HashId::Md5},
    {Contains, "md2", HashId::Md2},
    {Contains, "md4", HashId::Md4},
    {Contains, "gost", HashId::Gost},
    {Contains, "blake2b", HashId::Blake2b256},
    {Equals, "none", HashId::None},
};

constexpr Rule kStrictNames[] = {
    {Equals, "sha1", HashId::Sha1},
    {Equals, "sha256", HashId::Sha256},
    {Equals, "sha384", HashId::Sha384},
    {Equals, "sha512", HashId::Sha512},
    {Contains, "sha3", HashId::Sha3_256},
    {Equals, "md2", HashId::Md2},
    {Equals, "md4", HashId::Md4},
    {Equals, "md5", HashId::Md5},
    {Equals, "ripemd128", HashId::Ripemd128},
    {Equals, "ripemd160", HashId::Ripemd160},
    {Equals, "ripemd256", HashId::Ripemd256},
    {Equals, "ripemd320", HashId::Ripemd320},
    {Equals, "haval", HashId::Haval},
    {Contains, "gost", HashId::Gost},
    {Contains, "sha256treehash", HashId::Sha256TreeHash},
    {Contains, "sha256treecombine", HashId::Sha256TreeCombine},
    {Contains, "blake2b", HashId::Blake2b256},
};

HashId lookUpHash(std::string_view name, std::span<const Rule> rules) {
    const HashId id = matchName(name, rules).value_or(HashId::Sha1);
    if (id == HashId::Sha3_256) return matchName<HashId>(name, kSha3Sizes).value_or(id);
    if (id == HashId::Blake2b256) return matchName<HashId>(name, kBlake2bSizes).value_or(id);
    return id;
}

template <class Algorithm>
bool digestSource(_vnDataSource& source, Algorithm algorithm, std::string_view name, DataBuffer* copy, DataBuffer& out,
                  ProgressMonitor& progress, LogBase& log) {
    DataBuffer buffer;
    buffer.extend(kStreamBlockSize);
    while (const std::optional<size_t> count = source.read(buffer, log)) {
        if (*count == 0) {
            out.append(algorithm.finalize().view());
            return true;
        }
        const ByteView chunk(buffer.data(), *count);
        if (copy) copy->append(chunk);
        algorithm.update(chunk);
        if (progress.consumeProgress(*count, log)) return log.fail(std::string(name) + " aborted by application");
    }
    return false;
}

std::string plainHashName(std::string_view name) {
    std::string plain = normalizeAlgorithmName(name, " \t-_");
    replaceAllOccurances(plain, "digest", "");
    return plain;
}

}  // namespace

HashId _vnHash::hashId(std::string_view name) {
    const std::string plain = plainHashName(name);
    const HashId id = lookUpHash(plain, kLenientNames);
    if (id != HashId::Sha256 || plain.find("tree") == std::string::npos) return id;
    return plain.find("combine") == std::string::npos ? HashId::Sha256TreeHash : HashId::Sha256TreeCombine;
}

std::optional<HashId> _vnHash::hashIdOfOwnName(std::string_view name) {
    const HashId id = hashId(name);
    if (plainHashName(name) != plainHashName(hashName(id))) return std::nullopt;
    return id;
}

std::optional<HashId> _vnHash::hashIdToVerify(std::string_view name, LogBase& log) {
    const auto id = hashIdOfOwnName(name);
    if (!id) {
        log.LogError("The hash algorithm is not one that signatures are verified with.");
        log.LogData("hashAlgorithm", name);
    }
    return id;
}

HashId _vnHash::hashNameToId(std::string_view name) {
    return lookUpHash(normalizeAlgorithmName(name), kStrictNames);
}

std::string_view _vnHash::hashName(HashId id) {
    return infoOf(id).displayName;
}

std::string _vnHash::hashNameCompact(HashId id) {
    std::string name(hashName(id));
    std::erase(name, '-');
    return name;
}

std::string_view _vnHash::hashIdToName(HashId id) {
    const std::string_view name = infoOf(id).lowerCaseName;
    return name.empty() ? "sha1" : name;
}

void _vnHash::logHashName(HashId id, LogBase& log) {
    log.LogData("hashAlg", hashName(id));
}

size_t _vnHash::hashLen(HashId id) {
    return infoOf(id).digestSize;
}

size_t _vnHash::blockLen(HashId id) {
    return infoOf(id).blockSize;
}

HashId _vnHash::oidToHashId(std::string_view oid) {
    for (const HashInfo& info : kHashes) {
        if (info.oid == oid && info.id != HashId::Gost) return info.id;
    }
    return HashId::None;
}

std::string_view _vnHash::hashIdToOidText(HashId id) {
    return infoOf(id).oid;
}

std::string_view _vnHash::hashIdToAlgId(HashId id) {
    return id == HashId::Gost ? "" : hashIdToOidText(id);
}

std::string_view _vnHash::hashNameToOidStr(std::string_view name) {
    return hashIdToOidText(hashId(name));
}

std::string_view _vnHash::calgToOid(uint32_t algorithm) {
    static constexpr std::pair<uint32_t, HashId> kAlgorithms[] = {
        {0x8001, HashId::Md2},    {0x8003, HashId::Md5},    {0x8004, HashId::Sha1},
        {0x800C, HashId::Sha256}, {0x800D, HashId::Sha384}, {0x800E, HashId::Sha512},
    };
    for (const auto& [number, id] : kAlgorithms) {
        if (number == algorithm) return hashIdToOidText(id);
    }
    return {};
}

MacId _vnHash::macNameToId(std::string_view name) {
    static constexpr NameRule<MacId> kNames[] = {{BeginsWith, "poly", MacId::Poly1305}, {Equals, "umac", MacId::Umac}};
    return matchName<MacId>(normalizeAlgorithmName(name), kNames).value_or(MacId::Hmac);
}

std::string_view _vnHash::macIdToName(MacId id) {
    if (id == MacId::Poly1305) return "poly1305";
    return id == MacId::Umac ? "umac" : "hmac";
}

DigestValue _vnHash::hashBytes(ByteView data, HashId id) {
    if (id == HashId::Sha256TreeHash) return Sha256TreeHash::treeHashBytes(data);
    if (id == HashId::Sha256TreeCombine) return Sha256TreeHash::treeCombine(data).value_or(DigestValue(hashLen(id)));
    return Digest(id).update(data).finalize();
}

void _vnHash::doHash(ByteView data, HashId id, DataBuffer& out) {
    out.append(hashBytes(data, id).view());
}

DigestValue _vnHash::hashBufferSet(std::initializer_list<ByteView> pieces, HashId id) {
    Digest digest(id);
    for (const ByteView piece : pieces) digest.update(piece);
    return digest.finalize();
}

bool _vnHash::hashDataSource(_vnDataSource& source, HashId id, DataBuffer* copy, DataBuffer& out,
                             ProgressMonitor& progress, LogBase& log) {
    const std::string_view name = infoOf(id).nameInAbortMessage;
    if (name.empty()) {
        log.LogError("Invalid hash algorithm ID for hashing data source");
        log.LogDataLong("hashAlg", static_cast<int>(id));
        return false;
    }
    if (id == HashId::Sha256TreeHash) return digestSource(source, Sha256TreeHash(), name, copy, out, progress, log);
    return digestSource(source, Digest(id), name, copy, out, progress, log);
}

bool _vnHash::hashDataSource(_vnDataSource& source, Haval2 haval, DataBuffer& out, ProgressMonitor& progress,
                             LogBase& log) {
    return digestSource(source, Digest(haval), "Haval hash", nullptr, out, progress, log);
}

void LogDataHash(std::string_view tag, std::string_view hashName, std::string_view encoding, ByteView data,
                 LogBase& log) {
    if (log.silent()) return;
    std::string text;
    encodeBytesByName(encoding, _vnHash::hashBytes(data, _vnHash::hashId(hashName)), text);
    log.LogData(tag, text);
}

}  // namespace vantrel
