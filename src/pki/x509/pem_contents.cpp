#include "pki/x509/pem_contents.h"

#include <algorithm>

#include "core/ascii.h"
#include "crypto/keys/key_encoding.h"
#include "crypto/keys/pem_keys.h"
#include "pki/x509/system_certs.h"

namespace vantrel {

bool PemContents::loadPem(std::string_view text, std::string_view password, SystemCerts* cache, LogBase& log) {
    LogContextExitor context(log, "loadPem");
    if (!hasPemBegin(text)) return addBareKey(text, log);
    bool success = true;
    for (const PemBlock& block : scanPemBlocks(text, log)) {
        if (!addPemItem(block, password, cache, log)) {
            ++failedBlocks;
            success = log.fail("Failed to add PEM item.");
        }
        if (log.abortRequested()) return log.fail("Aborted by application.");
    }
    return success;
}

bool PemContents::addBareKey(std::string_view base64, LogBase& log) {
    _vnPublicKey key;
    if (!key.loadAnyDer(decodeSecretBase64(base64), log)) return false;
    (key.isPrivateKey() ? privateKeys : publicKeys).push_back(std::move(key));
    return true;
}

bool PemContents::addPemItem(const PemBlock& block, std::string_view password, SystemCerts* cache, LogBase& log) {
    if (log.verbose()) log.LogData("itemType", block.label);
    _vnPublicKey key;
    if (isPrivateKeyLabel(block.label)) {
        if (!loadPemPrivateKey(block, password, key, log)) return false;
        privateKeys.push_back(std::move(key));
    } else if (isPublicKeyLabel(block.label)) {
        if (!loadPemPublicKey(block, key, log)) return false;
        publicKeys.push_back(std::move(key));
    } else if (equalsIgnoreCase(block.label, "CERTIFICATE")) {
        return addCertificateBlock(block, cache, log);
    } else if (equalsIgnoreCase(block.label, kRequestLabel)) {
        csrs.emplace_back(block.body);
    } else if (equalsIgnoreCase(block.label, kCrlLabel)) {
        crls.emplace_back(block.body);
    } else if (equalsIgnoreCase(block.label, "PKCS7")) {
        const DataBuffer der = block.getDecodedBody();
        return der.empty() ? log.fail("Failed to base64 decode") : loadP7b(der, cache, log);
    }
    return true;
}

bool PemContents::addCertificateBlock(const PemBlock& block, SystemCerts* cache, LogBase& log) {
    const Ref<Certificate> certificate = Certificate::certCreateFromDer(block.getDecodedBody(), cache, log);
    if (!certificate) {
        ++failedCertificates;
        return log.fail("The CERTIFICATE block holds no certificate.");
    }
    certificates.push_back(certificate);
    SafeBagAttributes attributes;
    attributes.setBagAttributes(block.bagAttributes, log);
    certificate->setBagAttributes(std::move(attributes));
    if (cache) cache->addCertificate(certificate, log);
    return true;
}

bool PemContents::loadP7b(ByteView der, SystemCerts* cache, LogBase& log) {
    LogContextExitor context(log, "loadP7b");
    const DerReader contentInfo = DerReader(der).sequence();
    if (!contentInfo.ok()) return log.fail("Error converting DER to XML.");
    if (!contentInfo.hasMore()) return log.fail("P7b XML is empty.");
    if (!contentInfo.nextIs(asn::kOid)) return log.fail("ASN.1 does not seem to be PKCS7 (p7b)");
    const std::optional<CertList> listed = certificatesOfPkcs7(der, log);
    if (!listed) return log.fail("ASN.1 does not seem to be PKCS7 (p7b).");
    for (const Ref<Certificate>& certificate : *listed) {
        if (cache) cache->addCertificate(certificate, log);
        certificates.push_back(certificate);
        if (log.abortRequested()) return log.fail("Aborted by application.");
    }
    return true;
}

bool PemContents::findAndCopyPrivateKeyToCert(Certificate& certificate) const {
    const auto key = std::ranges::find_if(privateKeys, [&](const auto& one) { return certificate.isForKey(one); });
    if (key == privateKeys.end()) return false;
    certificate.setPrivateKey(*key);
    return true;
}

Ref<Certificate> PemContents::findCertForKey(const _vnPublicKey& key) const {
    const auto found = std::ranges::find_if(certificates, [&](const auto& one) { return one && one->isForKey(key); });
    return found == certificates.end() ? nullptr : *found;
}

}  // namespace vantrel
