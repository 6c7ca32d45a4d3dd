// The reading position of the XML parser, scanner and DTD reader.
#pragma once

#include <algorithm>
#include <string_view>

#include "xml/xml_text.h"

namespace vantrel {

/// Moves forward through a text and cannot leave it. The text ends at its first NUL byte.
class TextCursor {
public:
    explicit TextCursor(std::string_view text) : start_(text.data()), rest_(text.substr(0, text.find('\0'))) {}

    bool atEnd() const { return rest_.empty(); }
    bool at(char byte) const { return !rest_.empty() && rest_.front() == byte; }
    bool at(std::string_view text) const { return rest_.starts_with(text); }
    size_t offset() const { return rest_.data() - start_; }
    std::string_view rest() const { return rest_; }
    /// What was passed since `earlier` was the rest.
    std::string_view takenSince(std::string_view earlier) const { return {earlier.data(), rest_.data()}; }

    /// Passes and returns up to `count` bytes.
    std::string_view advance(size_t count) {
        const std::string_view taken(rest_.data(), std::min(count, rest_.size()));
        rest_.remove_prefix(taken.size());
        return taken;
    }

    // These pass what is given if it comes next.
    bool skip(char byte) { return at(byte) && !advance(1).empty(); }
    bool skip(std::string_view text) { return at(text) && !advance(text.size()).empty(); }

    // These stop before what is given, or at the end.
    std::string_view takeUntil(char byte) { return at(byte) ? "" : advance(rest_.find(byte)); }
    std::string_view takeUntil(std::string_view text) { return advance(rest_.find(text)); }
    std::string_view takeUntil(const ByteSet& bytes) { return advance(bytes.findIn(rest_)); }

    /// Moves behind the next `text`; without one, to the end with false.
    bool skipPast(std::string_view text) {
        takeUntil(text);
        return skip(text);
    }

    std::string_view takeSpace() { return advance(kXmlSpace.skipIn(rest_)); }

private:
    const char* start_;
    std::string_view rest_;
};

}  // namespace vantrel
