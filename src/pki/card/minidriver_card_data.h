// The records that the library and a card module exchange. A card module is a shared library that exports
// CardAcquireContext and fills, in the CARD_DATA it is given, the table of the operations it offers. The library fills
// the members before the table: the card's identity, its reader and the callbacks for memory, padding and a file
// cache. A module built for this library is built against this file.
//
// Numbers are 32-bit unless they are sizes of memory or PC/SC handles; text is UTF-16 where the name says "w", and
// 8-bit ASCII otherwise. Every operation returns 0 for success or a PC/SC error code. A buffer that an operation hands
// back is taken from pfnCspAlloc, and the library frees it with pfnCspFree.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct CARD_DATA;

inline constexpr uint32_t kCardDataVersion = 7;

// Key specs.
inline constexpr uint32_t AT_KEYEXCHANGE = 1;
inline constexpr uint32_t AT_SIGNATURE = 2;
inline constexpr uint32_t AT_ECDSA_P256 = 3;
inline constexpr uint32_t AT_ECDSA_P384 = 4;
inline constexpr uint32_t AT_ECDSA_P521 = 5;
inline constexpr uint32_t AT_ECDHE_P256 = 6;
inline constexpr uint32_t AT_ECDHE_P384 = 7;
inline constexpr uint32_t AT_ECDHE_P521 = 8;

// Container creation.
inline constexpr uint32_t CARD_CREATE_CONTAINER_KEY_GEN = 1;
inline constexpr uint32_t CARD_CREATE_CONTAINER_KEY_IMPORT = 2;

// Signing padding types.
inline constexpr uint32_t CARD_PADDING_NONE = 1;
inline constexpr uint32_t CARD_PADDING_PKCS1 = 2;
inline constexpr uint32_t CARD_PADDING_PSS = 4;

// PIN ids and change modes.
inline constexpr uint32_t ROLE_USER = 1;
inline constexpr uint32_t ROLE_ADMINISTRATOR = 2;
inline constexpr uint32_t PIN_CHANGE_FLAG_CHANGEPIN = 2;

/// Files that the library creates: everyone reads, writing needs the user PIN.
inline constexpr uint32_t EveryoneReadUserWriteAc = 1;

struct CARD_FREE_SPACE_INFO {
    uint32_t dwVersion;  ///< 1
    uint32_t dwBytesAvailable;
    uint32_t dwKeyContainersAvailable;
    uint32_t dwMaxKeyContainers;  ///< 0xFFFFFFFF in any count: unknown
};

struct CARD_CAPABILITIES {
    uint32_t dwVersion;  ///< 1
    uint32_t fCertificateCompression;
    uint32_t fKeyGen;
};

struct CARD_KEY_SIZES {
    uint32_t dwVersion;  ///< 1
    uint32_t dwMinimumBitlen;
    uint32_t dwDefaultBitlen;
    uint32_t dwMaximumBitlen;
    uint32_t dwIncrementalBitlen;
};

struct PIN_CACHE_POLICY {
    uint32_t dwVersion;
    uint32_t dwPinCachePolicyInfo;
    uint32_t PinCachePolicyType;  ///< 0 normal, 1 timed, 2 none, 3 always prompt
};

/// Asked for in version 6.
struct PIN_INFO {
    uint32_t dwVersion;
    uint32_t PinType;     ///< 0 alphanumeric, 1 external, 2 challenge/response, 3 empty
    uint32_t PinPurpose;  ///< 0 authentication ... 6 unblock only
    uint32_t dwChangePermission;
    uint32_t dwUnblockPermission;
    PIN_CACHE_POLICY PinCachePolicy;
    uint32_t dwFlags;
};
static_assert(sizeof(PIN_INFO) == 36);

/// The public keys are blobs: the RSA public-key blob, or the public elliptic-curve blob.
struct CONTAINER_INFO {
    uint32_t dwVersion;  ///< 1
    uint32_t dwReserved;
    uint32_t cbSigPublicKey;
    uint8_t* pbSigPublicKey;
    uint32_t cbKeyExPublicKey;
    uint8_t* pbKeyExPublicKey;
};

