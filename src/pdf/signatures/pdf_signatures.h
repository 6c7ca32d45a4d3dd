// Finding the signature fields of a document, verifying their signatures, and the JSON form of PDF values.
#pragma once

#include "pdf/reader/pdf_document.h"
#include "pki/pkcs/last_signer_certs.h"

namespace vantrel {

class SystemCerts;

/// The top-level signature fields of the form, as discovery left them.
struct PdfSignatureFields {
    bool discovered = false;
    std::vector<PdfObjectId> signedFields;
    std::vector<PdfObjectId> unsignedFields;
    std::vector<PdfObjectId> unsignedPages;  ///< the /P of each unsigned field
    /// What the last successful verification of each signature found.
    std::vector<std::unique_ptr<_clsLastSignerCerts>> signers;

    void clear() { *this = PdfSignatureFields(); }
    int count() const { return static_cast<int>(signedFields.size()); }
};

/// Discovery runs once per loaded document; a document without a form is not signed, which is no failure.
[[nodiscard]] bool findPdfSignatures(PdfDocument& doc, PdfSignatureFields& fields, LogBase& log);

/// The signature dictionary of a signed field: the object its /V names.
PdfObjectPtr signatureObject(PdfDocument& doc, const PdfSignatureFields& fields, int index, LogBase& log);

/// The bytes that /ByteRange names. It must be two ranges, the first from 0, that leave out exactly the signature's
/// own /Contents string; anything else could leave bytes unsigned beside the signature.
[[nodiscard]] bool signedByteRanges(const PdfDocument& doc, const PdfObject& signature, ByteView& first,
                                    ByteView& second, LogBase& log);

/// "/" and the upper-case hex SHA-1 of the signature's /Contents bytes: the key of its VRI entry.
std::string signatureVriKey(const PdfObject& signature);

/// Verifies one signature; the record receives the signer certificates when a CMS signature verifies.
[[nodiscard]] bool verifyPdfSignature(PdfDocument& doc, const PdfObject& signature, SystemCerts& sysCerts,
                                      _clsLastSignerCerts& record, LogBase& log);

/// Verifies signature `index`, creating its record, and gives the JSON of its dictionary.
[[nodiscard]] bool verifySignatureAt(PdfDocument& doc, PdfSignatureFields& fields, int index, SystemCerts& sysCerts,
                                     std::string& dictJson, LogBase& log);

/// The names (/T) of the unsigned signature fields, decoded as text strings.
std::vector<std::string> unsignedFieldNames(PdfDocument& doc, const PdfSignatureFields& fields, LogBase& log);

/// JSON of a value: `bare` is the form inside arrays and dictionaries; references are followed when asked, to a
/// bounded depth and never twice along one path.
void appendPdfJson(PdfDocument& doc, const PdfValue& value, std::string_view key, bool bare, bool followRefs,
                   std::string& out, LogBase& log);

}  // namespace vantrel
