// One smart card reached through its card module: the reader connection, the loaded module with its CARD_DATA, and
// what the library caches of the card (the container map, certificate files, files the module asks it to keep).
//
// A card module is found through the smart-card registrations (the Calais key of the registry): the card's ATR names
// the card and its module file. Every operation needs a context (acquireContext); without one it fails with "Must
// first AcquireContext.". All of it may be used from any thread: each operation holds the card's own lock.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/data_buffer.h"
#include "core/ref_counted.h"
#include "crypto/hash/hash_id.h"
#include "pki/card/card_cert_criteria.h"
#include "pki/card/minidriver_card_data.h"
#include "pki/card/minidriver_keys.h"
#include "pki/card/pcsc_calais.h"
#include "platform/shared_module.h"

namespace vantrel {

class Certificate;
class JsonObject;
class PcscContext;
class LogBase;
class _vnPublicKey;

/// The result codes of the PIN operations.
namespace pin_result {
inline constexpr int kAccepted = 0;
inline constexpr int kBlocked = -1;
inline constexpr int kFailed = -2;
}  // namespace pin_result

/// Whether a certificate's private key can be put on a card.
enum class CertKeyAccess { None, NotExportable, Exportable };

inline constexpr std::string_view kCertDirectory = "mscp";
inline constexpr std::string_view kContainerMapFile = "cmapfile";

/// "kxc" or "ksc" and the index as two hexadecimal digits.
std::string certFileName(int index, bool exchangeKey);

class Minidriver final : public RefCountedObject {
public:
    static constexpr int kMaxContainerIndex = 255;

    /// Null when memory runs out.
    static Ref<Minidriver> create();
    ~Minidriver() override;

    // Context

    /// Connects to the card in the reader, identifies it, loads its module and acquires its context.
    [[nodiscard]] bool acquireContext(std::string_view readerName, LogBase& log);
    /// Releases the context and the reader, whatever the module answers; false when it could not delete the context.
    bool deleteContext(LogBase& log);
    /// Held by every operation. A signer holds it from its login to its signature, so that no other thread logs the
    /// card out in between.
    std::recursive_mutex& cardLock() const { return lock_; }
    /// Whether the card module accepted the context.
    bool hasContext() const;

    std::string atr() const;
    std::string cardName() const;
    /// -1 when unknown.
    int maxContainers() const;

    // Settings of RSA signing: "PSS", "PKCS1-V1_5" or "none"; a hash name or "none".
    std::string rsaPaddingScheme() const;
    void setRsaPaddingScheme(std::string_view scheme);
    std::string rsaPaddingHash() const;
    void setRsaPaddingHash(std::string_view hash);

    // Report
    [[nodiscard]] bool getCardProperties(JsonObject& out, LogBase& log);

    // PINs. The role is "user", "admin" or "3" to "7"; see resolvePinRole.

    static uint32_t resolvePinRole(std::string_view role);
    int pinAuthenticate(std::string_view role, std::string_view pin, LogBase& log);
    int pinAuthenticateHex(std::string_view role, std::string_view pinHex, LogBase& log);
    int pinChange(std::string_view role, std::string_view currentPin, std::string_view newPin, LogBase& log);
    [[nodiscard]] bool pinDeauthenticate(std::string_view role, LogBase& log);
    /// A PIN, or a JSON object of roles and PINs such as {"user":"1234","3":"5678"}.
    [[nodiscard]] bool multiPinAuthenticate(std::string_view pinText, LogBase& log);
    /// The same, with the answer of the first PIN that was not accepted, as pinAuthenticate gives it.
    int authenticatePinText(std::string_view pinText, LogBase& log);
    bool needLoginEveryTime(LogBase& log) const;
    bool isPinAuthenticated() const;

    // Key containers

    [[nodiscard]] bool importKey(int index, std::string_view keySpec, const _vnPublicKey& key, std::string_view role,
                                 LogBase& log);
    [[nodiscard]] bool generateKey(int index, std::string_view keySpec, std::string_view keyType, int keySize,
                                   std::string_view role, LogBase& log);
    /// Fills both; a container without keys gives two empty keys.
    [[nodiscard]] bool getContainerKeys(int index, _vnPublicKey& signatureKey, _vnPublicKey& exchangeKey, LogBase& log);
    [[nodiscard]] bool deleteKeyContainer(int index, LogBase& log);

