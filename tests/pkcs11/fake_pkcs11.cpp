// A PKCS#11 module that misbehaves on request, for the tests of what a module may answer. FAKE_PKCS11 holds the
// behaviours, separated by commas; FAKE_PKCS11_CERT names a certificate file, FAKE_PKCS11_MODULUS gives its key's
// modulus in hex, and FAKE_PKCS11_TRACE a file to which each call's name is appended.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "pki/card/pkcs11_abi.h"

namespace {

using namespace vantrel::ck;

constexpr ObjectHandle kCertificate = 100;
constexpr ObjectHandle kPrivateKey = 200;
constexpr Rv kVendorResult = 0x80000123;
constexpr Rv kOperationActive = 0x90;
constexpr Rv kPinIncorrect = 0xA0;
constexpr Rv kArgumentsBad = 0x07;

// Both the list and the name are wrapped in commas, so only a whole entry matches: "sign-fails" is
// not found in a list that holds just "sign-fails-late". The variable is read again on each call,
// so a change takes effect at once. An unset variable means no behaviour is on.
bool has(std::string_view behaviour) {
    const char* set = std::getenv("FAKE_PKCS11");
    if (!set) return false;
    const std::string text = std::string(",") + set + ",";
    return text.find("," + std::string(behaviour) + ",") != std::string::npos;
}

// The file is opened, appended to and closed for each call, so a test can read the names so far
// while the module is still loaded. Only the functions that call this leave a trace.
void trace(const char* name) {
    if (const char* path = std::getenv("FAKE_PKCS11_TRACE")) {
        if (FILE* file = std::fopen(path, "a")) {
            std::fprintf(file, "%s\n", name);
            std::fclose(file);
        }
    }
}

// A null path or a file that cannot be opened gives an empty string, the same as an empty file.
std::string fileContent(const char* path) {
    std::string content;
    if (FILE* file = path ? std::fopen(path, "rb") : nullptr) {
        char block[4096];
        for (size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;) content.append(block, got);
        std::fclose(file);
    }
    return content;
}

// Checking both digits of a pair keeps the read inside the terminator and drops an odd last digit:
// "00FFA" gives two bytes. A null pointer gives an empty string.
std::string fromHex(const char* hex) {
    std::string bytes;
    for (size_t i = 0; hex && hex[i] && hex[i + 1]; i += 2)
        bytes += static_cast<char>(std::stoi(std::string(hex + i, 2), nullptr, 16));
    return bytes;
}

// The text fields of PKCS#11 have a fixed width, are filled with blanks and carry no terminator.
// Text longer than the field is cut.
void padded(Byte* field, size_t size, std::string_view text) {
    std::memset(field, ' ', size);
    std::memcpy(field, text.data(), std::min(size, text.size()));
}

struct State {
    // Zero stands for a search without a usable class, for which findObjects returns no handle.
    Ulong searchedClass = 0;
    bool searching = false;
    bool signing = false;
    bool userLoggedIn = false;
};

// One state serves the whole module, whatever slot or session a call names, so a test should keep
// a single session open at a time.
State state;

Rv initialize(void*) {
    trace("C_Initialize");
    return has("already-initialized") ? 0x191 : kOk;
}

Rv getInfo(Info* info) {
    trace("C_GetInfo");
    *info = {};
    info->cryptokiVersion = {2, 40};
    padded(info->manufacturerId, sizeof info->manufacturerId, has("bit4id") ? "bit4id srl" : "Fake Maker");
    padded(info->libraryDescription, sizeof info->libraryDescription,
           has("portugal") ? "Portugal eID fake" : "Fake Module");
    info->libraryVersion = {1, 0};
    return kOk;
}

// Slot 2 exists only in the longer list, and getSlotInfo describes that one as unavailable. The
// ids do not start at zero, so a caller cannot use a position in the list as an id.
std::vector<SlotId> slots() {
    if (has("three-slots")) return {1, 2, 3};
    return {7};
}

Rv getSlotList(Bool, SlotId* list, Ulong* count) {
    trace("C_GetSlotList");
    const std::vector<SlotId> all = slots();
    // The count is given with or without a list and no id is written, so a caller that trusts it
    // would read entries nobody filled in.
    if (has("many-slots")) {
        *count = 5000;
        return kOk;
    }
    // A null list asks for the count alone; the caller then allocates and calls again.
    if (!list) {
        *count = all.size();
        return kOk;
    }
    if (*count < all.size()) return kBufferTooSmall;
    // With "growing-slots" the size query still tells the truth and only this second call lies:
    // one id is written, but the count says 99, more than the caller made room for.
    std::copy(all.begin(), all.end(), list);
    *count = has("growing-slots") ? 99 : all.size();
    return kOk;
}

Rv getSlotInfo(SlotId slot, SlotInfo* info) {
    *info = {};
    padded(info->slotDescription, sizeof info->slotDescription, slot == 2 ? "UNAVAILABLE reader" : "Fake Reader");
    padded(info->manufacturerId, sizeof info->manufacturerId, "Fake Maker");
    info->flags = kTokenPresent | kRemovableDevice;
    return kOk;
}

Rv getTokenInfo(SlotId, TokenInfo* info) {
    *info = {};
    padded(info->label, sizeof info->label, "Fake Token");
    padded(info->manufacturerId, sizeof info->manufacturerId, "Fake Maker");
    padded(info->model, sizeof info->model, "Model");
    padded(info->serialNumber, sizeof info->serialNumber, "0001");
    info->flags = 0x40D;
    info->maxSessionCount = kUnavailable;
    info->sessionCount = 1;
    info->maxRwSessionCount = 0;
    info->maxPinLen = 8;
    info->minPinLen = 4;
    info->totalPublicMemory = info->freePublicMemory = kUnavailable;
    info->totalPrivateMemory = info->freePrivateMemory = kUnavailable;
    padded(info->utcTime, sizeof info->utcTime, "");
    return kOk;
}

Rv getMechanismList(SlotId, MechanismType* list, Ulong* count) {
    std::vector<MechanismType> all = {kRsaPkcs, kEcdsa, 0x80000001, kCpkEcdsa};
    // The four entries above stay in front and 509 copies of kSha256 follow, so the list has
    // exactly 513 entries.
    if (has("513-mechanisms")) all.resize(513, kSha256);
    if (!list) {
        *count = all.size();
        return kOk;
    }
    if (*count < all.size()) return kBufferTooSmall;
    std::copy(all.begin(), all.end(), list);
    *count = all.size();
    return kOk;
}

Rv getMechanismInfo(SlotId, MechanismType, MechanismInfo* info) {
    *info = {1024, 4096, 0};
    return kOk;
}

Rv openSession(SlotId, Ulong, void*, void*, SessionHandle* session) {
    trace("C_OpenSession");
    *session = 1;
    return kOk;
}

Rv closeSession(SessionHandle) {
    trace("C_CloseSession");
    // Closing drops the login as well as any open search or signature, so the next session starts
    // from nothing.
    state = {};
    return kOk;
}

// The order of the checks matters. A vendor result comes before the PIN is looked at, and a
// context-specific login neither compares the PIN nor changes the user's login.
// "already-logged-in" returns an error code yet records the login, so the private key can be found
// afterwards.
Rv login(SessionHandle, Ulong userType, const Byte* pin, Ulong length) {
    trace("C_Login");
    const std::string_view given(reinterpret_cast<const char*>(pin), length);
    if (has("vendor-login")) return kVendorResult;
    if (userType == kContextSpecific) return has("context-refused") ? kPinIncorrect : kOk;
    if (has("already-logged-in")) {
        state.userLoggedIn = true;
        return kUserAlreadyLoggedIn;
    }
    if (given != "1234") return kPinIncorrect;
    state.userLoggedIn = true;
    return kOk;
}

Rv logout(SessionHandle) {
    trace("C_Logout");
    state.userLoggedIn = false;
    return kOk;
}

Rv findObjectsInit(SessionHandle, Attribute* attributes, Ulong count) {
    trace("C_FindObjectsInit");
    // A second search is refused until findObjectsFinal has run, which exposes a caller that
    // forgets to end the first.
    if (state.searching) return kOperationActive;
    state.searching = true;
    // Only the first attribute is used, and its type is not checked, so the caller must put the
    // object class first. A value of another size than Ulong counts as no class.
    state.searchedClass =
        count > 0 && attributes[0].valueLen == sizeof(Ulong) ? *static_cast<Ulong*>(attributes[0].value) : 0;
    return kOk;
}

// No position is kept, so a repeated call returns the same handle again. The searched class can
// match only one of the two conditions, so at most one handle is written and a room of one is
// enough.
Rv findObjects(SessionHandle, ObjectHandle* objects, Ulong room, Ulong* count) {
    trace("C_FindObjects");
    *count = 0;
    if (room == 0) return kArgumentsBad;
    if (state.searchedClass == kCertificateClass && std::getenv("FAKE_PKCS11_CERT")) objects[(*count)++] = kCertificate;
    if (state.searchedClass == kPrivateKeyClass && state.userLoggedIn) objects[(*count)++] = kPrivateKey;
    // The count goes far beyond the room while at most one handle was written. With "find-fails"
    // the handle and count are filled in too, and only the result tells the caller to ignore them.
    if (has("many-objects")) *count = 100000;
    return has("find-fails") ? kFunctionFailed : kOk;
}

Rv findObjectsFinal(SessionHandle) {
    trace("C_FindObjectsFinal");
    state.searching = false;
    return kOk;
}

// Only the first attribute is answered, whatever the count. The certificate has just its value and
// the private key just its modulus; other requests get kUnavailable as their length together with
// an error.
Rv getAttributeValue(SessionHandle, ObjectHandle object, Attribute* attribute, Ulong) {
    std::string value;
    if (object == kCertificate && attribute->type == kValue) {
        value = fileContent(std::getenv("FAKE_PKCS11_CERT"));
        // This comes before the test for a null buffer, so the size query and the fetch both claim
        // 2^40 bytes and nothing is copied.
        if (has("huge-attribute")) {
            attribute->valueLen = Ulong{1} << 40;
            return kOk;
        }
    } else if (object == kPrivateKey && attribute->type == kModulus) {
        value = fromHex(std::getenv("FAKE_PKCS11_MODULUS"));
    } else {
        attribute->valueLen = kUnavailable;
        return kAttributeTypeInvalid;
    }
    if (!attribute->value) {
        attribute->valueLen = value.size();
        return kOk;
    }
    if (attribute->valueLen < value.size()) return kBufferTooSmall;
    std::memcpy(attribute->value, value.data(), value.size());
    attribute->valueLen = value.size();
    return kOk;
}

Rv signInit(SessionHandle, Mechanism*, ObjectHandle) {
    trace("C_SignInit");
    // The login is checked before signing is marked as active, so after a refusal the caller can
    // log in and call again without meeting kOperationActive.
    if (has("sign-needs-login") && !state.userLoggedIn) return kUserNotLoggedIn;
    if (state.signing) return kOperationActive;
    state.signing = true;
    return kOk;
}

// Asking for the size and offering too small a buffer both leave the operation active, so the
// caller may call again without a new signInit.
Rv sign(SessionHandle, const Byte*, Ulong, Byte* signature, Ulong* length) {
    trace("C_Sign");
    constexpr Ulong kSize = 256;
    if (!signature) {
        *length = kSize;
        return kOk;
    }
    if (*length < kSize) {
        *length = kSize;
        return kBufferTooSmall;
    }
    // The size query has promised 256 bytes, but a buffer of 256 is refused with 4096 as the new
    // length. A third call with 4096 bytes succeeds and returns 256.
    if (has("sign-too-small") && *length < 4096) {
        *length = 4096;
        return kBufferTooSmall;
    }
    // The operation ends before the failure is reported, so a failed signature also needs a new
    // signInit.
    state.signing = false;
    if (has("sign-fails")) return kFunctionFailed;
    // The signature is a fixed filler that no key would verify. "sign-overlong" writes the same
    // 256 bytes but claims 2^30.
    std::memset(signature, 0x5A, kSize);
    *length = has("sign-overlong") ? Ulong{1} << 30 : kSize;
    return kOk;
}

constexpr Rv kFunctionNotSupported = 0x54;

Rv initToken(SlotId, const Byte*, Ulong, const Byte*) {
    return kFunctionNotSupported;
}

Rv initPin(SessionHandle, const Byte*, Ulong) {
    return kFunctionNotSupported;
}

// Unlike the two functions above, this one is traced, so a test can tell whether a PIN change
// reached the module although it is refused.
Rv setPin(SessionHandle, const Byte*, Ulong, const Byte*, Ulong) {
    trace("C_SetPIN");
    return kFunctionNotSupported;
}

// The list starts out zeroed, so a function not assigned here is a null pointer to the caller.
FunctionList table = [] {
    FunctionList list{};
    list.version = {2, 40};
    list.C_Initialize = initialize;
    list.C_GetInfo = getInfo;
    list.C_GetSlotList = getSlotList;
    list.C_GetSlotInfo = getSlotInfo;
    list.C_GetTokenInfo = getTokenInfo;
    list.C_GetMechanismList = getMechanismList;
    list.C_GetMechanismInfo = getMechanismInfo;
    list.C_InitToken = initToken;
    list.C_InitPIN = initPin;
    list.C_SetPIN = setPin;
    list.C_OpenSession = openSession;
    list.C_CloseSession = closeSession;
    list.C_Login = login;
    list.C_Logout = logout;
    list.C_GetAttributeValue = getAttributeValue;
    list.C_FindObjectsInit = findObjectsInit;
    list.C_FindObjects = findObjects;
    list.C_FindObjectsFinal = findObjectsFinal;
    list.C_SignInit = signInit;
    list.C_Sign = sign;
    return list;
}();

}  // namespace

// Callers look this symbol up by name, hence the C linkage and the default visibility; the rest is
// reached through the table. The incomplete table is a copy, so clearing its C_Sign leaves the
// full one intact, and the choice is made anew on each call.
extern "C" __attribute__((visibility("default"))) Rv C_GetFunctionList(FunctionList** list) {
    static FunctionList incomplete = [] {
        FunctionList copy = table;
        copy.C_Sign = nullptr;
        return copy;
    }();
    *list = has("incomplete-table") ? &incomplete : &table;
    return kOk;
}
