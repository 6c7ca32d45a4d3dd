// Certificates from every form in which they come.
#include "core/base64.h"
#include "core/file_io.h"
#include "core/string_replace.h"
#include "core/string_search.h"
#include "core/utf.h"
#include "crypto/keys/key_encoding.h"
#include "pki/x509/pem_contents.h"
#include "pki/x509/system_certs.h"
#include "text/encoding/base64_forms.h"

namespace vantrel {
namespace {

// This marker sends text down the certificate path. createFromEncodedText accepts it anywhere in
// the text but takes kBeginPkcs7 only at the very start.
constexpr std::string_view kBeginCertificate = "-----BEGIN CERTIFICATE-----";
constexpr std::string_view kBeginPkcs7 = "-----BEGIN PKCS7-----";

Ref<Certificate> loadOne(ByteView der, LogBase& log) {
    auto certificate = makeRef<Certificate>();
    return certificate->loadX509Der(der, log) ? certificate : nullptr;
}

// A certificate whose own fields quote PEM text must still be read as itself.
bool isWholeSequence(ByteView data) {
    DerReader in(data);
    // A certificate is a SEQUENCE whose first member is again a SEQUENCE, while PKCS7 opens with
    // an OID and so gives false here. Nothing may follow the outer element, and its length must be
    // in the long form, as in 30 82 03 10.
    return in.sequence().sequence().ok() && in.finished() && parseAsnHeader(data).longFormLength;
}

bool occursTwice(std::string_view text, std::string_view marker) {
    // With no marker both searches give npos, and with one they give the same place, so only a
    // second occurrence makes them differ.
    return text.find(marker) != text.rfind(marker);
}

bool isPemBundle(std::string_view text, LogBase& log) {
    const bool hasCertificates = occursTwice(text, kBeginCertificate);
    const bool hasPkcs7Blocks = occursTwice(text, kBeginPkcs7);
    const bool hasPlainKey =
        containsSubstring(text, "PRIVATE KEY-----") && !containsSubstring(text, "ENCRYPTED PRIVATE KEY-----");
    if (hasCertificates) log.LogInfo("PEM has multiple certificates.");
    if (hasPkcs7Blocks) log.LogInfo("PEM has multiple PKCS7 certificates.");
    if (hasPlainKey) log.LogInfo("PEM has an unencrypted private key.");
    return hasCertificates || hasPkcs7Blocks || hasPlainKey;
}

// The text must hold the marker. The end line may be missing.
DataBuffer decodeBodyAfter(std::string_view text, std::string_view marker) {
    text.remove_prefix(text.find(marker) + marker.size());
    return decodeBase64(text.substr(0, text.find("-----END")));
}

Ref<Certificate> createFromPkcs7Pem(std::string_view text, SystemCerts* sink, LogBase& log) {
    LogContextExitor context(log, "createFromPkcs7Pem");
    const DataBuffer der = decodeBodyAfter(text, kBeginPkcs7);
    if (der.empty()) return log.fail("Decode from base64 failed.");
    return Certificate::certCreateFromDer(der, sink, log);
}

void pairWithKey(Certificate& certificate, const PemContents& bundle, LogBase& log) {
    const std::string subject = certificate.getSubjectDN(log);
    log.LogData("subjectDN", subject);
    if (bundle.privateKeys.empty()) return;
    if (!certificate.getCertPublicKey(log)) log.LogError("Unable to get the certificate public key information...");
    if (bundle.findAndCopyPrivateKeyToCert(certificate)) log.LogData("hasPrivateKey", subject);
}

}  // namespace

std::optional<CertList> certificatesOfPkcs7(ByteView contentInfo, LogBase& log) {
    DerReader content = DerReader(contentInfo).sequence();
    content.oid();
    // In SignedData the certificates are the element tagged [0], so the version, digest algorithms
    // and content info before it are skipped. If the loop runs out without meeting it, reading [0]
    // fails and the whole message is refused.
    DerReader signedData = content.context(0).sequence();
    while (signedData.hasMore() && !signedData.nextIs(asn::context(0))) signedData.skip();
    DerReader list = signedData.context(0);
    if (!list.ok()) return log.fail("Unrecognized PKCS7 cert format.");

    CertList certificates;
    while (list.hasMore()) {
        if (log.verbose()) log.LogInfo("Loading PKCS7 (p7b) certificate...");
        // A certificate that does not parse is dropped and the rest still load, so the result can
        // be an empty list, which certCreateFromDer treats like a failure.
        if (auto certificate = loadOne(list.element().raw, log)) certificates.push_back(std::move(certificate));
    }
    if (log.verbose()) log.LogDataLong("numPkcs7Certs", certificates.size());
    return certificates;
}

Ref<Certificate> Certificate::certCreateFromDer(ByteView der, SystemCerts* sink, LogBase& log) {
    LogContextExitor context(log, "certCreateFromDer");
    // The first member tells the two forms apart: an OID opens a PKCS7 ContentInfo, and anything
    // else is tried as a bare certificate.
    if (!DerReader(der).sequence().nextIs(asn::kOid)) return loadOne(der, log);

    const std::optional<CertList> certificates = certificatesOfPkcs7(der, log);
    if (!certificates || certificates->empty()) return nullptr;
    if (sink) sink->addCertificates(*certificates, log);
    return certificates->front();
}

Ref<Certificate> Certificate::createFromPemCertificate(std::string_view text, SystemCerts* sink, LogBase& log) {
    LogContextExitor context(log, "createFromPemCertificate");
    if (!containsSubstring(text, kBeginCertificate)) return log.fail("Did not find -----BEGIN CERTIFICATE-----");
    DataBuffer body = decodeBodyAfter(text, kBeginCertificate);
    // Some exporters armour a file that is PEM already.
    while (containsSubstring(body.text(), kBeginCertificate) && !isWholeSequence(body)) {
        // Each pass takes off one layer of armour, and decoded bytes are shorter than their
        // base64, so the loop ends. A layer without a body leaves the buffer empty, which the
        // check below reports.
        body = decodeBodyAfter(body.text(), kBeginCertificate);
    }
    if (body.empty()) return log.fail("Decode from base64 failed.");
    return certCreateFromDer(body, sink, log);
}

Ref<Certificate> Certificate::createFromPemMultiple(std::string_view text, SystemCerts* sink, LogBase& log) {
    PemContents bundle;
    // A damaged certificate does not keep the others of a bundle from loading.
    const bool loaded = bundle.loadPem(text, "", nullptr, log);
    // A failed load is tolerated only if every failed block was a certificate and at least one
    // other loaded. With three certificates of which one is broken, both counts are 1 and two
    // remain, so loading goes on; a broken key makes it 1 against 0 and fails.
    if (!loaded && (bundle.failedBlocks > bundle.failedCertificates || bundle.certificates.empty())) {
        return log.fail("Failed to load PEM");
    }

    LogContextExitor context(log, "createFromPemMultiple");
    log.LogDataLong("numKeys", bundle.privateKeys.size());
    for (const _vnPublicKey& key : bundle.privateKeys) key.logKeyType(log);
    log.LogDataLong("numCerts", bundle.certificates.size());

    Ref<Certificate> primary;
    for (Ref<Certificate> certificate : bundle.certificates) {
        if (!certificate) continue;
        pairWithKey(*certificate, bundle, log);
        // The swap leaves the displaced primary in the loop's own copy, which then goes to the
        // sink. For A without a key, then B and C with keys: A becomes primary, B takes its place
        // and A goes to the sink, then C goes there too. If none has a key, the last one ends up
        // as primary. The primary itself is returned but not added to the sink.
        if (!primary || !primary->hasPrivateKey()) std::swap(primary, certificate);
        if (certificate && sink) sink->addCertificate(certificate, log);
    }
    if (primary) log.LogData("primaryCertDN", primary->getSubjectDN(log));
    return primary;
}

Ref<Certificate> Certificate::createFromEncodedText(std::string_view text, SystemCerts* sink, LogBase& log) {
    // Text taken from XML may still have its carriage returns escaped.
    XBurnAfterUsing copy(text);
    replaceAllOccurances(copy.getUtf8Sb_rw(), "&#13;", "");
    // From here on the view refers to the cleaned copy, so the copy has to live until the calls
    // below have returned.
    text = copy;
    if (containsSubstring(text, kBeginCertificate)) return createFromPemCertificate(text, sink, log);
    if (text.starts_with(kBeginPkcs7)) return createFromPkcs7Pem(text, sink, log);
    // The decoded bytes may themselves be PEM, DER or base64 again, so they go back through
    // createFromBinary, which may call this method once more. The data shrinks with each decoding,
    // and empty data returns null there, so the recursion ends.
    return createFromBinary(decodeSecretBase64(text), sink, log);
}

Ref<Certificate> Certificate::createFromBinary(ByteView data, SystemCerts* sink, LogBase& log) {
    LogContextExitor context(log, "createFromBinary");
    if (data.empty()) return nullptr;
    if (isWholeSequence(data)) return certCreateFromDer(data, sink, log);

    const std::string_view text = asText(data);
    // Bundles must be tested before the single markers, because createFromPemCertificate reads
    // only the first certificate block and would pass over further ones and any key.
    if (isPemBundle(text, log)) return createFromPemMultiple(text, sink, log);
    if (containsSubstring(text, kBeginCertificate)) {
        log.LogInfo("Found -----BEGIN CERTIFICATE-----");
        return createFromPemCertificate(text, sink, log);
    }
    if (containsSubstring(text, kBeginPkcs7)) {
        log.LogInfo("Found -----BEGIN PKCS7-----");
        return createFromPkcs7Pem(text, sink, log);
    }
    if (isBase64Text(data)) {
        log.LogInfo("Loading cert from base64...");
        return createFromEncodedText(text, sink, log);
    }
    if (isBase64TextUtf16(data)) {
        log.LogInfo("Loading cert from Utf16LE base64...");
        return createFromEncodedText(utf16BytesToUtf8(data, std::endian::little), sink, log);
    }
    // DER that isWholeSequence turned down arrives here, such as a PKCS7 message or a certificate
    // with a short-form length.
    return certCreateFromDer(data, sink, log);
}

Ref<Certificate> Certificate::createFromFile(std::string_view path, SystemCerts* sink, LogBase& log) {
    DataBuffer content = secretBuffer();
    return loadFileUtf8(path, content, log) ? createFromBinary(content, sink, log) : nullptr;
}

Ref<Certificate> Certificate::createFromX509(const VantrelX509& fields) {
    LogNull quiet;
    return loadOne(fields.der(), quiet);
}

}  // namespace vantrel
