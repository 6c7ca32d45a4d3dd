#include <algorithm>

#include "core/data_source.h"
#include "core/log_base.h"
#include "core/output.h"
#include "core/utf.h"
#include "text/charset/code_page_table.h"
#include "text/charset/encoding_convert.h"

namespace vantrel {
namespace {

constexpr size_t kChunkSize = 128'000;

bool hasShiftState(int codePage) {
    return codePage == kCodePageUtf7 || isIso2022(codePage);
}

// Whether the bytes before `at` convert the same whatever follows. `at` is inside the text and not 0.
bool isBoundary(int codePage, ByteView text, size_t at) {
    if (codePage == kCodePageUtf8) return !isUtf8Continuation(static_cast<char>(text[at]));
    if (isUtf32(codePage)) return at % 4 == 0 && text.size() - at >= 4;
    if (isUtf16(codePage)) {
        if (at % 2 != 0) return false;
        return !isHighSurrogate(codePage == kCodePageUtf16Be ? loadBe16(&text[at - 2]) : loadLe16(&text[at - 2]));
    }
    const CodePageTable* table = CodePageTable::find(codePage);
    if (table && !table->isDoubleByte() && codePage != kCodePageMacArabic) return true;
    // An ASCII byte is a character or the end of one, unless it is the escape of GSM.
    constexpr uint8_t kEscape = 0x1B;
    return text[at - 1] < 0x80 && text[at - 1] != kEscape;
}

// The last boundary within the last chunk, or 0.
size_t findLastBoundary(int codePage, ByteView text) {
    const size_t earliest = text.size() - std::min(text.size(), kChunkSize);
    for (size_t at = text.size(); at-- > earliest + 1;) {
        if (isBoundary(codePage, text, at)) return at;
    }
    return 0;
}

// Appends a whole chunk, or less at the end of the source, and returns how much.
std::optional<size_t> readChunk(_vnDataSource& source, DataBuffer& out, LogBase& log) {
    const auto count = source.readFully(out.extend(kChunkSize), log);
    out.shorten(kChunkSize - count.value_or(0));
    return count;
}

}  // namespace

bool EncodingConvert::convertStream(int from, int to, _vnDataSource& source, _vnOutput& output, LogBase& log) {
    imperfect_ = false;
    DataBuffer pending;
    DataBuffer converted;
    LogNull quiet(log);
    for (bool first = true, last = false; !last; first = false) {
        const auto count = readChunk(source, pending, log);
        if (!count) return false;
        last = *count < kChunkSize;

        ByteView text = pending;
        if (first && isCopiedUnchanged(from, to, text)) from = to = 0;
        if (first) from = takeByteOrderMark(from, text);
        size_t cut = text.size();
        if (!last && from != to) cut = hasShiftState(from) || hasShiftState(to) ? 0 : findLastBoundary(from, text);

        converted.clear();
        convertPiece(from, to, text.first(cut), converted, quiet);
        if (!output.writeBytes(converted, log)) return false;
        if (const size_t used = pending.size() - text.size() + cut) pending.removeChunk(0, used);
    }
    return true;
}

}  // namespace vantrel
