// The certificate files of a card's containers, and putting a certificate with its key onto the card.
#include <cstring>

#include "compress/deflate/vantrel_deflate.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/unicode_text.h"
#include "core/utf.h"
#include "crypto/keys/public_key.h"
#include "crypto/uuid.h"
#include "pki/card/container_map.h"
#include "pki/card/minidriver.h"
#include "pki/card/minidriver_calls.h"
#include "pki/card/minidriver_keys.h"
#include "pki/x509/certificate.h"

namespace vantrel {
namespace {

constexpr uint8_t kCompressedMark[] = {0x01, 0x00};
constexpr size_t kCompressedHeader = 4;
/// Shorter files cannot hold a certificate.
constexpr size_t kShortestCertFile = 128;
constexpr int kCompressionLevel = 6;

bool isCompressed(ByteView file) {
    return file.size() >= 2 && file[0] == kCompressedMark[0] && file[1] == kCompressedMark[1];
}

}  // namespace

std::string certFileName(int index, bool exchangeKey) {
    char name[8];
    std::snprintf(name, sizeof name, "%s%02x", exchangeKey ? "kxc" : "ksc", static_cast<unsigned>(index) & 0xFFu);
    return name;
}

bool Minidriver::getCertFileUncompressed(const std::string& fileName, DataBuffer& out, LogBase& log) {
    LogContextExitor context(log, "getCertFileUncompressed");
    out.clear();
    DataBuffer file;
    uint32_t code = 0;
    if (!cardReadFile(std::string(kCertDirectory), fileName, code, file, log)) return false;
    if (file.size() < kShortestCertFile) return false;
    if (!isCompressed(file.view())) {
        out = std::move(file);
        return true;
    }
    if (!VantrelDeflate::inflateDb(DeflateFormat::Zlib, file.view().subspan(kCompressedHeader), out, log)) {
        out.clear();
        return log.fail("Failed to zlib inflate the certificate data.");
    }
    return true;
}

bool Minidriver::cacheCertFile(const std::string& fileName, ByteView der, LogBase& log) {
    LogContextExitor context(log, "cacheCertFile");
    if (fileName.empty() || der.empty()) return false;
    Ref<Certificate> certificate = Certificate::certCreateFromDer(der, log);
    if (!certificate) return false;
    certFileCache_.insert_or_assign(fileName, std::move(certificate));
    return true;
}

Ref<Certificate> Minidriver::getCertFromFile(const std::string& fileName, LogBase& log) {
    if (const auto cached = certFileCache_.find(fileName); cached != certFileCache_.end()) return cached->second;
    DataBuffer der;
    if (!getCertFileUncompressed(fileName, der, log)) return log.fail("Failed to get the uncompressed cert file.");
    if (!cacheCertFile(fileName, der.view(), log)) return log.fail("Failed to cache the cert file.");
    const auto cached = certFileCache_.find(fileName);
    if (cached == certFileCache_.end()) return log.fail("hash lookup of cert after caching failed.");
    return cached->second;
}

bool Minidriver::importCert(const Certificate* cert, CertKeyAccess access, const _vnPublicKey* key, int index,
                            std::string_view keySpec, std::string_view role, LogBase& log) {
    const std::lock_guard lock(lock_);
    log.LogData("cardName", cardName_);
    log.LogData("atr", atr_);
    if (cardName_.starts_with("IDPrime MD")) {
        log.LogInfo("Note: To import a certificate for this type of card, first PinAuthenticate with the \"user\" PIN");
        log.LogInfo("Then also PinAuthenticate with the \"3\" Digital Signature PIN");
        log.LogInfo("and pass \"3\" to the PinID (last argument) of this method.");
    }
    log.LogData("pin_authenticated", pinAuthenticated_ ? "True" : "False");
    if (!cert) return log.fail("Certificate is not loaded with a cert.");
    if (access == CertKeyAccess::None) return log.fail("Certificate does not have a private key.");
    if (access == CertKeyAccess::NotExportable || !key) {
        return log.fail("Certificate has a private key, but it is not exportable.");
    }
    const ByteView der = cert->der();
    if (der.empty()) return log.fail("Unable to get cert DER");
    if (!requireEntry(cardData_.pfnCardCreateContainerEx || cardData_.pfnCardCreateContainer, log)) return false;
    if (!checkContainerIndex(index, log)) return false;

    const bool signature = lowerUtf8(trimmed(keySpec)).starts_with('s');
    uint32_t keyBits = 0;
    if (!importKeyBlob(index, *key, keySpec, role, &keyBits, log)) return false;
    if (!recordContainer(index, signature, keyBits, log)) return false;

    const std::string fileName = certFileName(index, !signature);
    if (!cacheCertFile(fileName, der, log)) return false;
    DataBuffer file{ByteView(kCompressedMark)};
    file.appendUint16_le(static_cast<uint16_t>(der.size()));
    if (!VantrelDeflate::deflateDb(DeflateFormat::Zlib, der, file, kCompressionLevel, log)) {
        return log.fail("Failed to compress the certificate.");
    }
    if (!cardWriteFile(std::string(kCertDirectory), fileName, file.view(), log)) {
        return log.fail("Failed to write certificate file.");
    }
    return true;
}

/// Marks the container as used by the key in the container map, and writes the map back.
bool Minidriver::recordContainer(int index, bool signature, uint32_t keyBits, LogBase& log) {
    uint32_t code = 0;
    // A card without a container map gets its first one here.
    if ((log.hasUncommonOption("NoCmapfileCaching") || containerMap_.empty()) && !readCmapFile(code, log) &&
        code != card_result::kFileNotFound) {
        return false;
    }
    ContainerMap map(containerMap_);
    map.growTo(static_cast<size_t>(index) + 1);
    ContainerRecord record = map.record(static_cast<size_t>(index));
    if (record.name().empty() || log.hasUncommonOption("GenNewContainerGuid")) {
        record.setName("{" + generateRandomUuid() + "}");
    }
    record.setValid();
    if (log.hasUncommonOption("MakeDefaultContainer")) map.makeDefault(static_cast<size_t>(index));
    record.clearReserved();
    if (signature)
        record.setSignatureKeyBits(keyBits);
    else
        record.setExchangeKeyBits(keyBits);
    if (!cardWriteFile(std::string(kCertDirectory), std::string(kContainerMapFile), containerMap_.view(), log)) {
        return log.fail("Failed to update cmapfile.");
    }
    return true;
}

}  // namespace vantrel