struct CARD_SIGNING_INFO {
    uint32_t dwVersion;  ///< 1
    uint8_t bContainerIndex;
    uint32_t dwKeySpec;
    uint32_t dwSigningFlags;
    uint32_t aiHashAlg;  ///< 0x8004 SHA-1, 0x800C SHA-256, 0x800D SHA-384, 0x800E SHA-512; 0 for none
    uint8_t* pbData;
    uint32_t cbData;
    uint8_t* pbSignedData;  ///< least significant byte first
    uint32_t cbSignedData;
    void* pPaddingInfo;
    uint32_t dwPaddingType;
};

// What the library gives the module.
using PFN_CSP_ALLOC = void* (*)(size_t size);
using PFN_CSP_REALLOC = void* (*)(void* block, size_t size);
using PFN_CSP_FREE = void (*)(void* block);
using PFN_CSP_CACHE_ADD_FILE = uint32_t (*)(void* context, const char16_t* tag, uint32_t flags, const uint8_t* data,
                                            size_t size);
using PFN_CSP_CACHE_LOOKUP_FILE = uint32_t (*)(void* context, const char16_t* tag, uint32_t flags, uint8_t** data,
                                               size_t* size);
using PFN_CSP_CACHE_DELETE_FILE = uint32_t (*)(void* context, const char16_t* tag, uint32_t flags);
/// Hands out a padded block, least significant byte first, taken from PFN_CSP_ALLOC.
using PFN_CSP_PAD_DATA = uint32_t (*)(CARD_SIGNING_INFO* info, uint32_t maxWidth, uint32_t* paddedSize,
                                      uint8_t** padded);
using PFN_CSP_UNPAD_DATA = uint32_t (*)(void* info, uint32_t size, uint32_t* unpaddedSize, uint8_t** unpadded);

// What the module offers.
using PFN_CARD_ACQUIRE_CONTEXT = uint32_t (*)(CARD_DATA* card, uint32_t flags);
using PFN_CARD_DELETE_CONTEXT = uint32_t (*)(CARD_DATA* card);
using PFN_CARD_QUERY_FREE_SPACE = uint32_t (*)(CARD_DATA* card, uint32_t flags, CARD_FREE_SPACE_INFO* info);
using PFN_CARD_GET_PROPERTY = uint32_t (*)(CARD_DATA* card, const char16_t* property, uint8_t* data, uint32_t size,
                                           uint32_t* returned, uint32_t flags);
using PFN_CARD_CREATE_CONTAINER = uint32_t (*)(CARD_DATA* card, uint8_t index, uint32_t flags, uint32_t keySpec,
                                               uint32_t keySize, uint8_t* keyData);
using PFN_CARD_CREATE_CONTAINER_EX = uint32_t (*)(CARD_DATA* card, uint8_t index, uint32_t flags, uint32_t keySpec,
                                                  uint32_t keySize, uint8_t* keyData, uint32_t pinId);
using PFN_CARD_DELETE_CONTAINER = uint32_t (*)(CARD_DATA* card, uint8_t index, uint32_t reserved);
using PFN_CARD_GET_CONTAINER_INFO = uint32_t (*)(CARD_DATA* card, uint8_t index, uint32_t flags, CONTAINER_INFO* info);
using PFN_CARD_SIGN_DATA = uint32_t (*)(CARD_DATA* card, CARD_SIGNING_INFO* info);
using PFN_CARD_AUTHENTICATE_PIN = uint32_t (*)(CARD_DATA* card, const char16_t* userId, const uint8_t* pin,
                                               uint32_t pinSize, uint32_t* attemptsRemaining);
using PFN_CARD_AUTHENTICATE_EX = uint32_t (*)(CARD_DATA* card, uint32_t pinId, uint32_t flags, const uint8_t* pin,
                                              uint32_t pinSize, uint8_t** sessionPin, uint32_t* sessionPinSize,
                                              uint32_t* attemptsRemaining);
