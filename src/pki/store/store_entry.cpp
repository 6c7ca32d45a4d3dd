#include "pki/store/store_entry.h"

#include "core/string_edit.h"
#include "pki/store/store_files.h"

namespace vantrel {
namespace {

bool readDer(ByteView der, const std::optional<KeyContainerInfo>& key, StoreEntries& entries, LogBase& log) {
    if (DerReader(der).sequence().nextIs(asn::kOid)) {
        const std::optional<CertList> listed = certificatesOfPkcs7(der, log);
        if (!listed) return false;
        for (const auto& certificate : *listed) entries.push_back(std::make_shared<StoreEntry>(certificate, key));
        return true;
    }
    Ref<Certificate> certificate = Certificate::certCreateFromDer(der, log);
    if (!certificate) return false;
    entries.push_back(std::make_shared<StoreEntry>(std::move(certificate), key));
    return true;
}

bool isDer(ByteView content) {
    DerReader in(content);
    return in.sequence().ok() && in.finished();
}

}  // namespace

void StoreEntry::appendPem(std::string& out) const {
    if (key) appendKeyRecord(*key, out);
    certificate_->appendPem(out);
}

bool readStoreEntries(ByteView content, StoreEntries& entries, LogBase& log) {
    if (trimmed(asText(content)).empty()) return true;
    if (isDer(content)) return readDer(content, std::nullopt, entries, log);

    const std::vector<PemBlock> blocks = scanPemBlocks(asText(content), log);
    bool understood = !blocks.empty();
    for (const PemBlock& block : blocks) {
        // A "TRUSTED CERTIFICATE" may carry a distrust setting, which would be lost.
        const bool holdsCertificates = block.label == "CERTIFICATE" || block.label == "PKCS7";
        if (!holdsCertificates || !readDer(block.getDecodedBody(), readKeyRecord(block), entries, log)) {
            understood = false;
        }
    }
    return understood;
}

std::string normalizedThumbprint(std::string_view hex) {
    std::string digits = upperAscii(trimmed(hex));
    std::erase(digits, ' ');
    return digits.size() % 2 == 0 ? digits : '0' + digits;
}

}  // namespace vantrel
