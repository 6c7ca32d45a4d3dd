// Certificates, what is said about them, CMS, and the files that hold them with their keys.
#include "api/pki/cls_cert.h"
#include "api/pki/cls_cert_chain.h"
#include "api/pki/cls_csr.h"
#include "api/pki/cls_java_key_store.h"
#include "api/pki/cls_pem.h"
#include "api/pki/cls_pfx.h"
#include "api/pubkey/cls_private_key.h"
#include "api/pubkey/cls_public_key.h"
#include "core/base64.h"
#include "entry.h"
#include "fixtures.h"
#include "json/json_object.h"
#include "pki/pkcs/cades.h"
#include "pki/pkcs/pkcs7.h"
#include "pki/pkcs/timestamp.h"
#include "pki/store/system_stores.h"
#include "pki/x509/cert_summary.h"
#include "pki/x509/crl.h"
#include "pki/x509/ocsp.h"

namespace vantrel::fuzz {

namespace {

void certificate(ByteView input, LogBase& log) {
    const auto cert = makeRef<ClsCert>();
    if (!cert->LoadFromBinary(input)) return;
    // The braced list deduces a single element type, so each getter in it must have the same
    // signature. A getter with another signature needs a call of its own, outside the loop.
    for (const auto field :
         {&ClsCert::get_AuthorityKeyId, &ClsCert::get_ExtendedKeyUsage, &ClsCert::get_IssuerDN, &ClsCert::get_OcspUrl,
          &ClsCert::get_Rfc822Name, &ClsCert::get_SerialDecimal, &ClsCert::get_SubjectAlternativeName,
          &ClsCert::get_SubjectCN, &ClsCert::get_SubjectDN, &ClsCert::get_SubjectKeyId, &ClsCert::get_ValidToStr}) {
        ignore((*cert.*field)());
    }
    std::string out;
    appendDescriptiveJson(*cert->certificate(), out, log);
    ignore(cert->get_IntendedKeyUsage(), cert->get_Expired(), cert->ExportPublicKey(), cert->ExportCertXml(out));
    ignore(cert->GetExtensionAsText("2.5.29.17", out), cert->GetCertChain(), cert->VerifySignature());
}

void csr(ByteView input, LogBase&) {
    const auto request = makeRef<ClsCsr>();
    // LoadCsrPem takes text, so the input is treated as DER and wrapped here. Changed bytes then
    // reach the request parser itself, where changes to ready-made PEM would mostly spoil the
    // base64.
    const std::string pem =
        "-----BEGIN CERTIFICATE REQUEST-----\n" + toBase64(input) + "\n-----END CERTIFICATE REQUEST-----\n";
    if (!request->LoadCsrPem(pem)) return;
    ignore(request->get_CommonName(), request->GetPublicKey(*makeRef<ClsPublicKey>()), request->VerifyCsr());
}

void revocation(ByteView input, LogBase& log) {
    JsonObject reply;
    CertList responders;
    // The same bytes go to both parsers, and neither depends on the result of the other, so one
    // entry serves OCSP replies and CRLs alike.
    ignore(parseOcspReply(input, reply, &responders, log), _vnCrl::loadCrlDer(input, log));
}

void cms(ByteView input, LogBase& log) {
    const auto finder = makeRef<SystemCerts>(SystemStores::searches());
    // Both identities are added before the message is loaded, so that content encrypted for either
    // the RSA or the EC recipient can find its private key through the finder.
    ignore(finder->addCertificates({rsaIdentity(), ecIdentity()}, log));
    DataBuffer content;
    Pkcs7 message;
    if (!message.loadPkcs7Der(input, {.sysCerts = finder.get(), .password = {kPassword}}, log)) {
        // A timestamp reply wraps its signed token in an outer structure with a status, so it does
        // not load as a bare CMS message. That is why it is tried only after the load has failed.
        ignore(verifyTimestampReply(input, {*finder}, content, log));
    } else if (message.signedData()) {
        const _clsCades options;
        ignore(message.verifyOpaqueSignature(content, options, *finder, log));
        // A detached signature does not carry what it signs, so a fixed text takes that place.
        // Only a message signed over these seven bytes can match its digest.
        ignore(message.verifyDetachedSignature(asBytes("content"), options, *finder, log));
    } else if (message.envelopedData()) {
        ignore(message.unEnvelopeEncrypted(*finder, content, log));
        // The call above has to find the recipient's key through the finder. This one is handed
        // the RSA certificate and key directly, and so covers decryption without that search.
        ignore(message.unEnvelope2(*rsaIdentity(), *rsaIdentity()->privateKey(), content, log));
    }
}

void pkcs12(ByteView input, LogBase&) {
    const auto pfx = makeRef<ClsPfx>();
    // A file has to open with kPassword to get any further, so sample inputs should be made with
    // that password.
    if (!pfx->LoadPfxBytes(input, kPassword)) return;
    std::string pem;
    DataBuffer rewritten;
    // What was accepted is written out again as PEM and as a new PFX, so odd but loadable contents
    // also pass through the writers.
    ignore(pfx->ToPemEx(true, false, false, false, "", "", pem), pfx->ToBinary(kPassword, rewritten));
}

void keystore(ByteView input, LogBase&) {
    const auto store = makeRef<ClsJavaKeyStore>();
    if (!store->LoadBinary(kPassword, input)) return;
    std::string secretKey;
    DataBuffer rewritten;
    // Index 0 is asked of each kind of entry without looking at the counts, so a store that lacks
    // one kind is asked for an entry it does not have. The password that opened the store is also
    // used for its entries.
    ignore(store->GetPrivateKey(kPassword, 0), store->GetCertChain(0), store->GetTrustedCert(0));
    ignore(store->GetSecretKey(kPassword, 0, "hex", secretKey), store->ToBinary(kPassword, rewritten));
}

void pem(ByteView input, LogBase&) {
    const auto bundle = makeRef<ClsPem>();
    std::string out;
    // The input is taken as PEM text as it stands, unlike in csr, so the armor lines and the
    // base64 are part of what varies.
    if (bundle->LoadPem(asText(input), kPassword)) ignore(bundle->ToPemEx(true, false, false, false, "", "", out));
}

}  // namespace

Entries pkiEntries() {
    return {{"certificate", certificate}, {"csr", csr}, {"revocation", revocation}, {"cms", cms}, {"pkcs12", pkcs12},
            {"keystore", keystore},       {"pem", pem}};
}

}  // namespace vantrel::fuzz
