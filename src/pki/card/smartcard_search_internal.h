// The steps of the smart-card search that smartcard_search.cpp and smartcard_search_providers.cpp share.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "pki/card/smartcard_search.h"

namespace vantrel {

/// A certificate specification split into the part the card searches take ("subjectCN", "serial", "policyOid") and
/// its value. Anything else is the first certificate with a key.
struct CertSpec {
    std::string_view part = "privateKey";
    std::string value;
    bool given = false;
};

CertSpec parseCertSpec(std::string_view argument);
/// Whether two module names load one file: a bare file name is looked for in the module folders, and links count as
/// the file they name. A token must not be given a wrong PIN twice because its module was named twice.
bool samePkcs11ModuleFile(std::string_view first, std::string_view second);
/// The PKCS#11 module that stands for a provider name given in lower case; empty for none.
std::string_view knownProviderModule(std::string_view lowerName);
void logCertSpec(const CertSpec& spec, LogBase& log);

/// The operating system's card providers: the certificate stores of the key storage providers and of the legacy
/// providers, in the order that earlier searches of the process made best.
std::optional<SmartcardCert> loadThroughCardProviders(std::string_view provider, const CertSpec& spec,
                                                      const SmartcardSearch& search, LogBase& log);

}  // namespace vantrel
