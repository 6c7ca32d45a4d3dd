// Writing private keys and certificates as PEM text, with the attribute sections that OpenSSL puts before them.
#pragma once

#include "pki/x509/certificate.h"

namespace vantrel {

struct PemExport {
    bool extendedAttrs = false;
    bool noKeys = false;
    bool noCerts = false;
    bool noCaCerts = false;  ///< only the first certificate
    KeyForm keyForm = KeyForm::Pkcs8;
    std::optional<KeyCipher> cipher = {};  ///< without one the keys are not encrypted
    std::string_view password = {};
};

/// Logs the four choices and the name that was given for the cipher.
void logPemExport(const PemExport& how, std::string_view encryptAlg, LogBase& log);

/// Stops at the first key that cannot be written.
[[nodiscard]] bool appendPrivateKeysPem(std::span<const _vnPublicKey> keys, const PemExport& how, std::string& out,
                                        LogBase& log);
/// Null entries are passed over.
void appendCertificatesPem(std::span<const Ref<Certificate>> certificates, const PemExport& how, std::string& out,
                           LogBase& log);

}  // namespace vantrel
