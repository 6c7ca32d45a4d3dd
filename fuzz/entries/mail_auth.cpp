// Signatures of hostile messages, and the classification of hostile bounces.
#include "api/mail/cls_bounce.h"
#include "api/mail/cls_dkim.h"
#include "crypto/pubkey/rsa/rsa.h"
#include "entry.h"
#include "mail/dkim/header_fields.h"
#include "shortcuts.h"

namespace vantrel::fuzz {

namespace {

/// One key for the run, stored under the selector and domain that the first signature names, so that nothing is
/// looked up in DNS.
const _vnPublicKey& runKey() {
    // A function-local static is built once, on the first call, so every later input reuses the
    // same key and does not pay for making another. The signing half of dkim exports its private
    // key from this object too.
    static const _vnPublicKey key = [] {
        LogNull log;
        _vnPublicKey made;
        ignore(made.adopt(Rsa2::make_key(128, 65537, log)));
        return made;
    }();
    return key;
}

// Takes the first header field with the given name, reads its "s" and "d" tags, and registers the
// run's public key under that pair. Nothing is stored when the field is absent, the key cannot be
// exported or the domain is empty.
void preloadKey(ClsDkim& checker, std::string_view message, std::string_view fieldName) {
    std::string value, selector, domain;
    if (!getNthHeaderFieldValue(0, scannedText(asBytes(message)), fieldName, value)) return;
    getTrimmedTagValue(value, "s", selector);
    getTrimmedTagValue(value, "d", domain);
    LogNull log;
    const std::optional<DataBuffer> der = runKey().toSubjectPublicKeyInfo(log);
    if (der && !domain.empty()) ignore(checker.LoadPublicKey(selector, domain, asText(der->view())));
}

void dkim(ByteView input, LogBase&) {
    const auto checker = makeRef<ClsDkim>(DnsRecords({"127.0.0.1", 1}));
    const std::string_view message = asText(input);
    // Both fields are preloaded before any verification, because a signature can only find the
    // run's key once it is stored under the names it carries.
    preloadKey(*checker, message, "DKIM-Signature");
    preloadKey(*checker, message, "DomainKey-Signature");
    ignore(checker->VerifyDkimSignature(0, input), checker->VerifyDomainKeySignature(0, input),
           checker->NumDkimSignatures(input), checker->NumDomainKeySignatures(input));
    LogNull log;
    const std::optional<DataBuffer> der = runKey().toPrivKeyDer(KeyForm::Pkcs8, log);
    // Signing needs the private half of the key. If it cannot be exported or loaded, the entry
    // ends with only the verification done.
    if (!der || !checker->LoadDkimPkBytes(der->view(), "")) return;
    // Listing "from" twice names that field more often than a message normally has it, so the
    // signer also meets a name with no field left to match.
    checker->dkim.headers = "from:to:subject:from";
    DataBuffer signedMessage;
    ignore(checker->AddDkimSignature(input, signedMessage), checker->AddDomainKeySignature(input, signedMessage));
}

void bounce(ByteView input, LogBase&) {
    const auto examiner = makeRef<ClsBounce>();
    ignore(examiner->ExamineMime(asText(input)), examiner->get_BounceAddress());
}

}  // namespace

Entries mailAuthEntries() {
    return {{"dkim", dkim}, {"bounce", bounce}};
}

}  // namespace vantrel::fuzz
