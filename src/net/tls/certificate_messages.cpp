#include "net/tls/certificate_messages.h"

#include <algorithm>

#include "core/log_base.h"
#include "crypto/hash/hash.h"
#include "json/last_json_data.h"
#include "net/tls/hello_messages.h"
#include "net/tls/wire_writer.h"
#include "text/time/date_text.h"

namespace vantrel::tls {
namespace {

constexpr size_t kCertLengthSize = 3;
/// The schemes that a server's CertificateRequest of TLS 1.2 lists.
constexpr uint16_t kRsaWithSha256OrSha1[] = {0x0401, 0x0201};

void traceCertificate(const Certificate& cert, LogBase& log) {
    LogContextExitor context(log, "Certificate");
    log.LogData("certDN", cert.getSubjectDN(log));
    log.LogData("certSerial", cert.getSerialNumber());
    log.LogData("certIssuerCN", cert.issuerCN());
    if (const auto end = cert.getValidTo(log)) log.LogData("validTo", getCompactIsoUtc(*end));
    log.LogDataBool("certExpired", cert.isExpired(log));
    log.LogDataBool("selfIssued", cert.isIssuerSelf());
}

/// One signature check with a huge modulus and exponent would take hours, before anything about the peer is known.
bool isKeyTooCostly(const Certificate& cert) {
    constexpr size_t kAlwaysCheapSize = 1536;
    constexpr size_t kMaxModulusBits = 16384;
    constexpr size_t kMaxExponentBits = 64;
    if (cert.getPublicKeyDer().size() <= kAlwaysCheapSize) return false;
    LogNull silent;
    const _vnPublicKey* key = cert.getCertPublicKey(silent);
    if (!key) return false;
    return !key->isRsa() || key->rsa()->n.bitCount() > kMaxModulusBits || key->rsa()->e.bitCount() > kMaxExponentBits;
}

Ref<Certificate> readCertificateEntry(ByteReader& in, Version version, LogBase& log) {
    if (in.remaining() < kCertLengthSize) return log.fail("Certificate message too short (1)");
    const ByteView der = in.prefixed24();
    if (!in.ok()) return log.fail("Certificate message too short (2)");
    if (version == Version::Tls13) {
        const size_t extensionsSize = in.u16();
        if (!in.ok()) return log.fail("Certificate message too short (3)");
        in.skip(extensionsSize);
        if (!in.ok()) return log.fail("Certificate message too short (4)");
    }
    Ref<Certificate> cert = makeRef<Certificate>();
    if (!cert->loadX509Der(der, log)) return nullptr;
    if (log.verboseTls()) traceCertificate(*cert, log);
    if (isKeyTooCostly(*cert)) return log.fail("The public key of a certificate is too large.");
    return cert;
}

/// The numbers tell the places in the message apart.
Failure requestTooShort(int place, LogBase& log) {
    log.LogDataLong("tooShortLoc", place);
    return log.fail("CertificateRequest message too short");
}

bool processCaDistinguishedNames(ByteReader in, TlsCertificateRequest& request, LogBase& log) {
    const size_t total = in.u16();
    if (!in.ok()) return requestTooShort(2, log);
    if (total != in.remaining()) {
        log.LogDataLong("totalLen", total);
        log.LogDataLong("msgLen", in.remaining());
        return requestTooShort(3, log);
    }
    std::vector<std::string>& names = request.acceptableCaNames;
    while (!in.atEnd()) {
        const size_t size = in.u16();
        if (!in.ok()) return requestTooShort(4, log);
        const ByteView der = in.bytes(size);
        if (!in.ok()) return requestTooShort(5, log);
        DistinguishedName name;
        if (!name.loadDer(der, log)) return log.fail("Invalid DistinguishedName DER");
        const std::string path = "acceptableCertAuthDNs[" + std::to_string(names.size()) + "]";
        names.push_back(name.toDnString(log));
        trace(log, "DistinguishedName", names.back());
        lastJsonData(log).updateString(path, names.back());
    }
    trace(log, "NumDistinguishedNames", names.size());
    return true;
}

bool readRequest13(ByteReader in, TlsCertificateRequest& request, LogBase& log) {
    request.context.assign(in.prefixed8());
    if (!in.ok()) return requestTooShort(111, log);
    if (ByteReader ahead = in; ahead.prefixed16(), !ahead.ok()) return requestTooShort(112, log);
    const auto extensions = readExtensions(in, "CertificateRequest", log);
    if (!extensions) return false;
    for (const RawExtension& extension : *extensions) {
        if (extension.type != Extension::CertificateAuthorities) continue;
        if (!processCaDistinguishedNames(extension.data, request, log)) return false;
    }
    return true;
}

std::string nameAt(std::initializer_list<std::string_view> names, size_t code) {
    return code < names.size() ? std::string(names.begin()[code]) : std::to_string(code);
}

void traceRequest(ByteView certificateTypes, const TlsCertificateRequest& request, LogBase& log) {
    constexpr uint8_t kEcdsaSign = 64;
    log.LogDataLong("NumCertificateTypes", certificateTypes.size());
    for (const uint8_t type : certificateTypes) {
        const std::string name = nameAt({"0", "RSA Sign", "DSS Sign", "RSA Fixed DH", "DSS Fixed DH"}, type);
        log.LogData("CertificateType", type == kEcdsaSign ? "ECDSA Sign" : name);
    }
    for (const SignatureScheme scheme : request.schemes) {
        LogContextExitor context(log, "signatureAndHashAlgorithm");
        log.LogData("hashAlg",
                    nameAt({"none", "md5", "sha1", "sha224", "sha256", "sha384", "sha512"}, scheme.hashCode));
        log.LogData("sigAlg", nameAt({"anonymous", "rsa", "dsa", "ecdsa"}, scheme.signatureCode));
    }
}

bool readLegacyRequest(ByteReader in, Version version, TlsCertificateRequest& request, LogBase& log) {
    const ByteView certificateTypes = in.prefixed8();
    if (!in.ok()) return requestTooShort(1, log);
    if (in.remaining() < sizeof(uint16_t)) return requestTooShort(22, log);
    if (version == Version::Tls12) {
        ByteReader pairs(in.prefixed16());
        if (in.atEnd()) return requestTooShort(23, log);
        while (pairs.remaining() >= sizeof(SignatureScheme)) request.schemes.push_back({pairs.u8(), pairs.u8()});
    }
    if (log.verboseTls()) traceRequest(certificateTypes, request, log);
    return processCaDistinguishedNames(in, request, log);
}

/// The hash that matches the curve; a token or card is always given SHA-256.
HashId ecdsaHashFor(const _vnPublicKey& key) {
    constexpr int kP384Bits = 384;
    if (!key.isPrivateKey() || key.getBitLength() < kP384Bits) return HashId::Sha256;
    return key.getBitLength() == kP384Bits ? HashId::Sha384 : HashId::Sha512;
}

}  // namespace

std::optional<CertList> processTlsCertificates(ByteView body, Version version, LogBase& log) {
    LogContextExitor context(log, "processTlsCertificates");
    const bool hasContext = version == Version::Tls13;
    if (body.size() < kCertLengthSize + hasContext) return log.fail("Zero-length Certificate message");
    ByteReader in(body);
    if (hasContext) in.prefixed8();
    const size_t total = in.u24();
    if (!in.ok()) return log.fail("Invalid Certificate handshake message.");
    if (total != in.remaining()) {
        log.LogError("Total certificate message length is incorrect.");
        log.LogDataLong("totalLen", total);
        log.LogDataLong("msgLen", in.remaining());
        return std::nullopt;
    }

    CertList certs;
    size_t count = 0;
    for (; !in.atEnd(); ++count) {
        Ref<Certificate> cert = readCertificateEntry(in, version, log);
        if (!cert) return std::nullopt;
        if (certs.empty() || !cert->isExpired(log)) {
            certs.push_back(std::move(cert));
            continue;
        }
        log.LogInfo("This root or intermediate root certificate is expired...");
        log.LogInfo("It may be that a newer (non-expired) certificate is already installed on the local system.");
        log.LogInfo("Vantrel will try to find and use it.");
    }
    trace(log, "numCertificates", count);
    if (count == 0) log.LogInfo("Warning, no certificates were received!");
    return certs;
}

DataBuffer buildCertificatesMessage(std::span<const Ref<Certificate>> chain, LogBase& log) {
    if (!chain.empty() && log.uncommonOptions().find("NoTlsClientCertChain") != std::string::npos)
        chain = chain.first(1);
    if (log.verbose() || log.verboseTls()) log.LogDataLong("numCerts", chain.size());
    WireWriter out;
    out.prefixed24([&] {
        for (const Ref<Certificate>& cert : chain) out.prefixed24(cert->der());
    });
    trace(log, "CertificateSize", out.size());
    return out.take();
}

void logCertificates(const CertList& certs, LogBase& log) {
    LogContextExitor context(log, "certificates");
    for (const Ref<Certificate>& cert : certs) {
        LogContextExitor entry(log, "certificate");
        log.LogData("CN", cert->subjectCN());
        log.LogData("SerialNumber", cert->getSerialNumber());
        log.LogData("IssuerCN", cert->issuerCN());
        if (const std::string id = cert->getAuthorityKeyId(); !id.empty()) log.LogData("AuthorityKeyIdentifier", id);
        if (const std::string id = cert->getSubjectKeyId(); !id.empty()) log.LogData("SubjectKeyIdentifier", id);
    }
}

const _vnPublicKey* publicKeyOfFirst(const CertList& certs, LogBase& log) {
    if (certs.empty()) return log.fail("No server certificate.");
    const _vnPublicKey* key = certs.front()->getCertPublicKey(log);
    if (!key) log.LogError("Failed to get public key from certificate.");
    return key;
}

bool processCertificateStatus(ByteView body, LogBase& log) {
    constexpr uint8_t kOcsp = 1;
    if (body.size() < 3) return log.fail("Invalid CertificateStatus message");
    if (body[0] == kOcsp) return true;
    log.LogError("Unrecognized CerticateStatusType");
    log.LogDataLong("statusType", body[0]);
    return false;
}

bool processNewSessionTicket(ByteView body, LogBase& log) {
    LogContextExitor context(log, "processNewSessionTicket", log.verboseTls());
    if (body.size() < sizeof(uint16_t)) return log.fail("Invalid NewSessionTicket handshake message.");
    ByteReader in(body);
    in.prefixed16();
    return in.ok() || log.fail("Incomplete NewSessionTicket handshake message.");
}

std::optional<TlsCertificateRequest> processCertificateRequest(ByteView body, Version version, LogBase& log) {
    LogContextExitor context(log, "processCertificateRequest");
    TlsCertificateRequest request;
    if (!(version == Version::Tls13 ? readRequest13(body, request, log)
                                    : readLegacyRequest(body, version, request, log)))
        return std::nullopt;
    trace(log, "CertificateRequest message is OK.");
    return request;
}

bool isRequestedByServer(SignatureScheme scheme) {
    const uint16_t code = scheme.hashCode << 8 | scheme.signatureCode;
    return std::ranges::count(kRsaWithSha256OrSha1, code) != 0;
}

DataBuffer buildCertificateRequest(const std::vector<std::string>& caNames, Version version, LogBase& log) {
    constexpr uint8_t kRsaAndDssSign[] = {1, 2};
    log.LogInfo("Sending a CertificateRequest.");
    log.LogDataLong("numAcceptableCAs", caNames.size());
    WireWriter out;
    out.prefixed8(kRsaAndDssSign);
    if (version == Version::Tls12) out.u16List(kRsaWithSha256OrSha1);
    out.prefixed16([&] {
        for (const std::string& name : caNames) {
            log.LogData("AcceptableCA", name);
            out.prefixed16(DistinguishedName::dnStringToDer(name, log));
        }
    });
    trace(log, "CertificateRequestSize", out.size());
    return out.take();
}

DataBuffer buildEmptyCertificatesMessage13(const TlsCertificateRequest& request) {
    WireWriter out;
    out.prefixed8(request.context);
    out.prefixed24(ByteView());
    return out.take();
}

std::optional<HashId> chooseCertVerifyHash(const TlsCertificateRequest& request, const _vnPublicKey& key,
                                           Version version, LogBase& log) {
    if (!key.isRsa() && !key.isEcc()) {
        log.LogError("Not a supported private key type.");
        log.LogDataLong("privateKeyType", static_cast<int>(key.getKeyType()));
        return std::nullopt;
    }
    if (version < Version::Tls12) return HashId::SslShaMd5;
    if (key.isEcc()) return ecdsaHashFor(key);
    for (const HashId hash : {HashId::Sha1, HashId::Md5, HashId::Sha256, HashId::Sha384, HashId::Sha512}) {
        for (const SignatureScheme scheme : request.schemes) {
            if (scheme.isPss() || scheme.keyType() != KeyType::Rsa || scheme.hash() != hash) continue;
            trace(log, "certVerifyHashAlg", _vnHash::hashName(hash));
            return hash;
        }
    }
    log.LogError(request.schemes.empty() ? "There are no sig and hash algs to choose from.."
                                         : "No valid hash alg chosen...");
    return log.fail(
        "Failed to choose signature and hash algorithm for client cert verify -- no supported algorithms available.");
}

std::optional<DigitallySigned> processCertificateVerify(ByteView body, Version version, LogBase& log) {
    LogContextExitor context(log, "processCertificateVerify");
    trace(log, "certificateVerifyMsgLen", body.size());
    ByteReader in(body);
    DigitallySigned proof = DigitallySigned::read(in, version);
    if (in.finished()) return proof;
    if (version < Version::Tls12) return log.fail("Invalid signature length -- does not match message length + 2.");
    return log.fail(body.size() < 4 ? "Certificate verify message too short (a)"
                                    : "Invalid certificate verify signature length.");
}

}  // namespace vantrel::tls
