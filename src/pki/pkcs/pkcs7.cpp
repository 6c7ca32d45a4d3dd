/*
 * Recognises a CMS message by its content type, reads it into the matching alternative of a
 * variant, and passes verification and decryption on to that alternative. Loading goes from
 * loadPkcs7Der, which also clears the state on failure, through loadContentInfo, which settles
 * type_, to loadContent, which fills content_. The later calls depend on these two fields, and one
 * that does not suit the loaded type gives a failed or empty result.
 */
#include "pki/pkcs/pkcs7.h"

#include <algorithm>

#include "pki/pkcs/cms_oids.h"

namespace vantrel {
namespace {

struct ContentType {
    CmsType type;
    std::string_view oid;
    std::string_view name;
    std::string_view className;
    std::string_view loadName;
};

// In the order of CmsType.
constexpr ContentType kContentTypes[] = {
    {CmsType::None, "", "Nothing", "", ""},
    {CmsType::Data, cms::kData, "Data", "Pkcs7_Data", "PKCS7_DATA"},
    {CmsType::SignedData, cms::kSignedData, "SignedData", "Pkcs7_SignedData", "PKCS7_SIGNED_DATA"},
    {CmsType::EnvelopedData, cms::kEnvelopedData, "EnvelopedData", "Pkcs7_EnvelopedData", "PKCS7_ENVELOPED_DATA"},
    {CmsType::SignedAndEnvelopedData, cms::kSignedAndEnvelopedData, "SignedAndEnvelopedData", "Pkcs7_SeData",
     "PKCS7_SE_DATA"},
    {CmsType::DigestedData, cms::kDigestedData, "DigestedData", "Pkcs7_DigestedData", "PKCS7_DIGESTED_DATA"},
    {CmsType::EncryptedData, cms::kEncryptedData, "EncryptedData", "Pkcs7_EncryptedData", "PKCS7_ENCRYPTED_DATA"},
};

// Indexes by the value of the enum, so a row moved or added without the same change to CmsType
// gives wrong names: SignedData is 2 and must stay the third row.
const ContentType& rowOf(CmsType type) {
    return kContentTypes[static_cast<size_t>(type)];
}

// A ContentInfo starts with an object identifier, a content such as SignedData with its version.
// An INTEGER 0 in first place therefore marks a bare content. One of version 1 is not recognised
// here and is refused later, when an object identifier is expected.
bool isBareContent(ByteView der) {
    DerReader in = DerReader(der).sequence();
    return in.smallInteger() == 0 && in.ok();
}

// The depth is left at its default of 0, as no token encloses this message. The result refers to
// cades and to the finder, which must outlive it.
CmsVerification outermostVerification(const _clsCades& cades, SystemCerts& sysCerts, LogBase& log) {
    return {cades, sysCerts, CmsReport(log, "pkcs7.verify")};
}

}  // namespace

bool Pkcs7::loadPkcs7Der(ByteView der, const CmsLoading& how, LogBase& log) {
    LogContextExitor context(log, "loadPkcs7Der");
    type_ = CmsType::None;
    content_ = std::monostate();
    const ByteView message = DerReader(der).element().raw;
    if (message.empty()) return log.fail("Failed to decode DER.");
    if (!loadContentInfo(message, how, log)) {
        type_ = CmsType::None;
        content_ = std::monostate();
        return log.fail("Failed to load PKCS7 XML");
    }
    // Runs even when how.sysCerts is null, as the certificates are also reported.
    if (signedData()) signedData()->extractCerts(how.sysCerts, log);
    return true;
}

bool Pkcs7::loadContentInfo(ByteView der, const CmsLoading& how, LogBase& log) {
    LogContextExitor context(log, "loadPkcs7Xml_inner");
    DerReader wrapper(der);
    if (isBareContent(der)) {
        // The reader still stands before the SEQUENCE, which loadContent then opens; in the other
        // branch it stands inside the [0] wrapper. max turns None into Data, and a bare content
        // taken for Data fails in loadData, which wants an OCTET STRING there.
        type_ = std::max(how.bareContentType, CmsType::Data);
    } else {
        DerReader in = DerReader(der).sequence();
        if (!in.ok()) return log.fail("Expected PKCS7 to begin with a sequence tag..");
        if (!in.hasMore()) return log.fail("XML has no first child.");
        const std::string oid = in.oid();
        if (!in.ok()) return log.fail("Expected oid tag for 1st child in PKCS7");
        const auto* row = std::ranges::find(kContentTypes, oid, &ContentType::oid);
        if (row == std::end(kContentTypes)) {
            log.LogData("UnexpectedOid", oid);
            return false;
        }
        type_ = row->type;
        wrapper = in.context(0);
        if (type_ == CmsType::Data && in.hasMore()) return log.fail("PKCS7 Data must have 2 top-level children.");
    }
    return loadContent(wrapper, how, log) || log.fail("Failed to load " + std::string(rowOf(type_).loadName) + " XML");
}

bool Pkcs7::loadContent(DerReader wrapper, const CmsLoading& how, LogBase& log) {
    switch (type_) {
        case CmsType::Data: return loadData(wrapper, log);
        case CmsType::SignedData: return content_.emplace<Pkcs7_SignedData>().load(wrapper.sequence(), log);
        case CmsType::EnvelopedData: return content_.emplace<Pkcs7_EnvelopedData>().load(wrapper.sequence(), log);
        case CmsType::EncryptedData:
            return content_.emplace<Pkcs7_EncryptedData>().load(wrapper.sequence(), how.password, log);
        // SignedAndEnvelopedData and DigestedData have rows in the table, so the log can name
        // them, but they end here and fail to load.
        default: return false;
    }
}

bool Pkcs7::loadData(DerReader wrapper, LogBase& log) {
    if (!wrapper.ok()) return log.fail("PKCS7 Data -- 2nd child must be contextSpecific.");
    const bool isString = wrapper.nextIs(asn::kOctetString) || wrapper.nextIs(asn::kConstructedOctetString);
    // The alternative is put in place before the checks are done; loadPkcs7Der clears it again if
    // they fail.
    CmsOctets& data = content_.emplace<CmsOctets>();
    if (isString) data.readAll(wrapper);
    if (!isString || !wrapper.ok()) return log.fail("PKCS7 Data -- contextSpecific child should be octets");
    log.LogInfo("PKCS7 Data");
    log.LogDataLong("dataSize", data.bytes().size());
    return true;
}

void Pkcs7::logContentType(LogBase& log) const {
    log.LogData("pkcs7_type", rowOf(type_).name);
}

// A type without plain content to give, such as SignedData, yields an empty view and an error in
// the log; an object with nothing loaded yields an empty view silently. An empty result alone does
// not tell an empty content from a failure.
ByteView Pkcs7::getData(LogBase& log) const {
    if (const auto* data = std::get_if<CmsOctets>(&content_)) return data->bytes();
    if (encryptedData()) return encryptedData()->content();
    if (type_ != CmsType::None) log.LogError(std::string(rowOf(type_).className) + " getData.");
    return {};
}

bool Pkcs7::requireSignedData(std::string_view kind, LogBase& log) const {
    if (signedData()) return true;
    log.LogError("Cannot verify " + std::string(kind) + " signature -- not a PKCS7 SignedData object.");
    log.LogDataLong("m_type", static_cast<int>(type_));
    return false;
}

bool Pkcs7::verifyDetachedSignature(Pkcs7_SignedData::Content content, const _clsCades& cades, SystemCerts& sysCerts,
                                    LogBase& log) {
    LogContextExitor context(log, "verifyDetachedSignature");
    return requireSignedData("detached", log) &&
           signedData()->verifySignature(content, outermostVerification(cades, sysCerts, log), log);
}

bool Pkcs7::verifyOpaqueSignature(DataBuffer& content, const _clsCades& cades, SystemCerts& sysCerts, LogBase& log) {
    content.clear();
    if (!requireSignedData("opaque", log)) return false;
    LogContextExitor context(log, "verifyOpaqueSignature");
    // The content is copied before the check, so the caller receives it even when the signature
    // fails and must go by the return value.
    content.assign(signedData()->content());
    return signedData()->verifySignature(content.view(), outermostVerification(cades, sysCerts, log), log);
}

bool Pkcs7::unOpaqueSign(const _clsCades& cades, SystemCerts& sysCerts, DataBuffer& content, LogBase& log) {
    LogContextExitor context(log, "unOpaqueSign");
    return verifyOpaqueSignature(content, cades, sysCerts, log);
}

Ref<Certificate> Pkcs7::unEnvelopeEncrypted(SystemCerts& sysCerts, DataBuffer& out, LogBase& log) const {
    LogContextExitor context(log, "unEnvelopeEncrypted");
    if (!envelopedData()) return log.fail("Not enveloped (encrypted) data.");
    return envelopedData()->unEnvelope_encrypted(sysCerts, out, log);
}

bool Pkcs7::unEnvelope2(const VantrelX509& certificate, const _vnPublicKey& key, DataBuffer& out, LogBase& log) const {
    if (!envelopedData()) return log.fail("Cannot unenvelope (2) -- not a PKCS7 EnvelopedData object.");
    return envelopedData()->unEnvelope2(certificate, key, out, log);
}

}  // namespace vantrel
