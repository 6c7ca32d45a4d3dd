// The C interface of PKCS#11 modules, as this platform's modules are built: CK_ULONG and handles are unsigned long,
// 64 bits here, and structures have their natural alignment.
#pragma once

#include <cstdint>

namespace vantrel::ck {

using Byte = uint8_t;
using Bool = uint8_t;
using Ulong = unsigned long;
using Rv = Ulong;
using SlotId = Ulong;
using SessionHandle = Ulong;
using ObjectHandle = Ulong;
using MechanismType = Ulong;
using AttributeType = Ulong;

// Where unsigned long has 32 bits, as on 64-bit Windows, every structure and call below would
// disagree with the module, so the build stops instead.
static_assert(sizeof(Ulong) == 8, "the declarations below are for LP64");

constexpr Bool kTrue = 1;
constexpr Bool kFalse = 0;
// All 64 bits set. A module can give it as a length or count that it cannot tell, so compare with
// it before using such a value as a size.
constexpr Ulong kUnavailable = ~Ulong{0};

// Two bytes with no alignment need, so in Info the manufacturer's text starts at offset 2.
struct Version {
    Byte major;
    Byte minor;
};

// The flags need 8-byte alignment: the text ends at 34 and the flags start at 40. Packing the
// structure would move them.
struct Info {
    Version cryptokiVersion;
    Byte manufacturerId[32];
    Ulong flags;
    Byte libraryDescription[32];
    Version libraryVersion;
};

// The texts are padded with blanks and have no terminating zero, so they must be read by their
// fixed width. The members end at 108 and the alignment rounds the size up to 112.
struct SlotInfo {
    Byte slotDescription[64];
    Byte manufacturerId[32];
    Ulong flags;
    Version hardwareVersion;
    Version firmwareVersion;
};

// The four texts take 96 bytes, the eleven numbers 88, the versions 4 and the time 16: 204 in all,
// rounded up to 208.
struct TokenInfo {
    Byte label[32];
    Byte manufacturerId[32];
    Byte model[16];
    Byte serialNumber[16];
    Ulong flags;
    Ulong maxSessionCount;
    Ulong sessionCount;
    Ulong maxRwSessionCount;
    Ulong rwSessionCount;
    Ulong maxPinLen;
    Ulong minPinLen;
    Ulong totalPublicMemory;
    Ulong freePublicMemory;
    Ulong totalPrivateMemory;
    Ulong freePrivateMemory;
    Version hardwareVersion;
    Version firmwareVersion;
    Byte utcTime[16];
};

// Fails the build when a packing option or a changed member alters the sizes; packed to one byte
// they would be 108 and 204.
static_assert(sizeof(SlotInfo) == 112 && sizeof(TokenInfo) == 208, "the module's layout");

struct MechanismInfo {
    Ulong minKeySize;
    Ulong maxKeySize;
    Ulong flags;
};

// For C_GetAttributeValue valueLen goes both ways: the room at value on entry, the real length on
// return. A null value asks for the length alone.
struct Attribute {
    AttributeType type;
    void* value;
    Ulong valueLen;
};

// Only points to its parameter, which must stay alive while the module reads it. Mechanisms
// without one pass null and 0.
struct Mechanism {
    MechanismType type;
    void* parameter;
    Ulong parameterLen;
};

// The hash and the mask function are separate numbers that have to be chosen as a pair; the salt
// length is in bytes.
struct RsaPssParams {
    MechanismType hashAlg;
    Ulong mgf;
    Ulong saltLen;
};

// The mutex callbacks are plain pointers here; left null together with kOsLockingOk, they leave
// the module to lock with the system's own primitives.
struct InitializeArgs {
    void* createMutex;
    void* destroyMutex;
    void* lockMutex;
    void* unlockMutex;
    Ulong flags;
    void* reserved;
};

using Unused = Rv (*)();

/// The table that C_GetFunctionList gives, in the standard's order.
struct FunctionList {
    // Calls go through the position in this table, with six bytes of padding before the first
    // pointer. An entry removed, added or moved would make every later one call a different
    // function.
    Version version;
    Rv (*C_Initialize)(void* args);
    // Entries typed Unused only hold their place; one needs its real parameters declared before it
    // is called.
    Unused C_Finalize;
    Rv (*C_GetInfo)(Info* info);
    Unused C_GetFunctionList;
    // With a null list the module only writes the count, so the list can be sized before a second
    // call.
    Rv (*C_GetSlotList)(Bool tokenPresent, SlotId* list, Ulong* count);
    Rv (*C_GetSlotInfo)(SlotId slot, SlotInfo* info);
    Rv (*C_GetTokenInfo)(SlotId slot, TokenInfo* info);
    Rv (*C_GetMechanismList)(SlotId slot, MechanismType* list, Ulong* count);
    Rv (*C_GetMechanismInfo)(SlotId slot, MechanismType type, MechanismInfo* info);
    Rv (*C_InitToken)(SlotId slot, const Byte* pin, Ulong pinLen, const Byte* label);
    Rv (*C_InitPIN)(SessionHandle session, const Byte* pin, Ulong pinLen);
    Rv (*C_SetPIN)(SessionHandle session, const Byte* oldPin, Ulong oldLen, const Byte* newPin, Ulong newLen);
    Rv (*C_OpenSession)(SlotId slot, Ulong flags, void* application, void* notify, SessionHandle* session);
    Rv (*C_CloseSession)(SessionHandle session);
    Unused C_CloseAllSessions;
    Unused C_GetSessionInfo;
    Unused C_GetOperationState;
    Unused C_SetOperationState;
    Rv (*C_Login)(SessionHandle session, Ulong userType, const Byte* pin, Ulong pinLen);
    Rv (*C_Logout)(SessionHandle session);
    Unused C_CreateObject;
    Unused C_CopyObject;
    Unused C_DestroyObject;
    Unused C_GetObjectSize;
    Rv (*C_GetAttributeValue)(SessionHandle session, ObjectHandle object, Attribute* attributes, Ulong count);
    Unused C_SetAttributeValue;
    // A search runs from C_FindObjectsInit through C_FindObjects to C_FindObjectsFinal; until the
    // last call the session cannot begin another.
    Rv (*C_FindObjectsInit)(SessionHandle session, Attribute* attributes, Ulong count);
    Rv (*C_FindObjects)(SessionHandle session, ObjectHandle* objects, Ulong maxCount, Ulong* count);
    Rv (*C_FindObjectsFinal)(SessionHandle session);
    Unused C_EncryptInit;
    Unused C_Encrypt;
    Unused C_EncryptUpdate;
    Unused C_EncryptFinal;
    Unused C_DecryptInit;
    Unused C_Decrypt;
    Unused C_DecryptUpdate;
    Unused C_DecryptFinal;
    Unused C_DigestInit;
    Unused C_Digest;
    Unused C_DigestUpdate;
    Unused C_DigestKey;
    Unused C_DigestFinal;
    // Begins an operation that stays open until C_Sign ends it, and a session has one signature
    // under way at a time.
    Rv (*C_SignInit)(SessionHandle session, Mechanism* mechanism, ObjectHandle key);
    Rv (*C_Sign)(SessionHandle session, const Byte* data, Ulong dataLen, Byte* signature, Ulong* signatureLen);
    Unused C_SignUpdate;
    Unused C_SignFinal;
    Unused C_SignRecoverInit;
    Unused C_SignRecover;
    Unused C_VerifyInit;
    Unused C_Verify;
    Unused C_VerifyUpdate;
    Unused C_VerifyFinal;
    Unused C_VerifyRecoverInit;
    Unused C_VerifyRecover;
    Unused C_DigestEncryptUpdate;
    Unused C_DecryptDigestUpdate;
    Unused C_SignEncryptUpdate;
    Unused C_DecryptVerifyUpdate;
    Unused C_GenerateKey;
    Unused C_GenerateKeyPair;
    Unused C_WrapKey;
    Unused C_UnwrapKey;
    Unused C_DeriveKey;
    Unused C_SeedRandom;
    Unused C_GenerateRandom;
    Unused C_GetFunctionStatus;
    Unused C_CancelFunction;
    Unused C_WaitForSlotEvent;
};

using GetFunctionList = Rv (*)(FunctionList** list);

// Results
constexpr Rv kOk = 0;
constexpr Rv kFunctionFailed = 0x06;
constexpr Rv kAttributeTypeInvalid = 0x12;
constexpr Rv kDataLenRange = 0x21;
// Pkcs11Key takes this and kObjectHandleInvalid alike as the sign of a lost handle.
constexpr Rv kKeyHandleInvalid = 0x60;
constexpr Rv kObjectHandleInvalid = 0x82;
constexpr Rv kOperationNotInitialized = 0x91;
constexpr Rv kTokenNotPresent = 0xE0;
constexpr Rv kUserAlreadyLoggedIn = 0x100;
constexpr Rv kUserNotLoggedIn = 0x101;
// From C_Sign, this leaves the operation open, unlike its other errors.
constexpr Rv kBufferTooSmall = 0x150;
constexpr Rv kCryptokiAlreadyInitialized = 0x191;

// Flags
constexpr Ulong kOsLockingOk = 0x02;
// The same bits recur in other flag words: 0x02 is also kOsLockingOk and kRemovableDevice, and
// 0x04 is both kSerialSession and kHardwareSlot. Each makes sense only in its own structure or
// call.
constexpr Ulong kRwSession = 0x02;
constexpr Ulong kSerialSession = 0x04;
constexpr Ulong kTokenPresent = 0x01;
constexpr Ulong kRemovableDevice = 0x02;
constexpr Ulong kHardwareSlot = 0x04;

// Users
constexpr Ulong kSecurityOfficer = 0;
constexpr Ulong kUser = 1;
// A login for the one operation already begun, so it comes after C_SignInit.
constexpr Ulong kContextSpecific = 2;

// Objects and attributes
constexpr Ulong kCertificateClass = 1;
constexpr Ulong kPrivateKeyClass = 3;
constexpr Ulong kX509Certificate = 0;
constexpr Ulong kRsaKey = 0;
constexpr AttributeType kClass = 0x000;
constexpr AttributeType kToken = 0x001;
constexpr AttributeType kValue = 0x011;
constexpr AttributeType kCertificateType = 0x080;
constexpr AttributeType kKeyType = 0x100;
constexpr AttributeType kSubject = 0x101;
constexpr AttributeType kModulus = 0x120;

// Mechanisms
constexpr MechanismType kRsaPkcs = 0x0001;
constexpr MechanismType kRsaPkcsPss = 0x000D;
constexpr MechanismType kDsa = 0x0011;
constexpr MechanismType kEcdsa = 0x1041;
constexpr MechanismType kSha1 = 0x0220;
constexpr MechanismType kSha256 = 0x0250;
constexpr MechanismType kSha224 = 0x0255;
constexpr MechanismType kSha384 = 0x0260;
constexpr MechanismType kSha512 = 0x0270;
constexpr MechanismType kSha3_256 = 0x02B0;
constexpr MechanismType kSha3_224 = 0x02B5;
constexpr MechanismType kSha3_384 = 0x02C0;
constexpr MechanismType kSha3_512 = 0x02D0;
// Lies in the range from 0x80000000 that the standard leaves to vendors, so only a module that
// knows it can use it.
constexpr MechanismType kCpkEcdsa = 0x80000003;

// Mask generation functions
constexpr Ulong kMgf1Sha1 = 1;
constexpr Ulong kMgf1Sha256 = 2;
constexpr Ulong kMgf1Sha384 = 3;
constexpr Ulong kMgf1Sha512 = 4;
// The numbers do not follow the hash sizes: SHA-224 comes after SHA-512, so a value cannot be
// computed from the digest length.
constexpr Ulong kMgf1Sha224 = 5;
constexpr Ulong kMgf1Sha3_224 = 6;
constexpr Ulong kMgf1Sha3_256 = 7;
constexpr Ulong kMgf1Sha3_384 = 8;
constexpr Ulong kMgf1Sha3_512 = 9;

}  // namespace vantrel::ck
