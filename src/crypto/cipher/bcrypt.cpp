/*
 * Hashes passwords with bcrypt and derives keys with its PBKDF form, both on the Blowfish state's
 * costly key expansion. For a password, the salt text is parsed into prefix, cost and bytes, the
 * state is expanded 2^cost times with key and salt, and a fixed text encrypted under it becomes
 * the hash. hashPassword makes a fresh salt text and sends it down the same path. The PBKDF form
 * hashes password and salt with SHA-512 first, uses a fixed number of expansions, and repeats the
 * whole hash for each round.
 */
#include "crypto/cipher/bcrypt.h"

#include "core/base64.h"
#include "core/data_buffer.h"
#include "core/log_base.h"
#include "core/string_number.h"
#include "crypto/cipher/blowfish.h"
#include "crypto/hash/hash.h"

namespace vantrel {
namespace {

constexpr size_t kSaltSize = 16;
constexpr size_t kSaltTextSize = 22;
// The encrypted text has 24 bytes, but the bcrypt format keeps only 23 of them, which make 31
// letters.
constexpr size_t kHashSize = 23;
constexpr size_t kLongestKey = 72;
constexpr size_t kPbkdfBlockSize = 32;

// bcrypt's base64 is the standard one with its letters in another order and no padding.
constexpr std::string_view kBcryptAlphabet = "./ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::string_view kStandardAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Stops at the first letter that is not in the alphabet.
std::string changeAlphabet(std::string_view text, std::string_view from, std::string_view to) {
    std::string result;
    for (const char letter : text.substr(0, text.find_first_not_of(from))) result += to[from.find(letter)];
    return result;
}

std::string toBcryptBase64(ByteView bytes) {
    // The padding sign is not in the alphabet, so the conversion stops before it: 16 bytes give 22
    // letters.
    return changeAlphabet(toBase64(bytes), kStandardAlphabet, kBcryptAlphabet);
}

struct Salt {
    // Only a view, so the text it was cut from must outlive the salt.
    std::string_view prefix;
    int cost = 0;
    DataBuffer bytes;

