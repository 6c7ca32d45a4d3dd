// Csr: builds, signs, loads and verifies certificate signing requests.
#pragma once

#include "frame/cls_base.h"
#include "pki/x509/cert_request.h"

namespace vantrel {

class ClsBinData;
class ClsPrivateKey;
class ClsPublicKey;

class ClsCsr final : public ClsBase {
public:
    using Text = std::string_view;

    std::string HashAlgorithm = "SHA256";
    std::string MgfHashAlg = "SHA256";
    bool PssPadding = false;

    std::string get_CommonName() const { return subjectValue(dnOid::kCommonName); }
    std::string get_Company() const { return subjectValue(dnOid::kOrganization); }
    std::string get_CompanyDivision() const { return subjectValue(dnOid::kOrganizationalUnit); }
    std::string get_Country() const { return subjectValue(dnOid::kCountry); }
    std::string get_EmailAddress() const { return subjectValue(dnOid::kEmailAddress); }
    std::string get_Locality() const { return subjectValue(dnOid::kLocality); }
    std::string get_State() const { return subjectValue(dnOid::kState); }
    void put_CommonName(Text value) { setSubjectValue(dnOid::kCommonName, asn::kUtf8String, value); }
    void put_Company(Text value) { setSubjectValue(dnOid::kOrganization, asn::kUtf8String, value); }
    void put_CompanyDivision(Text value) { setSubjectValue(dnOid::kOrganizationalUnit, asn::kUtf8String, value); }
    void put_Country(Text value) { setSubjectValue(dnOid::kCountry, asn::kPrintableString, value); }
    void put_EmailAddress(Text value) { setSubjectValue(dnOid::kEmailAddress, asn::kIa5String, value); }
    void put_Locality(Text value) { setSubjectValue(dnOid::kLocality, asn::kUtf8String, value); }
    void put_State(Text value) { setSubjectValue(dnOid::kState, asn::kUtf8String, value); }

    bool AddSan(Text type, Text value);
    bool GenCsrBd(ClsPrivateKey& key, ClsBinData& out);
    bool GenCsrPem(ClsPrivateKey& key, std::string& out);
    bool GetPublicKey(ClsPublicKey& out);
    bool GetSubjectField(Text oid, std::string& out);
    bool LoadCsrPem(Text pem);
    bool SetSubjectField(Text oid, Text value, Text asnType);
    bool VerifyCsr();

private:
    struct AlternativeName {
        uint32_t choice;  ///< the tag of the GeneralName
        std::string value;
    };

    std::string subjectValue(Text oid) const;
    void setSubjectValue(Text oid, AsnTag stringType, Text value);
    std::optional<DataBuffer> encodeAlternativeNames(LogBase& log) const;
    bool sign(const _vnPublicKey& key, LogBase& log);

    CertRequest request_;
    std::vector<AlternativeName> alternativeNames_;
};

}  // namespace vantrel
