#include "net/tls/cls_tls.h"

#include <algorithm>

#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_split.h"
#include "pki/store/store_keys.h"

namespace vantrel {

void _clsTls::put_SslAllowedCiphers(std::string_view text) {
    allowedCiphers = lowerAscii(text);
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
    clientCertChain = from.clientCertChain;
}

SharedCertChain buildSslClientCertChain(const Ref<Certificate>& certificate, SystemCerts& finder, LogBase& log) {
    LogContextExitor context(log, "buildSslClientCertChain");
    reachPrivateKey(*certificate, log);
    const bool includeRoot = !log.hasUncommonOption("TlsNoClientRootCert");
    auto chain = constructCertChain(certificate, finder, false, includeRoot, log);
    return chain ? std::make_shared<const CertList>(std::move(*chain)) : nullptr;
}

}  // namespace vantrel
