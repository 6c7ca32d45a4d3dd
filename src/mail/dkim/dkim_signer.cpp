// DKIM signing: the body hash, the DKIM-Signature field, and the RSA signature over the signed fields and that field.
#include "core/base64.h"
#include "core/log_base.h"
#include "mail/dkim/canonical_forms.h"
#include "mail/dkim/dkim_signatures.h"
#include "mail/dkim/message_copy.h"

namespace vantrel {

HashId dkimSigningHash(std::string_view alg) {
    return alg.find("256") != std::string_view::npos ? HashId::Sha256 : HashId::Sha1;
}

bool signCanonicalized(ByteView digest, const _vnPublicKey& key, HashId hash, std::string& out, LogBase& log) {
    LogContextExitor context(log, "signCanonicalized");
    out.clear();
    if (!key.isRsa()) return log.fail("Not an RSA key.");
    if (!key.isPrivateKey()) return log.fail("Not a private key.");
    const std::optional<DataBuffer> signature = key.signHash(digest, {.hash = hash}, log);
    if (!signature) return false;
    out = toBase64(signature->view());
    return true;
}

namespace {

/// Cuts base64 text into a first chunk of width - 2 and then chunks of width, joined by CR LF SP.
void foldSignatureText(std::string& text, size_t width) {
    if (text.empty() || width < 3) return;
    std::string folded;
    folded.reserve(text.size() + text.size() / width * 3 + 3);
    size_t at = 0;
    size_t chunk = width - 2;
    while (at < text.size()) {
        if (at > 0) folded += "\r\n ";
        folded.append(text, at, chunk);
        at += chunk;
        chunk = width;
    }
    text = std::move(folded);
}

}  // namespace

void writeSignedMessage(std::string& field, std::string& signature, std::string_view message, DataBuffer& out,
                        LogBase& log) {
    foldSignatureText(signature, 70);
    field += signature + "\r\n";
    log.LogData("signature", signature);
    out.reserve(field.size() + message.size());
    out.append(field);
    out.append(message);
}

bool addDkimSig(DataBuffer& message, const DkimSettings& settings, const _vnPublicKey& key, DataBuffer& out,
                LogBase& log) {
    LogContextExitor context(log, "addDkimSig");
    const WithFinalCrlf copy(message);
    out.clear();
    log.LogData("hashAlgorithm", settings.alg);
    log.LogData("canonicalization", settings.canon);
    log.LogData("domain", settings.domain);
    log.LogData("headers", settings.headers);
    log.LogData("selector", settings.selector);
    log.LogDataLong("maxBodyLen", settings.bodyLengthCount);
    if (settings.domain.empty()) {
        log.LogInfo(
            "Warning: The DkimDomain is empty.  Make sure to set the DkimDomain property (not the DomainKeyDomain "
            "property)");
    }
    const bool relaxed = settings.canon != "simple";
    // The a= tag and all three digests follow one rule, so that the signature says what was computed.
    const HashId hash = dkimSigningHash(settings.alg);

    BodyHash bodyHash;
    bool success = computeBodyHash(copy.whole(), relaxed, hash, settings.bodyLengthCount, bodyHash, log);
    if (!success) log.LogError("Failed to compute body hash.");

    std::string field = "DKIM-Signature: v=1; a=rsa-sha";
    field += hash == HashId::Sha256 ? "256" : "1";
    field += "; c=" + settings.canon + "/" + settings.canon + "; q=dns/txt;\r\n";
    field += " d=" + settings.domain + "; s=" + settings.selector + ";\r\n";
    field += " h=" + settings.headers + ";\r\n";
    field += " bh=" + bodyHash.base64 + ";\r\n";
    if (settings.bodyLengthCount > 0) {
        const uint64_t covered = std::min<uint64_t>(settings.bodyLengthCount, bodyHash.canonicalLength);
        field += " l=" + std::to_string(covered) + ";\r\n";
    }
    field += " b=";
    log.LogData("dkimHeader", field);

    DigestValue digest;
    std::string signature;
    if (!computeDkimMessageHash(copy.scanned(), relaxed, hash, settings.headers, field, digest, log)) {
        success = false;
    } else if (!signCanonicalized(digest, key, hash, signature, log)) {
        success = false;
    }
    writeSignedMessage(field, signature, copy.whole(), out, log);
    return success;
}

}  // namespace vantrel