    // Signing

    /// Hashes the data first unless the algorithm is "none" or empty. The signature is big-endian.
    [[nodiscard]] bool scSignData(int index, std::string_view keySpec, std::string_view hashAlg, ByteView data,
                                  DataBuffer& signature, LogBase& log);

    /// For the card's keys in other signers: a finished hash, padded for RSA as PSS or PKCS#1 v1.5 under `hash`
    /// (HashId::None pads the bytes as they are).
    [[nodiscard]] bool signOnCard(int index, std::string_view keySpec, ByteView digest, bool pss, HashId hash,
                                  DataBuffer& signature, LogBase& log);

    // Files. An empty directory is the card's root.

    [[nodiscard]] bool readFile(std::string_view directory, std::string_view file, DataBuffer& out, LogBase& log);
    [[nodiscard]] bool writeFile(std::string_view directory, std::string_view file, ByteView data, LogBase& log);
    [[nodiscard]] bool deleteFile(std::string_view directory, std::string_view file, LogBase& log);
    [[nodiscard]] bool enumFiles(std::string_view directory, std::vector<std::string>& names, LogBase& log);

    // Certificates. Those handed out are linked to this card, so that they sign on it.

    /// The key goes into the container, and the certificate into its file, compressed. The caller tells whether the
    /// certificate's key can be had, and gives it if so.
    [[nodiscard]] bool importCert(const Certificate* cert, CertKeyAccess access, const _vnPublicKey* key, int index,
                                  std::string_view keySpec, std::string_view role, LogBase& log);
    /// A negative index searches every container; the key spec is "sig", "kex" or anything for either.
    Ref<Certificate> getCert(int index, std::string_view keySpec, LogBase& log);
    /// Null, without a message of its own, when no certificate on the card matches.
    Ref<Certificate> findCert(std::string_view part, std::string_view value, LogBase& log);
    [[nodiscard]] bool listCerts(std::string_view part, std::vector<std::string>& out, LogBase& log);
    /// Finds the certificate's files by issuer CN and serial number.
    [[nodiscard]] bool deleteCert(const Certificate& cert, bool deleteKeys, LogBase& log);
    [[nodiscard]] bool getCspContainerMap(JsonObject& out, LogBase& log);

    // For the card module, through the callbacks of CARD_DATA
    uint32_t cacheAddFile(std::string tag, ByteView data);
    std::optional<DataBuffer> cacheLookupFile(const std::string& tag) const;
    void cacheDeleteFile(const std::string& tag);

private:
    /// How an RSA key pads: CARD_PADDING_PSS, _PKCS1 or _NONE, with the hash that the padding names (None for none).
    struct RsaPadding {
        uint32_t type;
        HashId hash;
        std::string_view scheme;  ///< as the caller named it, for the log
    };

    Minidriver();

    // Context (minidriver_context.cpp)
    bool connectToCard(std::string_view readerName, LogBase& log);
    bool identifyCard(std::string_view readerName, CardRegistration& identity, LogBase& log);
    bool loadMinidriverDll(const std::string& fileName, LogBase& log);
    bool prepareCardData(LogBase& log);
    bool callAcquireContext(LogBase& log);
    void clearModuleTable();
    bool cacheFreeSpace(LogBase& log);
    /// Releases the reader and forgets the card; always false.
    bool undoAcquire(LogBase& log);
    void releaseReader(LogBase& log);

    // PINs (minidriver_pins.cpp)
    int authenticatePin(uint32_t pinId, ByteView pin, LogBase& log);
    static int pinResult(uint32_t code, uint32_t attempts, LogBase& log);
    bool getPinInfo(uint32_t pinId, std::string_view roleName, JsonObject& json, LogBase& log);

    // Properties (minidriver_properties.cpp)
    uint32_t getProperty(const char16_t* name, void* buffer, uint32_t size, uint32_t& returned, uint32_t flags);
    bool readProperty(const char16_t* name, void* buffer, uint32_t size, uint32_t& returned, uint32_t flags,
                      std::string_view failure, LogBase& log);
    void addIdentity(JsonObject& json, LogBase& log);
    void addPins(JsonObject& json, LogBase& log);
    void addAlgorithms(JsonObject& json, LogBase& log);

