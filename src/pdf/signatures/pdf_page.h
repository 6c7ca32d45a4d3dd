// The page that receives a signature: its size, and where the signatures already on it stand.
#pragma once

#include "pdf/reader/pdf_document.h"

namespace vantrel {

struct PdfRect {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

struct PdfPage {
    PdfObjectId id;
    PdfValue dict;

    /// The page's own /CropBox with four numbers; 0 0 612 792 otherwise.
    PdfRect cropBox() const;
    /// The left edge and the bottom of the lowest signature widget; nothing when the page has none.
    std::optional<std::pair<double, double>> underSignatures(PdfDocument& doc, LogBase& log) const;
    /// The right edge and the top of the rightmost signature widget.
    std::optional<std::pair<double, double>> afterSignatures(PdfDocument& doc, LogBase& log) const;
    /// The first signature widget of the page.
    std::optional<PdfValue> existingSignatureWidget(PdfDocument& doc, LogBase& log) const;

private:
    std::vector<PdfValue> signatureWidgets(PdfDocument& doc, LogBase& log) const;
};

/// Exactly four numbers.
std::optional<PdfRect> pdfRect(const PdfValue* value);

}  // namespace vantrel