    // "$2$" has three characters, "$2a$" and "$2b$" have four.
    bool hasMinorVersion() const { return prefix.size() > 3; }
    std::string text() const {
        // The cost always takes two digits, so 5 is written as 05.
        return std::string(prefix) + (cost < 10 ? "0" : "") + std::to_string(cost) + '$' + toBcryptBase64(bytes);
    }
};

std::optional<Salt> parseSalt(std::string_view text, LogBase& log) {
    // With eight characters, at least four are left after the prefix, enough for the fixed
    // positions read below.
    if (text.size() < 8) return log.fail("salt is too short.");
    if (!text.starts_with("$2")) return log.fail("The salt version is invalid.  Must begin with $2");
    if (text[2] != '$' && !text.starts_with("$2a$") && !text.starts_with("$2b$")) {
        return log.fail("The salt revision version is invalid.  Must equal 'a' or 'b'");
    }
    Salt salt;
    salt.prefix = text.substr(0, text[2] == '$' ? 3 : 4);
    text.remove_prefix(salt.prefix.size());
    if (static_cast<signed char>(text[2]) > '$') return log.fail("The number of rounds is missing.");
    salt.cost = intValue(text.substr(0, 2));
    if (log.verbose()) log.LogDataLong("costFactor", salt.cost);

    const std::string_view saltText = text.substr(3, kSaltTextSize);
    if (saltText.size() < kSaltTextSize) return log.fail("salt is too short..");
    // A letter outside the alphabet cuts the text short, so fewer than 16 bytes come out and the
    // size check below rejects the salt.
    salt.bytes = decodeBase64(changeAlphabet(saltText, kBcryptAlphabet, kStandardAlphabet));
    if (log.verbose()) {
        log.LogData("sbSalt", saltText);
        log.LogDataLong("dbSaltLen1", salt.bytes.size());
        log.LogDataHex("dbSaltHex", salt.bytes);
    }
    if (salt.cost < 4 || salt.cost > 31) return log.fail("Number of rounds must be between 4 and 31 inclusive.");
    if (salt.bytes.size() != kSaltSize) return log.fail("Salt must be 16 bytes.");
    return salt;
}

// Encrypts a fixed text 64 times, and writes its words with `store`.
DigestValue encryptText(const BlowfishState& state, std::string_view text, void (*store)(uint8_t*, uint32_t)) {
    DigestValue result(text.size());
    for (size_t offset = 0; offset < text.size(); offset += 8) {
        uint32_t left = loadBe32(&asBytes(text)[offset]);
        uint32_t right = loadBe32(&asBytes(text)[offset + 4]);
        // Both halves are replaced in place, so each pass encrypts the result of the one before.
        for (int i = 0; i < 64; ++i) state.encrypt(left, right);
        store(result.data() + offset, left);
        store(result.data() + offset + 4, right);
    }
    return result;
}

DigestValue eksBlowfish(const Salt& salt, ByteView key) {
    BlowfishState state;
    state.expandState(key, salt.bytes);
    // Each step in cost doubles the work: 10 means 1024 passes, 11 means 2048. The count is 64
    // bits wide, so a cost of 31 cannot overflow it.
    for (uint64_t i = 0; i < uint64_t{1} << salt.cost; ++i) {
        // Key first, then salt. bcryptHashPbkdf has the opposite order and stores its words
        // little-endian; swapping either changes every hash.
        state.expandState(key);
        state.expandState(salt.bytes);
    }
    return encryptText(state, "OrpheanBeholderScryDoubt", storeBe32);
}

DigestValue bcryptHashPbkdf(ByteView passwordHash, ByteView saltHash) {
    BlowfishState state;
    state.expandState(passwordHash, saltHash);
    for (int i = 0; i < 64; ++i) {
        state.expandState(saltHash);
        state.expandState(passwordHash);
    }
    return encryptText(state, "OxychromaticBlowfishSwatDynamite", storeLe32);
}

DigestValue pbkdfBlock(ByteView passwordHash, ByteView salt, uint32_t rounds, uint32_t blockNumber) {
    uint8_t number[4];
    storeBe32(number, blockNumber);
    DigestValue link = bcryptHashPbkdf(passwordHash, _vnHash::hashBufferSet({salt, number}, HashId::Sha512));
    // The block collects the xor of all links, while each new link is made from the hash of the
    // previous one alone. The first link is already in, so the loop starts at 1.
    DigestValue block = link;
    for (uint32_t round = 1; round < rounds; ++round) {
        link = bcryptHashPbkdf(passwordHash, _vnHash::hashBytes(link, HashId::Sha512));
        xorBytes(link, block.data(), block.data());
    }
    return block;
}

}  // namespace

std::string _vnBcrypt::genSalt(int cost, std::string_view prefix) {
    // Cost and prefix are not checked here; in hashPassword, a bad value is rejected when
    // parseSalt reads the text back.
    Salt salt{prefix, cost, DataBuffer(kSaltSize)};
    fillRandom(salt.bytes);
    return salt.text();
}

std::optional<std::string> _vnBcrypt::bcryptHash(std::string_view password, std::string_view saltText, LogBase& log) {
    const std::optional<Salt> salt = parseSalt(saltText, log);
    if (!salt) return std::nullopt;
    // The key ends at the first zero byte, so whatever follows it in the password has no effect.
    password = password.substr(0, password.find('\0'));
    // From version 2a on, the terminating zero byte belongs to the key.
    const size_t keySize = password.size() + (salt->hasMinorVersion() ? 1 : 0);
    const DigestValue hash = eksBlowfish(*salt, SecretBytes<kLongestKey>(asBytes(password)).first(keySize));
    return salt->text() + toBcryptBase64(hash.view().first(kHashSize));
}

std::optional<std::string> _vnBcrypt::hashPassword(std::string_view password, int cost, std::string_view prefix,
                                                   LogBase& log) {
    return bcryptHash(password, genSalt(cost, prefix), log);
}

bool _vnBcrypt::bcryptPbkdf(ByteView password, ByteView salt, uint32_t rounds, size_t keySize, DataBuffer& out,
                            LogBase& log) {
    constexpr size_t kLongestSalt = 1 << 20;
    LogContextExitor context(log, "bcryptPbkdf");
    out.clear();
    out.setSecure();
    // Runs after the output is cleared, so a refused call leaves it empty.
    if (rounds == 0 || password.empty() || salt.empty() || salt.size() > kLongestSalt) return false;
    if (keySize == 0 || keySize > kPbkdfBlockSize * kPbkdfBlockSize) return false;

    // The blocks are interleaved, so that every part of the key costs all of them.
    const SecretBytes<kMaxDigestSize> passwordHash(_vnHash::hashBytes(password, HashId::Sha512));
    // Rounded up: 48 bytes need two blocks.
    const size_t blockCount = (keySize + kPbkdfBlockSize - 1) / kPbkdfBlockSize;
    out.resize(keySize);
    for (uint32_t index = 0; index < blockCount; ++index) {
        const DigestValue block = pbkdfBlock(passwordHash, salt, rounds, index + 1);
        // For 48 bytes, the first block fills places 0, 2, 4 up to 46 and the second the odd ones,
        // each using its first 24 bytes.
        for (size_t place = index; place < keySize; place += blockCount) out[place] = block[place / blockCount];
    }
    return true;
}

}  // namespace vantrel
