// The software key provider.
#include "core/file_io.h"
#include "core/hex.h"
#include "crypto/hash/hash.h"
#include "crypto/keys/key_encoding.h"
#include "fs/file_sys.h"
#include "pki/store/certificate_store.h"
#include "pki/store/key_provider.h"
#include "pki/store/store_files.h"

namespace vantrel {
namespace {

/// Signs and decrypts without showing its numbers.
class SealedKey final : public ExternalKey {
public:
    explicit SealedKey(_vnPublicKey key) : key_(std::move(key)) {}

    std::optional<DataBuffer> signHash(ByteView digest, const SignatureOptions& how, LogBase& log) override {
        SignatureOptions raw = how;
        raw.rawNumbers = true;
        return key_.signHash(digest, raw, log);
    }

    std::optional<DataBuffer> decrypt(ByteView block, const RsaEncryption& how, LogBase& log) override {
        return key_.decrypt(block, how, log);
    }

private:
    const _vnPublicKey key_;
};

struct KeyFile {
    _vnPublicKey key;
    bool exportable = false;
};

// A container name is any text of any length.
std::string fileNameOf(const KeyContainerInfo& container) {
    return toHexLower(_vnHash::hashBytes(asBytes(container.keyName), HashId::Sha256)) + ".pem";
}

std::optional<KeyFile> readKeyFile(const KeyContainerInfo& container, LogBase& log) {
    const std::optional<std::string> folder = dataFolder("keys", container.machineKeyset, log);
    DataBuffer content = secretBuffer();
    if (folder && loadFileUtf8(*folder + '/' + fileNameOf(container), content, log)) {
        const std::vector<PemBlock> blocks = scanPemBlocks(content.text(), log);
        KeyFile file;
        if (blocks.size() == 1 && file.key.loadAnyDer(blocks[0].getDecodedBody(), log) && file.key.isPrivateKey()) {
            file.exportable = readAttribute(blocks[0], "exportable") == "yes";
            return file;
        }
    }
    logKeyContainer(container, log);
    return log.fail("Unable to acquire private key.");
}

class KeyFileProvider final : public KeyProvider {
public:
    std::string_view name() const override { return kSoftwareKeyProvider; }

    std::shared_ptr<ExternalKey> openKey(const KeyContainerInfo& container, const VantrelX509& certificate,
                                         LogBase& log) const override {
        std::optional<KeyFile> file = readKeyFile(container, log);
        if (!file) return nullptr;
        if (!certificate.isForKey(file->key)) {
            logKeyContainer(container, log);
            return log.fail(
                "The public key in the certificate does not match the public key returned by the cryptographic service "
                "provider (CSP).");
        }
        if (log.verbose()) log.LogInfo("Acquired cert private key.");
        return std::make_shared<SealedKey>(std::move(file->key));
    }

    std::optional<_vnPublicKey> exportKey(const KeyContainerInfo& container, LogBase& log) const override {
        LogContextExitor context(log, "cng_exportPrivateKey");
        logKeyContainer(container, log);
        std::optional<KeyFile> file = readKeyFile(container, log);
        if (!file) return std::nullopt;
        if (!file->exportable) return log.fail("This private key is non-exportable.");
        return std::move(file->key);
    }

    bool importKey(const KeyContainerInfo& container, const _vnPublicKey& key, KeyImportOptions options,
                   LogBase& log) const override {
        LogContextExitor context(log, "cng_importPrivateKey");
        logKeyContainer(container, log);
        const std::optional<DataBuffer> der = key.toPrivKeyDer(KeyForm::Pkcs8, log);
        if (!der) return log.fail("Failed to get private key as PKCS8");
        const std::optional<std::string> folder = dataFolder("keys", container.machineKeyset, log);
        if (!folder) return false;
        const std::string name = fileNameOf(container);
        if (!options.overwrite && FileSys::isFile(*folder + '/' + name)) {
            return log.fail("A key of this name exists already, and overwriting it was not allowed.");
        }

        XBurnAfterUsing text;
        appendKeyRecord(container, text.getUtf8Sb_rw());
        appendAttribute("exportable", options.exportable ? "yes" : "no", text.getUtf8Sb_rw());
        appendPemBlock("PRIVATE KEY", *der, text.getUtf8Sb_rw());
        return publishPrivateFile(*folder, name, asBytes(std::string_view(text)), options.overwrite, log);
    }

    std::unique_ptr<CertificateStore> openCardStore(std::string_view /*pin*/, LogBase& log) const override {
        return log.fail("This key storage provider has no smart card.");
    }
};

}  // namespace

const KeyProvider& keyFileProvider() {
    // Never destroyed: detached threads may still sign while the process ends.
    static const KeyProvider* const provider = std::make_unique<KeyFileProvider>().release();
    return *provider;
}

}  // namespace vantrel
