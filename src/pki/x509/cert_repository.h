#pragma once

#include <unordered_map>

#include "pki/x509/certificate.h"

namespace vantrel {

/// The index of the certificates that one finder knows. It only grows, and relies on the finder's lock.
class CertRepository {
public:
    /// A certificate that is already here stays, but gains the private key of the new one.
    bool addCertificate(const Ref<Certificate>& certificate, LogBase& log);
    /// In the order of their addition.
    CertList certificates() const;

    /// A leading "00" of the serial does not matter. Either name may be empty.
    Ref<Certificate> findBySerial(std::string_view serialHex, std::string_view issuerCN, std::string_view issuerDN,
                                  LogBase& log) const;
    Ref<Certificate> findBySubjectDN(const std::string& tagFreeDN) const;
    Ref<Certificate> findByEmailAddr(std::string_view address) const;
    Ref<Certificate> findBySubjectKeyId(const std::string& keyIdBase64) const;
    /// By name, and only for a certificate that was itself added.
    Ref<Certificate> findIssuer(const VantrelX509& certificate, LogBase& log) const;

private:
    using Certificates = std::unordered_map<std::string, Ref<Certificate>>;
    using Texts = std::unordered_map<std::string, std::string>;

    void index(const Ref<Certificate>& certificate, const std::string& hashKey, LogBase& log);
    Ref<Certificate> findThrough(const Texts& hashKeys, const std::string& text) const;

    // A hash key is the serial number, a colon and the name of the issuer.
    std::vector<std::string> hashKeys_;
    Certificates byHashKey_;
    Certificates byKeyId_;
    Texts hashKeyOfSubject_;
    Texts hashKeyOfEmail_;
    Texts issuerOfHashKey_;
};

}  // namespace vantrel
