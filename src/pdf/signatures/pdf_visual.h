// The field and widget of a new signature, visible with its two-layer appearance or invisible.
#pragma once

#include "json/json_object.h"
#include "pdf/signatures/pdf_page.h"
#include "pdf/signatures/pdf_signatures.h"
#include "pdf/writer/pdf_update.h"

namespace vantrel {

struct PdfVisualSignature {
    PdfDocument& doc;
    const PdfSignatureFields& fields;
    const JsonObject& options;
    const PdfPage& page;
    PdfValue& catalog;  ///< the copy that the signing writes
    PdfObjectId catalogId;
    PdfObjectId signature;
    const Certificate& signer;
    VantrelSysTime signingTime;
    ByteView jpeg;  ///< the image of SetSignatureJpeg; empty for none
    PdfUpdate& update;
};

/// Adds a new field to the page, or fills the unsigned field that the options name.
[[nodiscard]] bool addVisualSignature(PdfVisualSignature& how, LogBase& log);

/// A text of the options: a string, or the text of a number or other scalar; `fallback` when absent.
std::string optionText(const JsonObject& options, std::string_view path, std::string_view fallback = {});

/// A name written as PDF has it, with "#" escapes for bytes that may not stand in a name.
std::string pdfNameEscaped(std::string_view name);

}  // namespace vantrel
