/*
 * Stores TLS settings and turns certificate material into the chain that a client or server
 * presents. The PEM and PFX builders first fill the finder and pick out one primary certificate,
 * then pass it to buildSslClientCertChain, which looks for the issuers in that finder. The filling
 * therefore has to come before the chain is built. Failures come back as null.
 */
#include "net/tls/cls_tls.h"

#include <algorithm>

#include "core/ascii.h"
#include "core/file_io.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_split.h"
#include "pki/pkcs/pfx_source.h"
#include "pki/store/store_keys.h"
#include "pki/x509/pem_contents.h"

namespace vantrel {

void _clsTls::put_SslAllowedCiphers(std::string_view text) {
    allowedCiphers = lowerAscii(text);
    // The words are views into allowedCiphers, so the member must stay unchanged until the loop
    // ends. Sizes run downwards and a later match overwrites: "rsa2048,rsa1024" sets 2048, then
    // 1024. Without such a word minRsaKeySize stays as it was.
    const std::vector<std::string_view> words = splitAndTrim(allowedCiphers, ',');
    for (const int bits : {2048, 1024, 512}) {
        if (std::ranges::count(words, "rsa" + std::to_string(bits)) != 0) minRsaKeySize = bits;
    }
}

void _clsTls::setSslCertRequirement(std::string_view name, std::string_view value) {
    requirementName = trimmed(name);
    requirementValue = trimmed(value);
}

void _clsTls::copyTlsSettings(const _clsTls& from) {
    protocol = from.protocol;
    TlsPinSet = from.TlsPinSet;
    allowedCiphers = from.allowedCiphers;
    AlpnProtocol = from.AlpnProtocol;
    minRsaKeySize = from.minRsaKeySize;
    RequireSslCertVerify = from.RequireSslCertVerify;
    // Both objects then share one immutable chain.
    clientCertChain = from.clientCertChain;
}

SharedCertChain buildSslClientCertChain(const Ref<Certificate>& certificate, SystemCerts& finder, LogBase& log) {
    LogContextExitor context(log, "buildSslClientCertChain");
    reachPrivateKey(*certificate, log);
    const bool includeRoot = !log.hasUncommonOption("TlsNoClientRootCert");
    auto chain = constructCertChain(certificate, finder, false, includeRoot, log);
    return chain ? std::make_shared<const CertList>(std::move(*chain)) : nullptr;
}

SharedCertChain buildSslClientCertChainPem(std::string_view pemOrPath, std::string_view password, SystemCerts& finder,
                                           LogBase& log) {
    LogContextExitor context(log, "buildSslClientCertChainPem");
    // An argument without a PEM begin marker leaves the text empty and is tried as a file path.
    XBurnAfterUsing text(hasPemBegin(pemOrPath) ? pemOrPath : "");
    LogNull quiet;  // what is taken for a path may be a key that has lost its BEGIN line
    if (text.isEmpty() && !loadFromFile(text.getUtf8Sb_rw(), pemOrPath, quiet)) {
        return log.fail("Failed to load PEM file.");
    }
    PemContents pem;
    if (!pem.loadPem(text, password, nullptr, log)) return nullptr;
    Ref<Certificate> primary;
    for (const Ref<Certificate>& certificate : pem.certificates) {
        if (!certificate) return log.fail("Failed to import X.509 certificate...");
        // A later certificate with a key replaces an earlier one. The key is attached before the
        // finder gets the certificate.
        if (pem.findAndCopyPrivateKeyToCert(*certificate)) primary = certificate;
        finder.addCertificate(certificate, log);
    }
    if (!primary) return log.fail("The PEM has no certificate with a private key.");
    return buildSslClientCertChain(primary, finder, log);
}

SharedCertChain buildSslClientCertChainPfx(std::string_view path, std::string_view password, SystemCerts& finder,
                                           LogBase& log) {
    LogContextExitor context(log, "buildSslClientCertChainPfx");
    Ref<Certificate> primary;
    if (!addPfxSourceFile(finder, path, password, log, &primary)) return nullptr;
    // The file can load and still yield no primary certificate.
    if (!primary) return log.fail("No primary certificate found.");
    return buildSslClientCertChain(primary, finder, log);
}

}  // namespace vantrel
