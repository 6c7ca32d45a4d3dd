#pragma once

#include <memory>
#include <optional>

#include "crypto/cipher/arc4.h"
#include "crypto/cipher/chacha20.h"
#include "crypto/cipher/chacha20_poly1305.h"
#include "crypto/cipher/gcm.h"
#include "crypto/cipher/sym_settings.h"

namespace vantrel {

class _vnDataSource;
class _vnOutput;
class LogBase;

/// The running state of one message in one direction. _vnCrypt::initCrypt starts it.
struct _vnCryptContext {
    _vnCryptContext() { pendingInput.setSecure(); }

    /// The IV, then the feedback block of CBC, CFB and OFB.
    std::array<uint8_t, kMaxCipherBlockSize> chainingBlock{};
    /// What the chunk functions have been given but could not yet process.
    DataBuffer pendingInput;
    bool anyInput = false;
    CtrModeContext ctr;
    std::optional<_vnGcmContext> gcm;
    std::optional<_vnArc4Context> arc4;
    std::optional<ChaCha20> chacha;
    std::optional<ChaChaAuthenticator> authenticator;
};

/// Any symmetric cipher in any mode, driven by settings. Results are appended to `out`, which must not hold the input.
/// Code that knows its algorithm beforehand can use Aes, AesGcm, ChaCha20Poly1305 and the like directly.
class _vnCrypt {
public:
    /// Null for an identifier that stands for no cipher.
    static std::unique_ptr<_vnCrypt> createNewCrypt(CipherId id);
    /// An unknown name means AES, and sets `found` to false.
    static CipherId cipherNameToId(std::string_view name, bool* found = nullptr);
    /// Empty for an identifier without a name.
    static std::string_view cipherIdToName(CipherId id);

    virtual ~_vnCrypt() = default;

    CipherId cipherId() const { return id_; }
    std::string_view algorithmName() const { return algorithmName_; }
    /// 1 for stream ciphers.
    size_t blockSize() const { return blockSize_; }
    bool usesPadding(const _vnSymSettings& settings) const;

    /// A whole message, with its padding. An AEAD tag travels in the settings. Bad padding is no error and stays in
    /// place; after a wrong tag `out` is as it was.
    [[nodiscard]] bool encryptAll(_vnSymSettings& settings, ByteView in, DataBuffer& out, LogBase& log);
    [[nodiscard]] bool decryptAll(_vnSymSettings& settings, ByteView in, DataBuffer& out, LogBase& log);

    /// Derives the key schedule and starts a message in the context, in either direction: the IV, the counter and, in
    /// the AEAD modes, the additional data.
    [[nodiscard]] bool initCrypt(_vnSymSettings& settings, _vnCryptContext& context, LogBase& log);

    /// A message in pieces of any size, after initCrypt. The final piece of a ciphertext must hold its last block.
    /// Here the tag of ChaCha20-Poly1305 follows the ciphertext; that of GCM travels in the settings.
    [[nodiscard]] bool encryptChunk(_vnCryptContext& context, _vnSymSettings& settings, bool isFinal, ByteView in,
                                    DataBuffer& out, LogBase& log);
    [[nodiscard]] bool decryptChunk(_vnCryptContext& context, _vnSymSettings& settings, bool isFinal, ByteView in,
                                    DataBuffer& out, LogBase& log);

    /// Up to `byteCount` bytes of the source (UINT64_MAX for all). At most 64,000 bytes are treated as by encryptAll
    /// and decryptAll, more as by the chunk functions. A decryption that fails discards what it wrote, where the output
    /// can.
    [[nodiscard]] bool encryptSourceToOutput(_vnSymSettings& settings, _vnDataSource& source, uint64_t byteCount,
                                             _vnOutput& output, LogBase& log);
    [[nodiscard]] bool decryptSourceToOutput(_vnSymSettings& settings, _vnDataSource& source, uint64_t byteCount,
                                             _vnOutput& output, LogBase& log);

    /// The bare mode, after initCrypt: no padding and no tag. ECB, CBC, CFB and OFB need whole blocks.
    [[nodiscard]] bool encryptByMode(_vnCryptContext& context, const _vnSymSettings& settings, ByteView in,
                                     DataBuffer& out, LogBase& log);
    [[nodiscard]] bool decryptByMode(_vnCryptContext& context, const _vnSymSettings& settings, ByteView in,
                                     DataBuffer& out, LogBase& log);

protected:
    enum class Direction { Encrypt, Decrypt };

    _vnCrypt(CipherId id, std::string_view algorithmName, size_t blockSize, size_t chunkUnit)
        : id_(id), algorithmName_(algorithmName), blockSize_(blockSize), chunkUnit_(chunkUnit) {}

    /// Keys the cipher and puts its starting state into the fresh context.
    virtual bool startMessage(_vnSymSettings& settings, _vnCryptContext& context, LogBase& log) = 0;
    /// Readies the context to authenticate, after startMessage. These fail unless a cipher offers the mode.
    virtual bool gcmSetup(const _vnSymSettings& settings, _vnCryptContext& context, LogBase& log);
    virtual bool aeadSetup(const _vnSymSettings& settings, _vnCryptContext& context, LogBase& log);
    virtual bool transform(Direction direction, _vnCryptContext& context, CipherMode mode, ByteView in, DataBuffer& out,
                           LogBase& log) = 0;

private:
    /// One message on its way through the cipher.
    class Run;

    CipherId id_;
    std::string_view algorithmName_;
    size_t blockSize_;
    size_t chunkUnit_;  // the chunk functions pass on multiples of this
};

}  // namespace vantrel
