#include "pdf/objects/pdf_filters.h"

#include <vector>

#include "core/log_base.h"

namespace vantrel {

PdfStreamFilter pdfStreamFilter(const PdfValue& dict) {
    PdfStreamFilter filter;
    const PdfValue* name = dict.find("/Filter");
    if (name && name->isArray() && name->items.size() == 1) name = &name->items[0];
    const PdfValue* parms = dict.find("/DecodeParms");
    if (parms && parms->isArray() && parms->items.size() == 1) parms = &parms->items[0];
    int64_t colors = 1;
    int64_t bitsPerComponent = 8;
    if (parms && parms->isDict()) {
        if (const PdfValue* p = parms->find("/Predictor")) filter.predictor = p->asInteger().value_or(1);
        if (const PdfValue* c = parms->find("/Columns")) filter.columns = c->asInteger().value_or(1);
        if (const PdfValue* c = parms->find("/Colors")) colors = c->asInteger().value_or(1);
        if (const PdfValue* b = parms->find("/BitsPerComponent")) bitsPerComponent = b->asInteger().value_or(8);
    }
    // A row holds Columns samples of Colors components each; out-of-range columns are refused where data is decoded.
    const bool knownSamples = colors >= 1 && colors <= 32 &&
                              (bitsPerComponent == 1 || bitsPerComponent == 2 || bitsPerComponent == 4 ||
                               bitsPerComponent == 8 || bitsPerComponent == 16);
    if (filter.predictor != 1 && knownSamples && filter.columns > 0 && filter.columns <= kMaxPredictorColumns) {
        filter.columns = (filter.columns * colors * bitsPerComponent + 7) / 8;
    }
    filter.namesFlate = name && name->isName("/FlateDecode");
    if (!name || (name->isArray() && name->items.empty())) {
        filter.kind = PdfStreamFilter::Kind::None;
    } else if (name->isName("/DCTDecode")) {
        filter.kind = PdfStreamFilter::Kind::Image;
    } else if (filter.namesFlate && (filter.predictor == 1 || (filter.predictor == 12 && knownSamples))) {
        filter.kind = PdfStreamFilter::Kind::Flate;
    } else {
        filter.kind = PdfStreamFilter::Kind::Unsupported;
    }
    return filter;
}

bool pngUpPredictorDecode(DataBuffer& data, size_t columns, LogBase& log) {
    if (columns == 0) return log.fail("A PNG predictor has no columns.");
    const size_t row = columns + 1;
    DataBuffer decoded;
    decoded.reserve(data.size() / row * columns);
    std::vector<uint8_t> previous(columns, 0);
    for (size_t at = 0; at + row <= data.size(); at += row) {
        if (data[at] != 2) return log.fail("Unexpected data in PNG predictor decoding.");
        for (size_t i = 0; i < columns; ++i) {
            previous[i] = static_cast<uint8_t>(previous[i] + data[at + 1 + i]);
        }
        decoded.append(ByteView(previous.data(), columns));
    }
    data = std::move(decoded);
    return true;
}

bool pngUpPredictorEncode(ByteView data, size_t columns, DataBuffer& out, LogBase& log) {
    out.clear();
    if (data.empty()) return true;
    if (columns == 0 || data.size() % columns != 0) return log.fail("A PNG predictor's rows do not fit the data.");
    out.reserve(data.size() / columns * (columns + 1));
    for (size_t at = 0; at < data.size(); at += columns) {
        out.appendChar(2);
        for (size_t i = 0; i < columns; ++i) {
            const uint8_t above = at == 0 ? 0 : data[at - columns + i];
            out.appendChar(static_cast<uint8_t>(data[at + i] - above));
        }
    }
    return true;
}

}  // namespace vantrel