    // Key containers (minidriver_keys.cpp)
    static bool checkContainerIndex(int index, LogBase& log);
    uint32_t createContainer(int index, uint32_t flags, const CardKeyChoice& choice, uint8_t* blob, uint32_t pinId);
    /// `recordedBits`, when given, receives the key size that the container map records.
    bool importKeyBlob(int index, const _vnPublicKey& key, std::string_view keySpec, std::string_view role,
                       uint32_t* recordedBits, LogBase& log);
    bool loadContainerKey(uint8_t* blob, uint32_t size, _vnPublicKey& key, LogBase& log);

    // Signing (minidriver_signing.cpp)
    [[nodiscard]] bool beginSigning(int index, std::string_view keySpec, DataBuffer& signature, LogBase& log);
    bool signWithContainerKey(int index, std::string_view keySpec, RsaPadding padding, ByteView toSign,
                              DataBuffer& signature, LogBase& log);
    bool takeSignature(uint32_t code, CARD_SIGNING_INFO& info, DataBuffer& signature, LogBase& log);

    // Files (minidriver_files.cpp). An empty directory is the root.
    bool cardReadFile(const std::string& directory, const std::string& file, uint32_t& code, DataBuffer& out,
                      LogBase& log);
    bool cardWriteFile(const std::string& directory, const std::string& file, ByteView data, LogBase& log);
    bool cardDeleteFile(const std::string& directory, const std::string& file, LogBase& log);
    bool cardEnumFiles(const std::string& directory, std::vector<std::string>& names, LogBase& log);
    bool readCmapFile(uint32_t& code, LogBase& log);
    /// Reads the container map unless it is cached.
    bool ensureContainerMap(LogBase& log);
    /// False only without the entry; a card whose directory cannot be listed has no files.
    bool enumMscpCertFiles(std::set<std::string>& names, LogBase& log);

    // Certificate files (minidriver_cert_files.cpp)
    bool getCertFileUncompressed(const std::string& fileName, DataBuffer& out, LogBase& log);
    bool cacheCertFile(const std::string& fileName, ByteView der, LogBase& log);
    Ref<Certificate> getCertFromFile(const std::string& fileName, LogBase& log);
    bool recordContainer(int index, bool signature, uint32_t keyBits, LogBase& log);

    // Lookups (minidriver_lookup.cpp)
    Ref<Certificate> linkedCopy(const Certificate& found, int index, bool exchangeKey, LogBase& log);
    Ref<Certificate> certOfFile(int index, bool exchangeKey, LogBase& log);
    /// Reads the file even when it is cached.
    Ref<Certificate> rereadCertFile(const std::string& fileName, LogBase& log);
    bool addCertToList(const std::string& fileName, CardCertCriterion criterion, std::vector<std::string>& out,
                       LogBase& log);
    bool certFileMatches(const Certificate& cert, const std::string& fileName, LogBase& log);
    bool addCertToContainerMap(const std::string& fileName, bool exchangeKey, JsonObject& json, LogBase& log);

    mutable std::recursive_mutex lock_;
    SharedModule module_;
    std::string moduleName_;
    PFN_CARD_ACQUIRE_CONTEXT acquireEntry_ = nullptr;
    CARD_DATA cardData_{};
    uint8_t atrBytes_[512]{};
    char16_t cardNameBuffer_[512]{};
    CARD_FREE_SPACE_INFO freeSpace_{};
    std::unique_ptr<PcscContext> reader_;
    std::string cardName_;
    std::string atr_;
    std::map<std::string, DataBuffer, std::less<>> moduleFileCache_;
    DataBuffer containerMap_;
    std::map<std::string, Ref<Certificate>> certFileCache_;
    std::string rsaPaddingScheme_ = "PSS";
    std::string rsaPaddingHash_ = "SHA256";
    bool pinAuthenticated_ = false;
    bool contextAcquired_ = false;
};

}  // namespace vantrel
