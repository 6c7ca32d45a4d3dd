#include "fs/fileaccess/fragment_scanner.h"

#include <algorithm>

#include "core/data_source.h"
#include "core/log_base.h"
#include "fs/io/vantrel_handle.h"

namespace vantrel {
namespace {

using Outcome = FragmentScanner::Outcome;

constexpr size_t kNotFound = std::string_view::npos;

/// The markers are variants of one tag, so the search is for what they all begin with.
size_t findEarliest(std::string_view text, size_t start, std::span<const DataBuffer> markers) {
    std::string_view stem = markers.front().text();
    for (const DataBuffer& marker : markers) {
        while (!marker.text().starts_with(stem)) stem.remove_suffix(1);
    }
    for (size_t at = text.find(stem, start); at != kNotFound; at = text.find(stem, at + 1)) {
        const auto standsHere = [&](const DataBuffer& marker) { return text.substr(at).starts_with(marker.text()); };
        if (std::any_of(markers.begin(), markers.end(), standsHere)) return at;
    }
    return kNotFound;
}

/// Where a marker that the end of the text cuts off could start.
size_t lastUnsettled(size_t textSize, size_t markerSize) {
    return textSize - std::min(textSize, markerSize - 1);
}

}  // namespace

void FragmentScanner::forgetBlock() {
    block_.clear();
    blockStart_ = offset_;
}

Outcome FragmentScanner::next(VantrelHandle& file, std::span<const DataBuffer> beginMarkers, ByteView endMarker,
                              LogBase& log) {
    size_t begin = offset_ - blockStart_;
    size_t end = 0;
    Outcome outcome = findBegin(file, beginMarkers, begin, log);
    if (outcome == Outcome::found) outcome = findEnd(file, endMarker, begin, end, log);
    if (outcome != Outcome::found) {
        forgetBlock();
        return outcome;
    }
    fragment_ = block_.view().subspan(begin, end - begin);
    offset_ = blockStart_ + end;
    return outcome;
}

Outcome FragmentScanner::findBegin(VantrelHandle& file, std::span<const DataBuffer> markers, size_t& begin,
                                   LogBase& log) {
    size_t longest = 0;
    for (const DataBuffer& marker : markers) longest = std::max(longest, marker.size());
    for (size_t start = begin; (begin = findEarliest(block_.text(), start, markers)) == kNotFound; start = 0) {
        const Outcome more = slide(file, std::max(start, lastUnsettled(block_.size(), longest)), log);
        if (more == Outcome::noMore) log.LogInfo("Did not find the next begin marker.");
        if (more != Outcome::found) return more;
    }
    if (log.verbose()) {
        log.LogInfo("Found begin marker.");
        log.LogDataLong("chunkOffsetToBeginMarker", begin);
    }
    return Outcome::found;
}

Outcome FragmentScanner::findEnd(VantrelHandle& file, ByteView marker, size_t& begin, size_t& end, LogBase& log) {
    bool sameBlock = true;
    size_t start = begin + 1;
    size_t found = 0;
    while ((found = block_.text().find(asText(marker), start)) == kNotFound) {
        if (std::exchange(sameBlock, false) && log.verbose()) {
            const bool tooShort = block_.size() - start < marker.size();
            if (tooShort) log.LogInfo("Not enought bytes left in chunk to search for end marker.");
            log.LogInfo("Appending just the being marker.");
        }
        start = std::max(start, lastUnsettled(block_.size(), marker.size())) - begin;
        const Outcome more = slide(file, std::exchange(begin, 0), log);
        if (more == Outcome::noMore) log.LogInfo("Found begin marker, but hit EOF before finding the end marker.");
        if (more != Outcome::found) return more;
    }
    if (log.verbose()) log.LogInfo(sameBlock ? "Found end marker in same chunk." : "Found end marker in later chunk.");
    end = found + marker.size();
    return Outcome::found;
}

Outcome FragmentScanner::slide(VantrelHandle& file, size_t unneeded, LogBase& log) {
    block_.removeHead(unneeded);
    blockStart_ += unneeded;
    if (!file.seekAbsolute(static_cast<int64_t>(blockStart_ + block_.size()), log)) {
        log.LogError("Unable to set file pointer to scanning start point.");
        log.LogDataLong("position", offset_);
        return Outcome::failed;
    }
    const std::optional<size_t> count = file.readBytes(block_.extend(kStreamBlockSize), log);
    if (!count) {
        log.LogError("Failed to read next chunk.");
        return Outcome::failed;
    }
    block_.shorten(kStreamBlockSize - *count);
    sawEndOfFile_ = *count < kStreamBlockSize;
    return *count > 0 ? Outcome::found : Outcome::noMore;
}

}  // namespace vantrel
