/*
 * Reads the fields of a SignedData in the order that the standard lays down and keeps them for the
 * verification. load works through one reader that each helper moves forward, so the calls cannot
 * change places. The certificates stay undecoded until extractCerts is called after loading, which
 * can hand them to the finder from which a signer's certificate is later taken. The lists are
 * appended to, so load needs a new object.
 */
#include "pki/pkcs/signed_data.h"

#include "crypto/hash/hash.h"
#include "pki/pkcs/cms_oids.h"

namespace vantrel {

bool Pkcs7_SignedData::load(DerReader in, LogBase& log) {
    LogContextExitor context(log, "loadSignedDataXml");
    in.integer();  // version
    if (!loadDigestAlgorithms(in, log) || !loadEncapsulatedContent(in, log)) return false;
    log.LogDataLong("OriginalContentLen", content().size());

    if (const auto certificates = in.optionalElement(asn::context(0))) certificates_ = certificates->content;
    in.optionalElement(asn::context(1));  // revocation lists
    const DerElement signers = in.element(asn::kSet);
    // Tested once for the whole SEQUENCE: anything that follows the signers is refused as well.
    if (!in.finished()) return log.fail("Failed to find XML path to SignedData");
    return loadSignerInfos(signers.content, log);
}

bool Pkcs7_SignedData::loadDigestAlgorithms(DerReader& in, LogBase& log) {
    DerReader set = in.set();
    if (!in.ok()) return log.fail("Failed to find XML path to DigestAlgorithmIdentifiers");
    bool anyNull = false;
    while (set.hasMore()) {
        const AsnAlgorithm algorithm = set.algorithm();
        // A written NULL has parameter bytes and yet counts as no parameters, which tells it from
        // parameters that are left out. The flag below is set when no listed algorithm has that
        // NULL, and so also for an empty list.
        anyNull |= !algorithm.parameters.empty() && algorithm.hasNoParameters();
        digestAlgorithms_.push_back(algorithm.oid);
    }
    log.LogDataLong("NumDigestAlgorithmIdentifiers", digestAlgorithms_.size());
    if (!in.ok()) return log.fail("Failed to load AlgorithmIdentifier");

    for (const std::string& oid : digestAlgorithms_) {
        if (oid == _vnHash::hashIdToOidText(HashId::Gost)) return log.fail("GOST signatures are not supported.");
        LogContextExitor context(log, "AlgorithmIdentifier");
        log.LogData("oid", oid);
    }
    if (!anyNull) CmsReport(log, "pkcs7.verify").setFlag("omitAlgorithmIdNull", true);
    return true;
}

bool Pkcs7_SignedData::loadEncapsulatedContent(DerReader& in, LogBase& log) {
    DerReader info = in.sequence();
    if (!in.ok()) return log.fail("No ContentInfo found.");
    const std::string type = info.oid();
    std::optional<DerReader> wrapper = info.optional(asn::context(0));
    if (wrapper) {
        // Must be asked before readAll moves the reader past the string.
        fromConstructed_ = type == cms::kData && wrapper->nextIs(asn::kConstructedOctetString);
        content_.readAll(*wrapper);
    }
    if (!info.finished()) return log.fail("Unexpected ContentInfo..");

    if (wrapper) log.LogInfo("This is an opaque signature.");
    if (fromConstructed_) log.LogInfo("Original data is contained in constructed octets.");
    if (type == cms::kData) {
        log.LogInfo(wrapper ? "Recovered original content." : "This is a detached signature.");
    } else if (wrapper && type == cms::kTstInfo) {
        loadTstInfo(log);
    } else {
        log.LogDataLong("contentInfoNumChildren", wrapper ? 2 : 1);
        log.LogData("tag", "oid");
        log.LogData("content", type);
    }
    return true;
}

void Pkcs7_SignedData::loadTstInfo(LogBase& log) {
    log.LogInfo("Recovered original TSTINfo content.");
    if (!content().empty()) log.LogDataBase64("TSTInfo", content());
    // An unreadable TSTInfo does not fail the load; tstInfo_ stays empty, and
    // validateTimestampToken later rejects a token in that state.
    tstInfo_ = TstInfo::read(content());
    if (!tstInfo_) return;
    log.LogData("messageImprintOid", tstInfo_->imprintOid);
    log.LogDataBase64("messageImprint", tstInfo_->imprint);
}

bool Pkcs7_SignedData::loadSignerInfos(ByteView elements, LogBase& log) {
    std::vector<ByteView> signers;
    // The elements are gathered first, so the number of signers stands in the log before their
    // entries. One signer that cannot be read fails the whole message.
    for (DerReader in(elements); in.hasMore();) signers.push_back(in.element().raw);
    log.LogDataLong("numSigners", signers.size());
    for (const ByteView element : signers) {
        LogContextExitor context(log, "SignerInfo");
        std::optional<SignerInfo> signer = SignerInfo::read(element, log);
        if (!signer) return false;
        signerInfos_.push_back(std::move(*signer));
    }
    return true;
}

void Pkcs7_SignedData::extractCerts(SystemCerts* sysCerts, LogBase& log) const {
    LogContextExitor context(log, "extractCertsFromSignedData");
    std::vector<DerElement> elements;
    for (DerReader in(certificates_); in.hasMore();) elements.push_back(in.element());
    log.LogDataLong("numCerts", elements.size());
    for (const DerElement& element : elements) {
        // The set may hold other kinds than X.509 certificates. A certificate is a SEQUENCE whose
        // first field is a SEQUENCE too; what lacks that shape is passed over, though numCerts has
        // counted it.
        if (element.tag != asn::kSequence || !DerReader(element.content).nextIs(asn::kSequence)) continue;
        LogContextExitor certContext(log, "certificate");
        const Ref<Certificate> certificate = Certificate::certCreateFromDer(element.raw, log);
        // A certificate that cannot be decoded is skipped without a failure. The report item is
        // made after this test, so the items number the decoded certificates only.
        if (!certificate) continue;
        log.LogData("IssuerCN", certificate->issuerCN());
        log.LogData("SerialNum", certificate->getSerialNumber());
        if (log.verbose()) log.LogData("SubjectDN", certificate->getSubjectDN(log));
        const CmsReport report = CmsReport(log, "pkcs7.verify.certs").nextItem();
        report.setText("issuerCN", certificate->issuerCN());
        report.setText("serial", certificate->getSerialNumber());
        if (sysCerts) sysCerts->addCertificate(certificate, log);
    }
}

}  // namespace vantrel
