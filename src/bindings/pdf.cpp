#include "api/http/cls_http.h"
#include "api/json/cls_json_object.h"
#include "api/json/json_members.h"
#include "api/pdf/cls_pdf.h"
#include "api/pki/cls_cert.h"
#include "api/pubkey/cls_private_key.h"
#include "api/text/cls_bin_data.h"
#include "frame/binding.h"

namespace vantrel {

const PythonType pdfType = type<ClsPdf>("Pdf", "Reads a PDF document, verifies its signatures and signs it into a new file.", {logMembers(), optionMembers(), lastJsonDataMembers()}, {
    action<&ClsPdf::LoadFile>("LoadFile(path)", "Loads a document from a file."),
    action<&ClsPdf::LoadBd>("LoadBd(data)", "Loads a document from the bytes of a BinData, which is empty afterwards."),
    property<&ClsPdf::get_NumPages>("NumPages", "The number of pages; the tree is walked once."),
    property<&ClsPdf::get_NumSignatures>("NumSignatures", "The number of signed signature fields among the top-level fields of the form.").withoutLock(),

    action<&ClsPdf::VerifySignature>("VerifySignature(index, json)", "Verifies a signature and reports it in json. Trust in the signer is not checked, and updates appended after the signature leave it valid."),
    action<&ClsPdf::GetSignerCert>("GetSignerCert(index, cert)", "The certificate that made a signature, after its verification."),
    query<&ClsPdf::GetUnsignedSigFields>("GetUnsignedSigFields(json)", "The names of the signature fields that hold no signature."),
    action<&ClsPdf::GetDss>("GetDss(json)", "The document security store: its certificates, OCSP responses and VRI entries."),

    action<&ClsPdf::SetSigningCert>("SetSigningCert(cert)", "Makes the certificate the only signer."),
    action<&ClsPdf::SetSigningCert2>("SetSigningCert2(cert, privateKey)", "Gives the certificate its private key and makes it the only signer."),
    action<&ClsPdf::AddSigningCert>("AddSigningCert(cert)", "Adds a further signer."),
    action<&ClsPdf::SetSignatureJpeg>("SetSignatureJpeg(jpeg)", "The image that a visible signature may show."),
    query<&ClsPdf::SetHttpObj>("SetHttpObj(http)", "The client for OCSP, CRL and time-stamp requests."),
    action<&ClsPdf::SignPdf>("SignPdf(options, outPath)", "Signs the document into a new file, as the JSON options say: page, invisibleSignature, sigTextLabel, appearance.* (x, y, width, height, text, image, ...), reason, location, contactInfo, subFilter, docMDP.add, info, hashAlgorithm, signingAlgorithm, ltvOcsp, timestampToken.* and the signed attributes; docs/pdf-signing.md lists them all. A name it does not read is ignored and named in LastErrorText."),
});

}  // namespace vantrel
