// The filters that stream data is decoded and encoded with: Flate, with or without the PNG "Up" predictor. Image data
// and any other filter pass through as stored.
#pragma once

#include "core/data_buffer.h"
#include "pdf/objects/pdf_value.h"

namespace vantrel {

class LogBase;

struct PdfStreamFilter {
    enum class Kind : uint8_t { None, Flate, Image, Unsupported };
    Kind kind = Kind::None;
    /// The one filter is /FlateDecode, whatever its predictor.
    bool namesFlate = false;
    int64_t predictor = 1;
    /// The width of a predictor row in bytes, from /Columns, /Colors and /BitsPerComponent.
    int64_t columns = 1;
};

/// The most bytes, and so /Columns, that a predictor row may have.
inline constexpr int64_t kMaxPredictorColumns = 10000000;

/// Reads /Filter and /DecodeParms of a stream dictionary whose values are direct. Flate with a predictor other than
/// 1 or 12, a predictor over samples of an unknown size, and a chain of filters, are unsupported.
PdfStreamFilter pdfStreamFilter(const PdfValue& dict);

/// Undoes the predictor on rows of `columns` bytes, each after a filter byte of 2; a short last row is dropped.
[[nodiscard]] bool pngUpPredictorDecode(DataBuffer& data, size_t columns, LogBase& log);

/// The inverse: a filter byte of 2 before each row of differences to the row above. The data must fill whole rows.
[[nodiscard]] bool pngUpPredictorEncode(ByteView data, size_t columns, DataBuffer& out, LogBase& log);

}  // namespace vantrel
