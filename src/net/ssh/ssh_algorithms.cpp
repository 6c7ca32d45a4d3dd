/*
 * Decides which algorithms an SSH client connection uses. Constant tables map the protocol names
 * to ids and parameters. buildSshOffer makes the client's preference lists, adjusted to the
 * server's version line, and buildKexInit writes them as the KEXINIT payload. When the server's
 * KEXINIT arrives, negotiateSshAlgorithms compares its lists with the same offer and fills
 * SshNegotiated, from which computeKexBits derives its two sizes. The offer passed to negotiation
 * must be the one that was sent, or the two sides can settle on different algorithms.
 */
#include "net/ssh/ssh_algorithms.h"

#include <algorithm>

#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_search.h"
#include "core/string_split.h"
#include "crypto/keys/ssh_message.h"
#include "net/ssh/ssh_fields.h"
#include "net/ssh/ssh_message_numbers.h"
#include "net/ssh/ssh_transport.h"
#include "platform/entropy.h"

namespace vantrel {
namespace {

// Row order carries no preference, since the offered lists are written out separately. Names and
// ids must stay unique, because each lookup returns the first match. A new cipher needs a row here
// and a place in the lists of offeredCiphers.
constexpr SshCipherRow kCiphers[] = {
    {"chacha20-poly1305@openssh.com", 13, SshCipherKind::ChaChaPoly, 64, 0, 8, "chacha20-poly1305@openssh.com"},
    {"aes128-ctr", 10, SshCipherKind::AesCtr, 16, 16, 16, "AES 128 CTR"},
    {"aes256-ctr", 9, SshCipherKind::AesCtr, 32, 16, 16, "AES 256 CTR"},
    {"aes192-ctr", 11, SshCipherKind::AesCtr, 24, 16, 16, "AES 192 CTR"},
    {"aes128-cbc", 2, SshCipherKind::AesCbc, 16, 16, 16, "AES 128 CBC"},
    {"aes256-cbc", 1, SshCipherKind::AesCbc, 32, 16, 16, "AES 256 CBC"},
    {"aes192-cbc", 12, SshCipherKind::AesCbc, 24, 16, 16, "AES 192 CBC"},
    {"twofish256-cbc", 3, SshCipherKind::TwofishCbc, 32, 16, 16, "Twofish 256"},
    {"twofish128-cbc", 4, SshCipherKind::TwofishCbc, 16, 16, 16, "Twofish 128"},
    {"blowfish-cbc", 5, SshCipherKind::BlowfishCbc, 16, 8, 8, "Blowfish 128"},
    {"3des-cbc", 6, SshCipherKind::TripleDesCbc, 24, 8, 8, "3DES"},
    {"arcfour128", 7, SshCipherKind::Arc4, 16, 0, 8, "arcfour128"},
    {"arcfour256", 8, SshCipherKind::Arc4, 32, 0, 8, "arcfour256"},
};
// Fallback for ids that no row has. It is kept out of kCiphers so that a lookup by name does not
// find "none".
constexpr SshCipherRow kNoCipher = {"none", 0, SshCipherKind::None, 0, 0, 8, "none"};

// The last column is true for exactly the names with "-etm", where the MAC covers the encrypted
// packet. hmac-sha1-96 has a 20-byte key but sends only the first 12 bytes of the hash.
constexpr SshMacRow kMacs[] = {
    {"hmac-sha1", 1, HashId::Sha1, 20, 20, false},
    {"hmac-sha1-etm@openssh.com", 7, HashId::Sha1, 20, 20, true},
    {"hmac-sha2-256-etm@openssh.com", 8, HashId::Sha256, 32, 32, true},
    {"hmac-sha2-512-etm@openssh.com", 9, HashId::Sha512, 64, 64, true},
    {"hmac-sha2-256", 3, HashId::Sha256, 32, 32, false},
    {"hmac-sha2-512", 4, HashId::Sha512, 64, 64, false},
    {"hmac-ripemd160", 5, HashId::Ripemd160, 20, 20, false},
    {"hmac-sha1-96", 6, HashId::Sha1, 20, 12, false},
    {"hmac-md5", 2, HashId::Md5, 16, 16, false},
};
constexpr SshMacRow kNoMac = {"none", 0, HashId::None, 0, 0, false};

// The hash column also limits the result of computeKexBits. For the fixed groups the number is the
// Oakley group, which is why diffie-hellman-group1-sha1 has 2: SSH's "group1" is Oakley group 2.
constexpr SshKexRow kKexMethods[] = {
    {"curve25519-sha256@libssh.org", 25519, SshKexKind::Curve25519, HashId::Sha256, 0, ""},
    {"ecdh-sha2-nistp256", 1256, SshKexKind::Ecdh, HashId::Sha256, 0, "secp256r1"},
    {"ecdh-sha2-nistp384", 1384, SshKexKind::Ecdh, HashId::Sha384, 0, "secp384r1"},
    {"ecdh-sha2-nistp521", 1521, SshKexKind::Ecdh, HashId::Sha512, 0, "secp521r1"},
    {"diffie-hellman-group-exchange-sha256", 256, SshKexKind::GroupExchange, HashId::Sha256, 0, ""},
    {"diffie-hellman-group-exchange-sha1", 160, SshKexKind::GroupExchange, HashId::Sha1, 0, ""},
    {"diffie-hellman-group14-sha1", 14, SshKexKind::FixedGroup, HashId::Sha1, 14, ""},
    {"diffie-hellman-group1-sha1", 1, SshKexKind::FixedGroup, HashId::Sha1, 2, ""},
    {"diffie-hellman-group14-sha256", 14256, SshKexKind::FixedGroup, HashId::Sha256, 14, ""},
    {"diffie-hellman-group16-sha512", 16512, SshKexKind::FixedGroup, HashId::Sha512, 16, ""},
    {"diffie-hellman-group18-sha512", 18512, SshKexKind::FixedGroup, HashId::Sha512, 18, ""},
};

constexpr SshHostKeyRow kHostKeys[] = {
    {"ssh-rsa", 1},      {"ssh-dss", 2},      {"ecdsa-sha2-nistp256", 3}, {"ssh-ed25519", 4},
    {"rsa-sha2-256", 5}, {"rsa-sha2-512", 6}, {"ecdsa-sha2-nistp384", 7}, {"ecdsa-sha2-nistp521", 8},
};

// Exact match on the whole name. The result points into the constant table, so it stays valid for
// the life of the program; null means that no row has the name.
template <class Row, size_t kCount>
const Row* findByName(const Row (&rows)[kCount], std::string_view name) {
    const auto found = std::ranges::find(rows, name, &Row::name);
    return found == std::end(rows) ? nullptr : found;
}

// Used when no server rule applies. The order is the preference, as the first name that the server
// also has wins.
constexpr std::string_view kDefaultKex =
    "curve25519-sha256@libssh.org,ecdh-sha2-nistp256,ecdh-sha2-nistp384,ecdh-sha2-nistp521,"
    "diffie-hellman-group14-sha256,diffie-hellman-group1-sha1,diffie-hellman-group14-sha1,"
    "diffie-hellman-group16-sha512,diffie-hellman-group18-sha512,diffie-hellman-group-exchange-sha256,"
    "diffie-hellman-group-exchange-sha1";
constexpr std::string_view kEcdhFirst =
    "curve25519-sha256@libssh.org,ecdh-sha2-nistp256,ecdh-sha2-nistp384,ecdh-sha2-nistp521,";

// The kex lists that some servers need, tested in order on the server's line.
struct ServerKexRule {
    // Text looked for anywhere in the server's line.
    std::string_view marker;
    std::string_view unless;
    std::string_view rest;  // after the ECDH methods
};
// The first rule that applies ends the search, so a more specific marker has to come before a
// broader one. Every list here leaves out group16 and group18.
constexpr ServerKexRule kServerKexRules[] = {
    {"Cleo", "",
     "diffie-hellman-group14-sha1,diffie-hellman-group1-sha1,diffie-hellman-group-exchange-sha256,"
     "diffie-hellman-group-exchange-sha1,diffie-hellman-group14-sha256"},
    {"Erlang", "",
     "diffie-hellman-group14-sha1,diffie-hellman-group1-sha1,diffie-hellman-group-exchange-sha256,"
     "diffie-hellman-group-exchange-sha1,diffie-hellman-group14-sha256"},
    {"wodFTPD 3", "",
     "diffie-hellman-group14-sha1,diffie-hellman-group1-sha1,diffie-hellman-group-exchange-sha256,"
     "diffie-hellman-group-exchange-sha1"},
    {"SSHD-CORE-0", "",
     "diffie-hellman-group14-sha1,diffie-hellman-group1-sha1,diffie-hellman-group-exchange-sha256,"
     "diffie-hellman-group-exchange-sha1"},
    {"7.7.1.0_openssh", "7.7.1.0_openssh TDI",
     "diffie-hellman-group14-sha256,diffie-hellman-group14-sha1,diffie-hellman-group1-sha1"},
    {"SSH-2.0-EIKONA", "",
     "diffie-hellman-group-exchange-sha256,diffie-hellman-group-exchange-sha1,diffie-hellman-group1-sha1,"
     "diffie-hellman-group14-sha1"},
};

// Deletes the text wherever it occurs, then repairs the commas: taking b from "a,b,c" gives "a,,c"
// and then "a,c". The match is not tied to whole entries, so the name must not be part of a longer
// entry, and it must not be empty or the first loop would not end.
std::string removeName(std::string list, std::string_view name) {
    for (size_t at; (at = list.find(name)) != std::string::npos;) list.erase(at, name.size());
    for (size_t at; (at = list.find(",,")) != std::string::npos;) list.erase(at, 1);
    if (!list.empty() && list.back() == ',') list.pop_back();
    if (!list.empty() && list.front() == ',') list.erase(0, 1);
    return list;
}

std::string offeredKex(std::string_view server, LogBase& log) {
    std::string list(kDefaultKex);
    for (const ServerKexRule& rule : kServerKexRules) {
        if (!containsSubstring(server, rule.marker)) continue;
        if (!rule.unless.empty() && containsSubstring(server, rule.unless)) continue;
        // The rule replaces the default list as a whole; nothing is merged. kEcdhFirst ends in a
        // comma, so the rest can follow directly.
        list = std::string(kEcdhFirst) + std::string(rule.rest);
        break;
    }
    // The two narrower options are looked at only once this one is reported, and they are applied
    // last so that they also cut names brought in by a server rule.
    if (log.hasUncommonOption("no-diffie-hellman")) {
        if (log.hasUncommonOption("no-diffie-hellman-group-exchange-sha1"))
            list = removeName(list, "diffie-hellman-group-exchange-sha1");
        if (log.hasUncommonOption("no-diffie-hellman-group1-sha1"))
            list = removeName(list, "diffie-hellman-group1-sha1");
    }
    return list;
}

std::string offeredCiphers(const SshSettings& settings, std::string_view server) {
    // A forced value goes out exactly as given, ahead of every server rule and without a check
    // against kCiphers. This is how a name without a row can reach chooseFromTable.
    if (!settings.forceCipher.empty()) return settings.forceCipher;
    if (server.starts_with("SSH-2.0-ISS_SSH"))
        return "aes256-ctr,aes256-cbc,chacha20-poly1305@openssh.com,aes128-ctr,aes192-ctr,aes128-cbc,aes192-cbc";
    if (containsSubstring(server, "wodFTPD 2.1.4"))
        return "aes128-cbc,twofish128-cbc,blowfish-cbc,3des-cbc,arcfour128,arcfour256";
    constexpr std::string_view cbc =
        "aes128-cbc,aes256-cbc,aes192-cbc,twofish256-cbc,twofish128-cbc,blowfish-cbc,3des-cbc,arcfour128,arcfour256";
    // Servers that preferCtrFor turns down get the CBC and arcfour names before the CTR ones, but
    // CTR is still offered as a last choice.
    if (!preferCtrFor(server))
        return "chacha20-poly1305@openssh.com," + std::string(cbc) + ",aes128-ctr,aes256-ctr,aes192-ctr";
    // This server gets the usual order without chacha20-poly1305.
    if (containsSubstring(server, "SSH-2.0-CoreFTP-0.3")) return "aes128-ctr,aes256-ctr,aes192-ctr," + std::string(cbc);
    return "chacha20-poly1305@openssh.com,aes128-ctr,aes256-ctr,aes192-ctr," + std::string(cbc);
}

// Puts the encrypt-then-MAC names in front of the plain ones. The two Prefer options change only
// the order within that first part, so they have no effect together with NoSshEtm; if both are
// set, PreferSshSha256 wins.
std::string offeredMacs(std::string_view server, LogBase& log) {
    std::string list;
    if (!log.hasUncommonOption("NoSshEtm")) {
        if (log.hasUncommonOption("PreferSshSha256"))
            list = "hmac-sha2-256-etm@openssh.com,hmac-sha2-512-etm@openssh.com,hmac-sha1-etm@openssh.com,";
        else if (log.hasUncommonOption("PreferSshSha512"))
            list = "hmac-sha2-512-etm@openssh.com,hmac-sha1-etm@openssh.com,hmac-sha2-256-etm@openssh.com,";
        else
            list = "hmac-sha1-etm@openssh.com,hmac-sha2-256-etm@openssh.com,hmac-sha2-512-etm@openssh.com,";
    }
    // No "none": a server that offers only that would get packets without integrity.
    if (containsSubstring(server, "SSH-2.0-CoreFTP-0.3") || server.starts_with("SSH-2.0-ISS_SSH"))
        return list + "hmac-sha2-256,hmac-sha2-512,hmac-sha1,hmac-ripemd160,hmac-sha1-96,hmac-md5";
    // The first part is either empty or ends in a comma, so joining never leaves a stray
    // separator.
    return list + "hmac-sha1,hmac-sha2-256,hmac-sha2-512,hmac-ripemd160,hmac-sha1-96,hmac-md5";
}

bool contains(std::span<const std::string_view> names, std::string_view name) {
    return nameListContains(name, names);
}

// Our order decides; the server's only says what it has.
std::string_view chooseFrom(std::string_view offered, std::span<const std::string_view> server) {
    // With "aes128-ctr,aes256-ctr" offered and a server that lists aes256-ctr first, the result is
    // aes128-ctr. An empty result means nothing in common. Empty entries are skipped so that a
    // stray comma in a forced list cannot be taken for a match.
    for (const std::string_view name : split(offered, ',')) {
        if (!name.empty() && contains(server, name)) return name;
    }
    return {};
}

void logList(std::string_view context, std::span<const std::string_view> names, LogBase& log) {
    const LogContextExitor section(log, context);
    for (const std::string_view name : names) log.LogData("algorithm", name);
}

std::string joined(std::span<const std::string_view> names) {
    std::string text;
    for (const std::string_view name : names) {
        if (!text.empty()) text += ',';
        text += name;
    }
    return text;
}

}  // namespace

// False for OpenSSH 3.x and 4.0 to 4.2, true for everything else, including a line that is not
// recognised. The dot after the 3 keeps the marker to major version 3.
bool preferCtrFor(std::string_view server) {
    for (const std::string_view old :
         {"SSH-2.0-OpenSSH_4.0", "SSH-2.0-OpenSSH_4.1", "SSH-2.0-OpenSSH_4.2", "SSH-2.0-OpenSSH_3."})
        if (containsSubstring(server, old)) return false;
    return true;
}

const SshCipherRow* findSshCipher(std::string_view name) {
    return findByName(kCiphers, name);
}
// Never fails: an id without a row, 0 included, gives kNoCipher. Callers can use the reference
// without a null check, but must look at the kind to notice that case.
const SshCipherRow& sshCipherById(uint32_t id) {
    const auto found = std::ranges::find(kCiphers, id, &SshCipherRow::id);
    return found == std::end(kCiphers) ? kNoCipher : *found;
}
const SshMacRow* findSshMac(std::string_view name) {
    return findByName(kMacs, name);
}
// Same contract as sshCipherById, with kNoMac as the fallback.
const SshMacRow& sshMacById(uint32_t id) {
    const auto found = std::ranges::find(kMacs, id, &SshMacRow::id);
    return found == std::end(kMacs) ? kNoMac : *found;
}
const SshKexRow* findSshKex(std::string_view name) {
    return findByName(kKexMethods, name);
}
const SshHostKeyRow* findSshHostKey(std::string_view name) {
    return findByName(kHostKeys, name);
}
// An empty view stands for an unknown id.
std::string_view sshHostKeyName(uint32_t id) {
    const auto found = std::ranges::find(kHostKeys, id, &SshHostKeyRow::id);
    return found == std::end(kHostKeys) ? std::string_view() : found->name;
}

// Needs the server's version line, so it can run only after that line has been read. It may also
// change the caller's settings: the compression flag is left as the server rules set it, not just
// used for this offer.
SshOffer buildSshOffer(SshSettings& settings, std::string_view server, LogBase& log) {
    SshOffer offer;
    offer.kex = offeredKex(server, log);
    offer.hostKey = settings.preferRsaHostKey ? "ssh-rsa,ssh-dss," : "ssh-dss,ssh-rsa,";
    offer.hostKey +=
        "ecdsa-sha2-nistp256,rsa-sha2-256,rsa-sha2-512,ssh-ed25519,ecdsa-sha2-nistp384,ecdsa-sha2-nistp521";
    offer.cipher = offeredCiphers(settings, server);
    offer.mac = offeredMacs(server, log);
    // These overrides must come before the compression list is built from the flag. If both
    // markers were present, the second would win.
    if (containsSubstring(server, "S-Filer Portal Server version 4")) settings.enableCompression = false;
    if (containsSubstring(server, "SSH-2.0-Unknown")) settings.enableCompression = true;
    offer.compression = settings.enableCompression ? "zlib,zlib@openssh.com,none" : "none";
    if (log.verbose()) {
        log.LogData("kexPrefList", offer.kex);
        log.LogDataBool("preferRsaHostKeyAlgorithm", settings.preferRsaHostKey);
        log.LogData("hostKeyPrefList", offer.hostKey);
        log.LogData("cipherPrefList", offer.cipher);
        log.LogData("macPrefList", offer.mac);
        log.LogDataBool("allowCompression", settings.enableCompression);
    }
    return offer;
}

// Writes the fields in the order that SSH fixes for KEXINIT. The exchange hash covers this payload
// byte for byte, and the random cookie makes each call's result different, so the payload that was
// sent has to be kept rather than built again.
DataBuffer buildKexInit(const SshOffer& offer, bool strictMarker) {
    DataBuffer payload;
    payload.appendChar(ssh_msg::kKexInit);
    fillRandom(payload.extend(16));
    // The marker goes into a copy. offer.kex stays free of it, so chooseFrom can never pick the
    // marker as a key exchange method.
    const std::string kex = strictMarker ? offer.kex + ',' + std::string(kStrictKexClientMarker) : offer.kex;
    // Cipher, MAC and compression appear twice because SSH has a separate list for each direction;
    // this client offers the same for both.
    for (const std::string* list : {&kex, &offer.hostKey, &offer.cipher, &offer.cipher, &offer.mac, &offer.mac,
                                    &offer.compression, &offer.compression})
        SshMessage::pack_string(*list, payload);
    // Two empty language lists, then the flag saying that no guessed key exchange packet follows,
    // then the reserved zero.
    SshMessage::pack_string("", payload);
    SshMessage::pack_string("", payload);
    SshMessage::pack_bool(false, payload);
    SshMessage::pack_uint32(0, payload);
    return payload;
}

namespace {

/// Where one direction's choices come from and go, and what its log says of them.
struct DirectionSlots {
    KexInitList cipherList, macList, compressionList;
    // Pointers to members let the same loop body fill the incoming or the outgoing fields. The ids
    // live in SshNegotiated itself and the names in its names member.
    uint32_t SshNegotiated::*cipher;
    uint32_t SshNegotiated::*mac;
    uint32_t SshNegotiated::*compression;
    std::string SshAlgorithms::*cipherName;
    std::string SshAlgorithms::*macName;
    std::string SshAlgorithms::*compressionName;
    std::string_view cipherTag, macTag, compressionTag;
    // Logged by negotiateSshAlgorithms after the more general message of the helper, to tell which
    // direction failed.
    std::string_view cipherFailure, macFailure, compressionFailure;
};

// Server to client first: the order of the choices, and so of the log lines and of the failure left.
constexpr DirectionSlots kDirections[] = {
    {kCipherInList, kMacInList, kCompressionInList, &SshNegotiated::cipherIn, &SshNegotiated::macIn,
     &SshNegotiated::compressionIn, &SshAlgorithms::cipherIn, &SshAlgorithms::macIn, &SshAlgorithms::compressionIn,
     "ChosenIncomingEncryption", "ChosenIncomingMac", "ChosenIncomingCompression",
     "Unable to agree upon server-to-client encryption algorithm.",
     "Unable to agree upon server-to-client MAC algorithm.",
     "Unable to agree upon server-to-client compression algorithm."},
    {kCipherOutList, kMacOutList, kCompressionOutList, &SshNegotiated::cipherOut, &SshNegotiated::macOut,
     &SshNegotiated::compressionOut, &SshAlgorithms::cipherOut, &SshAlgorithms::macOut, &SshAlgorithms::compressionOut,
     "ChosenOutgoingEncryptoin", "ChosenOutgoingMac", "ChosenOutgoingCompression",
     "Unable to agree upon client-to-server encryption algorithm.",
     "Unable to agree upon client-to-server MAC algorithm.",
     "Unable to agree upon client-to-server compression algorithm."},
};

// Indexed by the position of a list in the message, so the order here must follow the wire order:
// client to server comes before server to client.
constexpr std::string_view kListContexts[kKexInitLists] = {
    "KeyExchangeAlgs", "HostKeyAlgs", "EncCS", "EncSC", "MacCS", "MacSC", "CompCS", "CompSC", "LangCS", "LangSC"};

/// Our first name that the server also has; its id from the table, or 0 for a forced name that no row knows.
template <class Row>
bool chooseFromTable(std::string_view offered, std::span<const std::string_view> server,
                     const Row* (*find)(std::string_view), std::string_view noMatch, std::string_view unrecognized,
                     std::string_view tag, uint32_t& id, std::string& name, LogBase& log) {
    // On a mismatch the id and the name are left as they were, so the caller's reset values
    // remain.
    const std::string_view found = chooseFrom(offered, server);
    if (found.empty()) {
        log.LogError(noMatch);
        return false;
    }
    name = found;
    if (const Row* row = find(found))
        id = row->id;
    else
        log.LogData(unrecognized, found);
    log.LogData(tag, found);
    return true;
}

// The order of the tests is the client's preference and has to match the order in buildSshOffer,
// because the server works out its own choice from that list. With compression not allowed, only
// "none" can match, and a server without it makes the negotiation fail.
bool chooseCompression(std::span<const std::string_view> server, bool allowCompression, uint32_t& id, std::string& name,
                       bool& delayed, std::string_view tag, LogBase& log) {
    if (allowCompression && contains(server, "zlib")) {
        id = kCompressionZlib;
        name = "zlib";
    } else if (allowCompression && contains(server, "zlib@openssh.com")) {
        id = kCompressionZlibDelayed;
        name = "zlib@openssh.com";
        // Both directions share this flag and nothing here clears it, so it ends up true if either
        // of them uses the delayed form.
        delayed = true;
    } else if (contains(server, "none")) {
        id = kCompressionNone;
        name = "none";
    } else {
        return false;
    }
    log.LogData(tag, name);
    return true;
}

}  // namespace

// There are two kinds of failure. A wrong or malformed message returns false with the reason still
// None and chosen untouched. A mismatch returns false with a reason set, and chosen then holds
// whatever could be agreed, so it must not be used as a complete result.
bool negotiateSshAlgorithms(ByteView serverKexInit, const SshOffer& offer, bool allowCompression, SshNegotiated& chosen,
                            SshKexFailure& reason, LogBase& log) {
    const LogContextExitor context(log, "serverKex");
    reason = SshKexFailure::None;
    SshReader in(serverKexInit);
    if (in.u8() != ssh_msg::kKexInit) {
        log.LogError("Unexpected message received.  Expected KEXINIT.");
        log.LogData("msgType", msgTypeName(SshMessage::payloadMsgType(serverKexInit)));
        return false;
    }
    // Steps over the random cookie, the same 16 bytes that buildKexInit fills on this side.
    in.skip(16);
    std::vector<std::string_view> lists[kKexInitLists];
    for (auto& list : lists) list = in.parseNameList();
    in.parseBool();
    // Checked once after all the lists, and before chosen is reset, so a damaged message cannot
    // leave half-read lists in the result.
    if (!in.ok()) {
        log.LogError("Error in KEXINIT message from server");
        return false;
    }
    chosen = SshNegotiated();
    for (size_t list = 0; list < kKexInitLists; ++list) {
        logList(kListContexts[list], lists[list], log);
        // The parsed names are views, so each list is joined into a string of its own before it is
        // stored in the result.
        if (list < kAlgorithmLists) chosen.serverLists[list] = joined(lists[list]);
    }
    // Only recorded here. The server's marker is a signal inside the kex list, not a method that
    // can be chosen.
    chosen.serverStrictKex = contains(lists[kKexList], kStrictKexServerMarker);

    // Does not stop the negotiation. The remaining choices still run, so the log shows every
    // mismatch, and a later failure replaces an earlier reason: if cipher and host key both fail,
    // the caller sees HostKey.
    const auto fail = [&](std::string_view message, SshKexFailure why) {
        log.LogError(message);
        reason = why;
    };
    // One loop for each kind of algorithm, rather than one loop over the directions, keeps both
    // cipher choices ahead of both MAC choices in the log and in the order of failures.
    for (const DirectionSlots& d : kDirections) {
        if (!chooseFromTable(offer.cipher, lists[d.cipherList], findSshCipher,
                             "No matching crypt algorithms supported.", "unrecognizedCryptAlg", d.cipherTag,
                             chosen.*d.cipher, chosen.names.*d.cipherName, log))
            fail(d.cipherFailure, SshKexFailure::Cipher);
    }
    for (const DirectionSlots& d : kDirections) {
        if (!chooseFromTable(offer.mac, lists[d.macList], findSshMac, "No matching mac algorithms supported.",
                             "unrecognizedMacAlg", d.macTag, chosen.*d.mac, chosen.names.*d.macName, log))
            fail(d.macFailure, SshKexFailure::Mac);
    }
    for (const DirectionSlots& d : kDirections) {
        if (!chooseCompression(lists[d.compressionList], allowCompression, chosen.*d.compression,
                               chosen.names.*d.compressionName, chosen.delayedCompression, d.compressionTag, log))
            fail(d.compressionFailure, SshKexFailure::Compression);
    }

    const std::string_view kex = chooseFrom(offer.kex, lists[kKexList]);
    // The assignment inside the condition is intended: it stores the row, or null if the name has
    // none. If nothing matched, the lookup is skipped and chosen.kex keeps its reset value, which
    // leads to the failure below.
    if (!kex.empty() && !(chosen.kex = findSshKex(kex))) {
        log.LogError("Unsupported KEX algorithm.");
        log.LogData("kexAlg", kex);
    }
    if (chosen.kex) {
        chosen.names.kex = kex;
        log.LogData("ChosenKexAlgorithm", kex);
    } else {
        fail("Unable to agree upon key exchange algorithm.", SshKexFailure::Kex);
    }

    {
        const LogContextExitor hostKeyContext(log, "choose_hostkey_algorithm");
        const auto& hostKeyList = lists[kHostKeyList];
        // The server's host key list also serves as a hint for the RSA signatures used in user
        // authentication. With this option set, the variant keeps its default.
        if (!log.hasUncommonOption("ForceUserAuthRsaSha1")) {
            for (const std::string_view name : hostKeyList) {
                if (name == "rsa-sha2-256") {
                    chosen.userAuthRsaVariant = 2;
                    // Makes rsa-sha2-256 win wherever it stands. For a list with rsa-sha2-512
                    // first and rsa-sha2-256 later, the variant becomes 3 and then 2; without
                    // rsa-sha2-256 it stays 3.
                    break;
                }
                if (name == "rsa-sha2-512") chosen.userAuthRsaVariant = 3;
            }
        }
        const std::string_view hostKey = chooseFrom(offer.hostKey, hostKeyList);
        const SshHostKeyRow* row = hostKey.empty() ? nullptr : findSshHostKey(hostKey);
        if (!hostKey.empty() && !row) {
            log.LogError("Unsupported host key algorithm.");
            log.LogData("hostKeyAlg", hostKey);
        }
        // Unlike ciphers and MACs, a host key name without a table row counts as a failure, since
        // id and name are stored only together with a row.
        if (row) {
            chosen.hostKey = row->id;
            chosen.names.hostKey = hostKey;
            log.LogData("ChosenHostKeyAlgorithm", hostKey);
        } else {
            fail("Unable to agree upon host key algorithm.", SshKexFailure::HostKey);
        }
    }
    return reason == SshKexFailure::None;
}

// Works from the outgoing cipher alone; the incoming one plays no part. Call it after negotiation,
// because without a kex method the cap stays at 160.
void computeKexBits(const SshNegotiated& chosen, uint32_t& nbits, uint32_t& pbits) {
    const SshCipherRow& cipher = sshCipherById(chosen.cipherOut);
    nbits = cipher.kind == SshCipherKind::ChaChaPoly ? 512
            : cipher.kind == SshCipherKind::None     ? 128
                                                     : cipher.keyBytes * 8;
    uint32_t cap = 160;
    if (chosen.kex) {
        switch (chosen.kex->hash) {
            case HashId::Sha256: cap = 256; break;
            case HashId::Sha384: cap = 384; break;
            case HashId::Sha512: cap = 512; break;
            default: cap = 160; break;
        }
    }
    // No more bits than the exchange hash can deliver: AES-256 with a SHA-1 method drops from 256
    // to 160.
    nbits = std::min(nbits, cap);
    // Doubles for each further 64 bits: 128 gives 512 << 1 = 1024, 160 gives 2048 and 256 gives
    // 4096. The subtraction keeps exact multiples of 64 in the lower step. nbits cannot be 0 here,
    // as the smallest key in kCiphers has 16 bytes and "none" is set to 128.
    pbits = 512u << ((nbits - 1) / 64);
}

}  // namespace vantrel
