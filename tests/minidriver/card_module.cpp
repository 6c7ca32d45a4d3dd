// A card module for the tests: a card whose files, keys and PINs live in the folder named by TEST_CARD_FOLDER.
//
//   files/<directory or "_root">/<name>   the card's files
//   keys/<index>-<sig|kex>.der            the private keys of the containers, as PKCS#8
//   pins/<id>                              a PIN, and pins/<id>.tries the attempts left (3 when absent)
//   options                                one word a line that changes the card's behaviour (see hasOption)
//   calls                                  the module appends a line for each call that the tests look at
//
// Signatures are made with the library's own arithmetic, so what the tests prove is what the library hands to the
// module and does with its answers; the tests verify the signatures with another implementation.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/log_base.h"
#include "crypto/keys/public_key.h"
#include "crypto/pubkey/ecc/ecdsa.h"
#include "crypto/pubkey/rsa/rsa.h"
#include "pki/card/minidriver_card_data.h"

using namespace vantrel;

namespace {

constexpr uint32_t kInvalidParameter = 0x80100004;
constexpr uint32_t kNoMemory = 0x80100006;
constexpr uint32_t kUnsupported = 0x8010001F;
constexpr uint32_t kFileNotFound = 0x80100024;
constexpr uint32_t kDirectoryNotFound = 0x80100023;
constexpr uint32_t kNoKeyContainer = 0x80100030;
constexpr uint32_t kSecurityViolation = 0x8010006A;
constexpr uint32_t kWrongPin = 0x8010006B;
constexpr uint32_t kPinBlocked = 0x8010006C;

struct Card {
    std::string folder;
    uint32_t authenticated = 0;  ///< the PIN set logged in during this context
};

Card& cardOf(CARD_DATA* data) {
    return *static_cast<Card*>(data->pvVendorSpecific);
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool exists(const std::string& path) {
    return std::ifstream(path).good();
}

void writeText(const std::string& path, std::string_view text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(text.data(), static_cast<std::streamsize>(text.size()));
}

void note(const Card& card, const std::string& line) {
    std::ofstream(card.folder + "/calls", std::ios::app) << line << "\n";
}

bool hasOption(const std::string& folder, std::string_view option) {
    std::istringstream lines(readText(folder + "/options"));
    for (std::string line; std::getline(lines, line);) {
        if (line == option) return true;
    }
    return false;
}

bool hasOption(const Card& card, std::string_view option) {
    return hasOption(card.folder, option);
}

uint8_t* handOut(CARD_DATA* data, std::string_view bytes) {
    auto* block = static_cast<uint8_t*>(data->pfnCspAlloc(bytes.size() + 1));
    if (block) std::memcpy(block, bytes.data(), bytes.size());
    return block;
}

std::string filePath(const Card& card, const char* directory, const char* file) {
    return card.folder + "/files/" + (directory ? directory : "_root") + "/" + file;
}

std::string keyPath(const Card& card, uint8_t index, bool signature) {
    return card.folder + "/keys/" + std::to_string(index) + (signature ? "-sig.der" : "-kex.der");
}

bool isSignatureSpec(uint32_t keySpec) {
    return keySpec == AT_SIGNATURE || (keySpec >= AT_ECDSA_P256 && keySpec <= AT_ECDSA_P521);
}

std::optional<_vnPublicKey> loadKey(const std::string& path) {
    if (!exists(path)) return std::nullopt;
    const std::string der = readText(path);
    _vnPublicKey key;
    LogNull log;
    if (!key.loadAnyDer(asBytes(der), log)) return std::nullopt;
    return key;
}

bool storeKey(const std::string& path, const _vnPublicKey& key) {
    LogNull log;
    const auto der = key.toPrivKeyDer(KeyForm::Pkcs8, log);
    if (!der) return false;
    writeText(path, der->text());
    return true;
}

mp_int littleEndianNumber(const uint8_t* bytes, size_t size) {
    std::vector<uint8_t> reversed(bytes, bytes + size);
    std::reverse(reversed.begin(), reversed.end());
    return mp_int::fromBytes(reversed);
}

std::optional<_vnPublicKey> keyOfRsaBlob(const uint8_t* blob) {
    const uint32_t bits = loadLe32(blob + 12);
    const size_t k = bits / 8, h = bits / 16;
    const uint8_t* at = blob + 20;
    const auto take = [&](size_t size) {
        mp_int value = littleEndianNumber(at, size);
        at += size;
        return value;
    };
    const mp_int n = take(k);
    const mp_int p = take(h), q = take(h);
    take(3 * h);
    const mp_int d = take(k);
    (void)n;
    (void)d;
    DataBuffer e;
    e.appendUint32_be(loadLe32(blob + 16));
    return _vnPublicKey(Rsa2::keyFromPrimes(p, q, mp_int::fromBytes(e.view())));
}

std::optional<_vnPublicKey> keyOfEccBlob(const uint8_t* blob) {
    const uint32_t size = loadLe32(blob + 4);
    const std::string_view curveName = size == 32 ? "P-256" : size == 48 ? "P-384" : "P-521";
    LogNull log;
    const _vnEccCurve* curve = _vnEccCurve::loadCurveByName(curveName, log);
    if (!curve) return std::nullopt;
    const auto key = _vnEccKey::genPubKey(*curve, mp_int::fromBytes(ByteView(blob + 8 + 2 * size, size)), log);
    if (!key) return std::nullopt;
    return _vnPublicKey(*key);
}

std::optional<_vnPublicKey> newKey(uint32_t keySpec, uint32_t keySize) {
    LogNull log;
    if (keySpec == AT_SIGNATURE || keySpec == AT_KEYEXCHANGE) {
        const auto key = Rsa2::make_key(static_cast<int>(keySize / 8), Rsa2::kDefaultExponent, log);
        if (!key) return std::nullopt;
        return _vnPublicKey(*key);
    }
    const uint32_t curve = (keySpec - AT_ECDSA_P256) % 3;
    const std::string_view names[] = {"P-256", "P-384", "P-521"};
    const auto key = _vnEccKey::generateNewKey_ecc(names[curve], systemPrng(), log);
    if (!key) return std::nullopt;
    return _vnPublicKey(*key);
}

/// The public-key blob that a container gives for its key.
std::string publicBlob(const _vnPublicKey& key, bool signature) {
    DataBuffer blob;
    if (const rsa_key* rsa = key.rsa()) {
        const size_t size = rsa->modulusBytes();
        blob.appendChar(6);
        blob.appendChar(2);
        blob.appendUint16_le(0);
        blob.appendUint32_le(signature ? 0x2400 : 0xA400);
        blob.append(std::string_view("RSA1"));
        blob.appendUint32_le(static_cast<uint32_t>(size * 8));
        blob.appendUint32_le(rsa->e.low32());
        DataBuffer modulus = rsa->n.toBytes(size);
        std::reverse(modulus.begin(), modulus.end());
        blob.append(modulus.view());
        return std::string(blob.text());
    }
    const _vnEccKey& ecc = *key.ecc();
    const size_t size = ecc.curve->fieldBytes;
    const char digit = size == 32 ? '1' : size == 48 ? '3' : '5';
    blob.append(std::string_view(signature ? "ECS" : "ECK"));
    blob.appendChar(static_cast<uint8_t>(digit));
    blob.appendUint32_le(static_cast<uint32_t>(size));
    blob.append(ecc.exportPubKeyPoint().view().subspan(1));
    return std::string(blob.text());
}

uint32_t pinTries(const Card& card, uint32_t pinId) {
    const std::string tries = readText(card.folder + "/pins/" + std::to_string(pinId) + ".tries");
    return tries.empty() ? 3 : static_cast<uint32_t>(std::stoul(tries));
}

uint32_t checkPin(Card& card, uint32_t pinId, const uint8_t* pin, uint32_t size, uint32_t* attempts) {
    const std::string expected = readText(card.folder + "/pins/" + std::to_string(pinId));
    uint32_t tries = pinTries(card, pinId);
    if (tries == 0) return kPinBlocked;
    if (expected.empty() || std::string_view(reinterpret_cast<const char*>(pin), size) != expected) {
        --tries;
        writeText(card.folder + "/pins/" + std::to_string(pinId) + ".tries", std::to_string(tries));
        if (attempts) *attempts = tries;
        card.authenticated &= ~(1u << pinId);
        return kWrongPin;
    }
    writeText(card.folder + "/pins/" + std::to_string(pinId) + ".tries", "3");
    card.authenticated |= 1u << pinId;
    return 0;
}

// The operations of the card.

uint32_t deleteContext(CARD_DATA* data) {
    delete &cardOf(data);
    data->pvVendorSpecific = nullptr;
    return 0;
}

uint32_t queryFreeSpace(CARD_DATA*, uint32_t, CARD_FREE_SPACE_INFO* info) {
    *info = {1, 4096, 10, 12};
    return 0;
}

uint32_t putWord(uint8_t* data, uint32_t size, uint32_t* returned, uint32_t value) {
    if (size < 4) return kInvalidParameter;
    std::memcpy(data, &value, 4);
    *returned = 4;
    return 0;
}

uint32_t putBytes(uint8_t* data, uint32_t size, uint32_t* returned, std::string_view bytes) {
    if (size < bytes.size()) return kInvalidParameter;
    std::memcpy(data, bytes.data(), bytes.size());
    *returned = static_cast<uint32_t>(bytes.size());
    return 0;
}

std::string utf16List(std::initializer_list<std::u16string_view> names) {
    std::string bytes;
    for (const std::u16string_view name : names) {
        for (const char16_t unit : name) bytes += {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
        bytes += std::string(2, '\0');
    }
    return bytes + std::string(2, '\0');
}

uint32_t getProperty(CARD_DATA* card, const char16_t* name, uint8_t* data, uint32_t size, uint32_t* returned,
                     uint32_t flags) {
    const std::u16string_view property(name);
    const Card& state = cardOf(card);
    if (hasOption(state, "properties_fail_free_space") && property == u"Free Space") return kUnsupported;
    if (property == u"Free Space") {
        const CARD_FREE_SPACE_INFO info = {1, 4096, 10, 12};
        return putBytes(data, size, returned, std::string_view(reinterpret_cast<const char*>(&info), sizeof info));
    }
    if (hasOption(state, "properties_free_space_only")) return kUnsupported;
    if (property == u"Capabilities") {
        const CARD_CAPABILITIES capabilities = {1, 1, 0};
        return putBytes(data, size, returned, std::string_view(reinterpret_cast<const char*>(&capabilities), 12));
    }
    if (property == u"Key Sizes") {
        const CARD_KEY_SIZES sizes = {1, 1024, 2048, 4096, 1024};
        return putBytes(data, size, returned, std::string_view(reinterpret_cast<const char*>(&sizes), sizeof sizes));
    }
    if (property == u"Read Only Mode") return putWord(data, size, returned, 0);
    if (property == u"Cache Mode") return putWord(data, size, returned, hasOption(state, "cache_mode_4") ? 4 : 2);
    if (property == u"Supports Windows x.509 Enrollment") return putWord(data, size, returned, 1);
    if (property == u"Card Identifier") {
        std::string guid;
        for (char i = 0; i < 16; ++i) guid += i;
        return putBytes(data, size, returned, hasOption(state, "guid_15") ? guid.substr(0, 15) : guid);
    }
    if (property == u"Card Serial Number") return putBytes(data, size, returned, "\x0a\xff");
    if (property == u"PIN List") return putWord(data, size, returned, 0x86);
    if (property == u"Authenticated State") return putWord(data, size, returned, state.authenticated);
    if (property == u"Key Import Support") return putWord(data, size, returned, 3);
    if (property == u"Algorithms") {
        return putBytes(data, size, returned,
                        flags == 1 ? utf16List({u"RSA", u"ECDSA_P256"}) : utf16List({u"RSA", u"SHA256"}));
    }
    if (property == u"Padding Schemes") return putWord(data, size, returned, flags == 1 ? 1 : 6);
    if (property == u"Chaining Modes") return putBytes(data, size, returned, utf16List({u"ChainingModeCBC"}));
    if (property == u"PIN Information") {
        PIN_INFO info{};
        info.dwVersion = 6;
        info.PinType = flags == 7 ? 2 : 0;
        info.PinPurpose = flags == 2 ? 4 : 0;
        info.dwChangePermission = 1u << flags;
        info.dwUnblockPermission = 0x04;
        info.PinCachePolicy = {6, 0x10, flags == 2 ? 4u : 0u};
        info.dwFlags = 1;
        return putBytes(data, size, returned, std::string_view(reinterpret_cast<const char*>(&info), sizeof info));
    }
    if (property == u"PIN Strength Verify") return putWord(data, size, returned, 1);
    return kUnsupported;
}

uint32_t createContainer(CARD_DATA* data, uint8_t index, uint32_t flags, uint32_t keySpec, uint32_t keySize,
                         uint8_t* keyData, uint32_t pinId) {
    Card& card = cardOf(data);
    note(card, "create " + std::to_string(index) + " flags=" + std::to_string(flags) + " spec=" +
                   std::to_string(keySpec) + " size=" + std::to_string(keySize) + " pin=" + std::to_string(pinId));
    std::optional<_vnPublicKey> key;
    if (flags == CARD_CREATE_CONTAINER_KEY_IMPORT) {
        if (!keyData) return kInvalidParameter;
        key = keyData[0] == 7 ? keyOfRsaBlob(keyData) : keyOfEccBlob(keyData);
    } else {
        key = newKey(keySpec, keySize);
    }
    if (!key || !storeKey(keyPath(card, index, isSignatureSpec(keySpec)), *key)) return kInvalidParameter;
    return 0;
}

uint32_t createContainerPlain(CARD_DATA* data, uint8_t index, uint32_t flags, uint32_t keySpec, uint32_t keySize,
                              uint8_t* keyData) {
    return createContainer(data, index, flags, keySpec, keySize, keyData, 0);
}

uint32_t deleteContainer(CARD_DATA* data, uint8_t index, uint32_t) {
    Card& card = cardOf(data);
    note(card, "delete container " + std::to_string(index));
    std::remove(keyPath(card, index, true).c_str());
    std::remove(keyPath(card, index, false).c_str());
    return 0;
}

uint32_t getContainerInfo(CARD_DATA* data, uint8_t index, uint32_t, CONTAINER_INFO* info) {
    const Card& card = cardOf(data);
    const auto signature = loadKey(keyPath(card, index, true));
    const auto exchange = loadKey(keyPath(card, index, false));
    if (!signature && !exchange && !hasOption(card, "empty_containers")) return kNoKeyContainer;
    if (signature) {
        const std::string blob = publicBlob(*signature, true);
        info->pbSigPublicKey = handOut(data, blob);
        // A module that claims more than it gives must not be believed.
        info->cbSigPublicKey = static_cast<uint32_t>(blob.size()) * (hasOption(card, "absurd_lengths") ? 100 : 1);
    }
    if (exchange) {
        const std::string blob = publicBlob(*exchange, false);
        info->pbKeyExPublicKey = handOut(data, blob);
        info->cbKeyExPublicKey = static_cast<uint32_t>(blob.size());
    }
    return 0;
}

uint32_t authenticatePin(CARD_DATA* data, const char16_t* user, const uint8_t* pin, uint32_t size, uint32_t* attempts) {
    Card& card = cardOf(data);
    const std::u16string_view name(user);
    note(card, name == u"admin" ? "authenticate admin" : name == u"user" ? "authenticate user" : "authenticate ?");
    return checkPin(card, name == u"admin" ? 2 : 1, pin, size, attempts);
}

uint32_t authenticateEx(CARD_DATA* data, uint32_t pinId, uint32_t, const uint8_t* pin, uint32_t size, uint8_t**,
                        uint32_t*, uint32_t* attempts) {
    Card& card = cardOf(data);
    note(card, "authenticate " + std::to_string(pinId));
    return checkPin(card, pinId, pin, size, attempts);
}

uint32_t changeAuthenticator(CARD_DATA* data, uint32_t flags, uint32_t pinId, const uint8_t* pin, uint32_t size,
                             uint32_t target, const uint8_t* newPin, uint32_t newSize, uint32_t, uint32_t* attempts) {
    Card& card = cardOf(data);
    if (flags != PIN_CHANGE_FLAG_CHANGEPIN || pinId != target) return kInvalidParameter;
    const uint32_t checked = checkPin(card, pinId, pin, size, attempts);
    if (checked != 0) return checked;
    writeText(card.folder + "/pins/" + std::to_string(pinId),
              std::string_view(reinterpret_cast<const char*>(newPin), newSize));
    return 0;
}

uint32_t deauthenticate(CARD_DATA* data, uint32_t pinSet, uint32_t) {
    Card& card = cardOf(data);
    note(card, "deauthenticate " + std::to_string(pinSet));
    card.authenticated &= ~pinSet;
    return 0;
}

uint32_t readFile(CARD_DATA* data, const char* directory, const char* file, uint32_t, uint8_t** out, uint32_t* size) {
    const Card& card = cardOf(data);
    const std::string path = filePath(card, directory, file);
    if (!exists(path)) return kFileNotFound;
    const std::string content = readText(path);
    *out = handOut(data, content);
    *size = static_cast<uint32_t>(content.size()) * (hasOption(card, "absurd_lengths") ? 1000 : 1);
    return *out ? 0 : kNoMemory;
}

uint32_t writeFile(CARD_DATA* data, const char* directory, const char* file, uint32_t, const uint8_t* bytes,
                   uint32_t size) {
    Card& card = cardOf(data);
    note(card, std::string("write ") + (directory ? directory : "") + "/" + file);
    const std::string path = filePath(card, directory, file);
    if (!exists(path)) return kFileNotFound;
    writeText(path, std::string_view(reinterpret_cast<const char*>(bytes), size));
    return 0;
}

uint32_t createFile(CARD_DATA* data, const char* directory, const char* file, uint32_t size, uint32_t access) {
    Card& card = cardOf(data);
    note(card, std::string("create ") + (directory ? directory : "") + "/" + file + " size=" + std::to_string(size) +
                   " access=" + std::to_string(access));
    const std::string folder = card.folder + "/files/" + (directory ? directory : "_root");
    if (std::system(("mkdir -p '" + folder + "'").c_str()) != 0) return kDirectoryNotFound;
    writeText(filePath(card, directory, file), "");
    return 0;
}

uint32_t deleteFile(CARD_DATA* data, const char* directory, const char* file, uint32_t) {
    Card& card = cardOf(data);
    note(card, std::string("delete ") + (directory ? directory : "") + "/" + file);
    return std::remove(filePath(card, directory, file).c_str()) == 0 ? 0 : kFileNotFound;
}

uint32_t enumFiles(CARD_DATA* data, const char* directory, char** names, uint32_t* size, uint32_t) {
    const Card& card = cardOf(data);
    const std::string folder = card.folder + "/files/" + (directory ? directory : "_root");
    const std::string listing = folder + "/.listing";
    if (std::system(("test -d '" + folder + "' && ls -1 '" + folder + "' > '" + listing + "'").c_str()) != 0) {
        return kDirectoryNotFound;
    }
    std::string list;
    std::istringstream lines(readText(listing));
    for (std::string line; std::getline(lines, line);) list += line + '\0';
    list += '\0';
    std::remove(listing.c_str());
    *names = reinterpret_cast<char*>(handOut(data, list));
    *size = static_cast<uint32_t>(list.size());
    return 0;
}

std::optional<DataBuffer> rsaSignature(CARD_DATA* data, CARD_SIGNING_INFO* info, const rsa_key& key) {
    LogNull log;
    DataBuffer block;
    if (info->dwPaddingType == CARD_PADDING_NONE) {
        block.append(ByteView(info->pbData, info->cbData));
    } else {
        uint32_t paddedSize = 0;
        uint8_t* padded = nullptr;
        const uint32_t result = data->pfnCspPadData(info, 0, &paddedSize, &padded);
        if (result != 0) throw std::runtime_error(std::to_string(result));
        block.append(ByteView(padded, paddedSize));
        data->pfnCspFree(padded);
        std::reverse(block.begin(), block.end());
    }
    return Rsa2::rsa_exptmod(block.view(), KeyHalf::Private, key, log);
}

uint32_t signData(CARD_DATA* data, CARD_SIGNING_INFO* info) {
    Card& card = cardOf(data);
    note(card, "sign " + std::to_string(info->bContainerIndex) + " spec=" + std::to_string(info->dwKeySpec) +
                   " hash=" + std::to_string(info->aiHashAlg) + " padding=" + std::to_string(info->dwPaddingType) +
                   " size=" + std::to_string(info->cbData));
    if (hasOption(card, "throw_in_sign")) throw std::runtime_error("the card broke");
    if (hasOption(card, "require_pin") && (card.authenticated & (1u << ROLE_USER)) == 0) return kSecurityViolation;
    const auto key = loadKey(keyPath(card, info->bContainerIndex, isSignatureSpec(info->dwKeySpec)));
    if (!key) return kNoKeyContainer;
    std::optional<DataBuffer> signature;
    if (key->isRsa()) {
        try {
            signature = rsaSignature(data, info, *key->rsa());
        } catch (const std::runtime_error& padding) {
            return static_cast<uint32_t>(std::stoul(padding.what()));
        }
    } else {
        LogNull log;
        signature =
            eccSignHash(*key->ecc(), ByteView(info->pbData, info->cbData), EccSignatureForm::Raw, systemPrng(), log);
    }
    if (!signature) return kInvalidParameter;
    std::reverse(signature->begin(), signature->end());
    info->pbSignedData = handOut(data, signature->text());
    info->cbSignedData = static_cast<uint32_t>(signature->size());
    return 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) uint32_t CardAcquireContext(CARD_DATA* data, uint32_t) {
    const char* folder = std::getenv("TEST_CARD_FOLDER");
    if (!folder || !data->pfnCspAlloc || !data->pfnCspFree || !data->pbAtr) return kInvalidParameter;
    std::ofstream(std::string(folder) + "/calls", std::ios::app) << "acquire version=" << data->dwVersion << "\n";
    if (hasOption(folder, "request_version_6") && data->dwVersion != 6) {
        data->dwVersion = 6;
        return kUnsupported;
    }
    if (hasOption(folder, "accept_version_5") && data->dwVersion != 5) return kUnsupported;
    if (hasOption(folder, "refuse")) return kUnsupported;
    data->pvVendorSpecific = new Card{folder};
    data->pfnCardDeleteContext = deleteContext;
    data->pfnCardQueryFreeSpace = queryFreeSpace;
    data->pfnCardGetProperty = getProperty;
    data->pfnCardCreateContainer = createContainerPlain;
    data->pfnCardDeleteContainer = deleteContainer;
    data->pfnCardGetContainerInfo = getContainerInfo;
    data->pfnCardAuthenticatePin = authenticatePin;
    data->pfnCardReadFile = readFile;
    data->pfnCardCreateFile = createFile;
    data->pfnCardWriteFile = writeFile;
    data->pfnCardDeleteFile = deleteFile;
    data->pfnCardEnumFiles = hasOption(folder, "no_enum_files") ? nullptr : enumFiles;
    data->pfnCardSignData = signData;
    data->pfnCardAuthenticateEx = hasOption(folder, "pin_only") ? nullptr : authenticateEx;
    data->pfnCardChangeAuthenticatorEx = changeAuthenticator;
    data->pfnCardDeauthenticateEx = deauthenticate;
    data->pfnCardCreateContainerEx = hasOption(folder, "pin_only") ? nullptr : createContainer;
    return 0;
}