using PFN_CARD_CHANGE_AUTHENTICATOR_EX = uint32_t (*)(CARD_DATA* card, uint32_t flags, uint32_t authenticatingPinId,
                                                      const uint8_t* pin, uint32_t pinSize, uint32_t targetPinId,
                                                      const uint8_t* newPin, uint32_t newPinSize, uint32_t retryCount,
                                                      uint32_t* attemptsRemaining);
using PFN_CARD_DEAUTHENTICATE_EX = uint32_t (*)(CARD_DATA* card, uint32_t pinSet, uint32_t flags);
using PFN_CARD_READ_FILE = uint32_t (*)(CARD_DATA* card, const char* directory, const char* file, uint32_t flags,
                                        uint8_t** data, uint32_t* size);
using PFN_CARD_WRITE_FILE = uint32_t (*)(CARD_DATA* card, const char* directory, const char* file, uint32_t flags,
                                         const uint8_t* data, uint32_t size);
using PFN_CARD_CREATE_FILE = uint32_t (*)(CARD_DATA* card, const char* directory, const char* file,
                                          uint32_t initialSize, uint32_t accessCondition);
using PFN_CARD_DELETE_FILE = uint32_t (*)(CARD_DATA* card, const char* directory, const char* file, uint32_t flags);
/// The names, each ended by a zero byte, and the list by an empty name.
using PFN_CARD_ENUM_FILES = uint32_t (*)(CARD_DATA* card, const char* directory, char** names, uint32_t* size,
                                         uint32_t flags);

struct CARD_DATA {
    /// Set by the library; a module that wants another writes it and fails.
    uint32_t dwVersion;
    uint8_t* pbAtr;
    uint32_t cbAtr;
    char16_t* pwszCardName;

    PFN_CSP_ALLOC pfnCspAlloc;
    PFN_CSP_REALLOC pfnCspReAlloc;
    PFN_CSP_FREE pfnCspFree;
    PFN_CSP_CACHE_ADD_FILE pfnCspCacheAddFile;
    PFN_CSP_CACHE_LOOKUP_FILE pfnCspCacheLookupFile;
    PFN_CSP_CACHE_DELETE_FILE pfnCspCacheDeleteFile;
    void* pvCacheContext;
    PFN_CSP_PAD_DATA pfnCspPadData;

    /// The PC/SC context and card handles of the connection.
    uintptr_t hSCardCtx;
    uintptr_t hScard;
    void* pvVendorSpecific;  ///< the module's own

    // Filled by the module. A null entry is an operation that it does not offer.
    PFN_CARD_DELETE_CONTEXT pfnCardDeleteContext;
    PFN_CARD_QUERY_FREE_SPACE pfnCardQueryFreeSpace;
    PFN_CARD_GET_PROPERTY pfnCardGetProperty;
    PFN_CARD_CREATE_CONTAINER pfnCardCreateContainer;
    PFN_CARD_DELETE_CONTAINER pfnCardDeleteContainer;
    PFN_CARD_GET_CONTAINER_INFO pfnCardGetContainerInfo;
    PFN_CARD_AUTHENTICATE_PIN pfnCardAuthenticatePin;
    PFN_CARD_READ_FILE pfnCardReadFile;
    PFN_CARD_CREATE_FILE pfnCardCreateFile;
    PFN_CARD_WRITE_FILE pfnCardWriteFile;
    PFN_CARD_DELETE_FILE pfnCardDeleteFile;
    PFN_CARD_ENUM_FILES pfnCardEnumFiles;
    PFN_CARD_SIGN_DATA pfnCardSignData;
    PFN_CARD_AUTHENTICATE_EX pfnCardAuthenticateEx;
    PFN_CARD_CHANGE_AUTHENTICATOR_EX pfnCardChangeAuthenticatorEx;
    PFN_CARD_DEAUTHENTICATE_EX pfnCardDeauthenticateEx;
    PFN_CARD_CREATE_CONTAINER_EX pfnCardCreateContainerEx;
    PFN_CSP_UNPAD_DATA pfnCspUnpadData;
};

}  // extern "C"
