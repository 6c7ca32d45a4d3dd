#include "api/mail/cls_message_set.h"

#include <algorithm>

#include "core/ascii.h"

namespace vantrel {
namespace {

constexpr int64_t kMaxRangeWidth = 500000;

void skipBlanks(std::string_view text, size_t& pos) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\r' || text[pos] == '\n')) {
        ++pos;
    }
}

/// Digits without a sign; a value beyond 32 bits is no number.
bool readId(std::string_view text, size_t& pos, int64_t& value) {
    const size_t start = pos;
    value = 0;
    while (pos < text.size() && isDigit(text[pos])) {
        value = value * 10 + (text[pos] - '0');
        if (value > 0x7FFFFFFF) return false;
        ++pos;
    }
    return pos > start;
}

/// Writes the runs of ids[first, last) in their stored order.
void appendRuns(const std::vector<int>& ids, size_t first, size_t last, std::string& out) {
    size_t i = first;
    while (i < last) {
        size_t j = i;
        while (j + 1 < last && static_cast<int64_t>(ids[j + 1]) == static_cast<int64_t>(ids[j]) + 1) ++j;
        if (!out.empty()) out += ',';
        out += std::to_string(ids[i]);
        if (j > i) out += ":" + std::to_string(ids[j]);
        i = j + 1;
    }
}

}  // namespace

bool ClsMessageSet::toText(std::string& out) {
    return ToCompactString(out);
}

int ClsMessageSet::get_Count() const {
    return static_cast<int>(ids_.size());
}

int ClsMessageSet::GetId(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= ids_.size()) return -1;
    return ids_[static_cast<size_t>(index)];
}

bool ClsMessageSet::ContainsId(int id) const {
    return counts_.contains(id);
}

void ClsMessageSet::append(int id) {
    ids_.push_back(id);
    ++counts_[id];
}

void ClsMessageSet::InsertId(int id) {
    if (!ContainsId(id)) append(id);
}

void ClsMessageSet::RemoveId(int id) {
    if (counts_.erase(id) == 0) return;
    ids_.erase(std::remove(ids_.begin(), ids_.end(), id), ids_.end());
}

bool ClsMessageSet::ToCommaSeparatedStr(std::string& out) const {
    out.clear();
    for (size_t i = 0; i < ids_.size(); ++i) {
        if (i > 0) out += ',';
        out += std::to_string(ids_[i]);
    }
    return true;
}

bool ClsMessageSet::ToCompactString(std::string& out) const {
    out.clear();
    appendRuns(ids_, 0, ids_.size(), out);
    return true;
}

void ClsMessageSet::toCompactStrings(size_t maxIds, std::vector<std::string>& out) const {
    if (maxIds == 0) maxIds = 1;
    for (size_t first = 0; first < ids_.size(); first += maxIds) {
        std::string piece;
        appendRuns(ids_, first, std::min(ids_.size(), first + maxIds), piece);
        out.push_back(std::move(piece));
    }
}

bool ClsMessageSet::FromCompactString(Text text) {
    ids_.clear();
    counts_.clear();
    size_t pos = 0;
    for (;;) {
        skipBlanks(text, pos);
        int64_t first = 0;
        if (pos >= text.size()) return true;
        if (!isDigit(text[pos])) return true;
        if (!readId(text, pos, first)) return false;
        skipBlanks(text, pos);
        if (pos >= text.size()) {
            append(static_cast<int>(first));
            return true;
        }
        if (text[pos] == ',') {
            append(static_cast<int>(first));
            ++pos;
            continue;
        }
        if (text[pos] != ':') return false;
        ++pos;
        skipBlanks(text, pos);
        int64_t last = 0;
        if (!readId(text, pos, last)) return false;
        if (last < first || last - first > kMaxRangeWidth) return false;
        for (int64_t id = first; id <= last; ++id) append(static_cast<int>(id));
        skipBlanks(text, pos);
        if (pos >= text.size()) return true;
        if (text[pos] != ',') return false;
        ++pos;
    }
}

void ClsMessageSet::replaceIds(const std::vector<uint32_t>& ids, bool hasUids) {
    ids_.clear();
    counts_.clear();
    for (const uint32_t id : ids) append(static_cast<int>(id));
    HasUids = hasUids;
}

}  // namespace vantrel
