// The interactive form that lists a new signature field, and the font its appearance draws with.
#pragma once

#include "pdf/reader/pdf_document.h"
#include "pdf/writer/pdf_update.h"

namespace vantrel {

struct PdfAppearance;

/// "<</Differences[128/...]/Type/Encoding>>" for the bytes 128 to 255 of a Windows code page (1252 for any other).
PdfValue codePageEncoding(int codePage);

/// Makes sure the catalog copy's form lists the widget, with /SigFlags 3 and default resources, and gives the
/// reference of the font that the appearance's text layer uses. A form that is the catalog itself, or an object that
/// the update already changes, is edited in its changed form.
[[nodiscard]] bool addOrUpdateAcroformForSig(PdfDocument& doc, PdfValue& catalog, PdfObjectId catalogId, bool invisible,
                                             PdfObjectId widget, const PdfAppearance& appearance, PdfUpdate& update,
                                             PdfValue& fontRef, LogBase& log);

/// The font for a field that is filled: a font of the form's resources, or a new one. No object is changed.
[[nodiscard]] bool getAcroformFontRefForSig(PdfDocument& doc, const PdfValue& catalog, const PdfAppearance& appearance,
                                            PdfUpdate& update, PdfValue& fontRef, LogBase& log);

/// Logs the fonts of a page's resources.
[[nodiscard]] bool examinePageFonts(PdfDocument& doc, const PdfValue& page, LogBase& log);

}  // namespace vantrel
