/*
 * Measures a page and locates the signature widgets on it, so that a new signature can be placed
 * below or beside them. The three searches go through one filter over /Annots, and each call reads
 * the annotations anew.
 */
#include "pdf/signatures/pdf_page.h"

#include "core/log_base.h"

namespace vantrel {

// Corners are returned in the order written, without sorting them, so x1 is the left edge only if
// the file has it so.
std::optional<PdfRect> pdfRect(const PdfValue* value) {
    if (!value || !value->isArray() || value->items.size() != 4) return std::nullopt;
    double numbers[4];
    for (int i = 0; i < 4; ++i) {
        const std::optional<double> number = value->items[i].asReal();
        if (!number) return std::nullopt;
        numbers[i] = *number;
    }
    return PdfRect{numbers[0], numbers[1], numbers[2], numbers[3]};
}

PdfRect PdfPage::cropBox() const {
    return pdfRect(dict.find("/CropBox")).value_or(PdfRect{0, 0, 612, 792});
}

// Annotations whose own /FT is /Sig; a widget whose field type sits in a parent is not one.
std::vector<PdfValue> PdfPage::signatureWidgets(PdfDocument& doc, LogBase& log) const {
    std::vector<PdfValue> widgets;
    const PdfValue* annots = dict.find("/Annots");
    const std::optional<PdfValue> list = annots ? doc.resolve(*annots, log) : std::nullopt;
    // A page without annotations is an ordinary case and gives an empty list, with nothing logged
    // here.
    if (!list || !list->isArray()) return widgets;
    for (const PdfValue& item : list->items) {
        std::optional<PdfValue> annot = doc.resolveDict(&item, log);
        if (!annot) continue;
        const PdfValue* type = annot->find("/FT");
        if (type && type->isName("/Sig")) widgets.push_back(std::move(*annot));
    }
    return widgets;
}

std::optional<std::pair<double, double>> PdfPage::underSignatures(PdfDocument& doc, LogBase& log) const {
    LogContextExitor context(log, "findUnderSigLocation");
    std::optional<std::pair<double, double>> found;
    // Starts above any usual page coordinate, so the first widget with a readable /Rect is taken.
    // With bottoms at 300 and 120, the second wins; on a tie the earlier one stays.
    double lowest = 99999999.0;
    for (const PdfValue& widget : signatureWidgets(doc, log)) {
        const std::optional<PdfRect> rect = pdfRect(widget.find("/Rect"));
        if (rect && rect->y1 < lowest) {
            lowest = rect->y1;
            found = std::make_pair(rect->x1, rect->y1);
        }
    }
    return found;
}

std::optional<std::pair<double, double>> PdfPage::afterSignatures(PdfDocument& doc, LogBase& log) const {
    LogContextExitor context(log, "findAfterSigLocation");
    std::optional<std::pair<double, double>> found;
    // Starts at 0, so a widget whose right edge is not positive is never chosen.
    double rightmost = 0.0;
    for (const PdfValue& widget : signatureWidgets(doc, log)) {
        const std::optional<PdfRect> rect = pdfRect(widget.find("/Rect"));
        if (rect && rect->x2 > rightmost) {
            rightmost = rect->x2;
            found = std::make_pair(rect->x2, rect->y2);
        }
    }
    return found;
}

std::optional<PdfValue> PdfPage::existingSignatureWidget(PdfDocument& doc, LogBase& log) const {
    LogContextExitor context(log, "findExistingSigAnnotation");
    std::vector<PdfValue> widgets = signatureWidgets(doc, log);
    if (widgets.empty()) return std::nullopt;
    return std::move(widgets.front());
}

}  // namespace vantrel
