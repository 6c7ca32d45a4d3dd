#include "api/text/cls_string_array.h"

#include <algorithm>

#include "core/base64.h"
#include "core/charset_sniff.h"
#include "core/file_io.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "core/string_split.h"
#include "core/unicode_text.h"
#include "frame/method_frame.h"
#include "fs/dir_auto_create.h"
#include "text/charset/text_conversion.h"
#include "text/charset/text_files.h"
#include "text/encoding/base64_forms.h"

namespace vantrel {

using enum MethodFrame::Header;

void ClsStringArray::appendRaw(Text text) {
    raw_ = true;
    Unique = false;
    appendUtf8(text);
}

void ClsStringArray::appendLines(Text text) {
    std::string lines(text);
    removeCharOccurances(lines, '\r');
    if (lines.ends_with('\n')) lines.pop_back();
    for (const Text line : split(lines, '\n')) appendUtf8(line);
}

bool ClsStringArray::toText(std::string& out) {
    out.clear();
    for (std::string& text : strings_) {
        if (trimTrailingCRLFs(text) > 0) counts_.reset();
        out.append(text).append(lineEnd());
    }
    trim2(out);
    return true;
}

bool ClsStringArray::Append(Text text) {
    const MethodFrame call(*this, "Append", VersionOnly);
    appendUtf8(text);
    return true;
}

bool ClsStringArray::AppendSerialized(Text serialized) {
    const MethodFrame call(*this, "AppendSerialized", VersionOnly);
    for (const Text field : split(serialized, ',')) appendUtf8(decodeBase64(field).text());
    return true;
}

void ClsStringArray::InsertAt(int index, Text text) {
    const MethodFrame call(*this, "InsertAt", VersionOnly);
    insert(insertionPoint(index), text);
}

void ClsStringArray::Prepend(Text text) {
    const MethodFrame call(*this, "Prepend", VersionOnly);
    insert(0, text);
}

void ClsStringArray::ReplaceAt(int index, Text text) {
    const MethodFrame call(*this, "ReplaceAt", VersionOnly);
    if (!holds(index)) return appendUtf8(text);
    std::string& stored = strings_[static_cast<size_t>(index)];
    if (counts_) --(*counts_)[stored];
    stored = prepareString(text);
    if (counts_) ++(*counts_)[stored];
}

void ClsStringArray::SplitAndAppend(Text text, Text delimiter) {
    const MethodFrame call(*this, "SplitAndAppend", VersionOnly);
    for (const Text piece : splitOnString(text, delimiter)) appendUtf8(piece);
}

void ClsStringArray::Union(ClsStringArray& other) {
    const MethodFrame call(*this, "Union", VersionOnly);
    // By index up to the present size, because the other list may be this one.
    for (size_t i = 0, count = other.strings_.size(); i < count; ++i) appendUtf8(other.strings_[i]);
}

void ClsStringArray::Clear() {
    const MethodFrame call(*this, "Clear", VersionOnly);
    strings_.clear();
    counts_.reset();
}

bool ClsStringArray::Pop(std::string& out) {
    const MethodFrame call(*this, "Pop", VersionOnly);
    if (strings_.empty()) return false;
    out = take(strings_.size() - 1);
    return true;
}

void ClsStringArray::Remove(Text text) {
    const MethodFrame call(*this, "Remove", VersionOnly);
    std::erase(strings_, text);
    if (counts_) counts_->erase(std::string(text));
}

bool ClsStringArray::RemoveAt(int index) {
    const MethodFrame call(*this, "RemoveAt", VersionOnly);
    if (!holds(index)) return false;
    take(static_cast<size_t>(index));
    return true;
}

void ClsStringArray::Subtract(ClsStringArray& other) {
    const MethodFrame call(*this, "Subtract", VersionOnly);
    // The other list's counts are made by the first lookup, before anything is moved, so it may be this list.
    std::erase_if(strings_, [&](const std::string& text) { return other.contains(text); });
    counts_.reset();
}

void ClsStringArray::Sort(bool ascending) {
    const MethodFrame call(*this, "Sort", VersionOnly);
    std::sort(strings_.begin(), strings_.end());
    if (!ascending) std::reverse(strings_.begin(), strings_.end());
}

bool ClsStringArray::Contains(Text text) {
    const MethodFrame call(*this, "Contains", VersionOnly);
    return contains(text);
}

template <class Predicate>
int ClsStringArray::indexOf(int startIndex, Predicate matches) const {
    const auto start = strings_.begin() + std::clamp(startIndex, 0, get_Count());
    const auto found = std::find_if(start, strings_.end(), matches);
    return found == strings_.end() ? -1 : static_cast<int>(found - strings_.begin());
}

int ClsStringArray::Find(Text text, int startIndex) {
    const MethodFrame call(*this, "FindStr", VersionOnly);
    return indexOf(startIndex, [&](Text stored) { return stored == text; });
}

int ClsStringArray::FindFirstMatch(Text pattern, int startIndex) {
    const MethodFrame call(*this, "FindFirstMatch", VersionOnly);
    const int exact = indexOf(startIndex, [&](Text stored) { return vnMatchesWildcard(stored, pattern, true); });
    return exact >= 0 ? exact
                      : indexOf(startIndex, [&](Text stored) { return vnMatchesWildcard(stored, pattern, false); });
}

bool ClsStringArray::GetString(int index, std::string& out) {
    const MethodFrame call(*this, "GetString", VersionOnly);
    if (holds(index)) out = strings_[static_cast<size_t>(index)];
    return holds(index);
}

int ClsStringArray::GetStringLen(int index) const {
    return holds(index) ? static_cast<int>(utf16Length(strings_[static_cast<size_t>(index)])) : 0;
}

bool ClsStringArray::LastString(std::string& out) {
    const MethodFrame call(*this, "LastString", VersionOnly);
    if (!strings_.empty()) out = strings_.back();
    return !strings_.empty();
}

bool ClsStringArray::LoadFromText(Text text) {
    const MethodFrame call(*this, "LoadFromText");
    appendLines(text);
    return true;
}

bool ClsStringArray::SaveNthToFile(int index, Text path) {
    MethodFrame call(*this, "SaveNthToFile", VersionOnly);
    return holds(index) && writeFileUtf8(path, asBytes(strings_[static_cast<size_t>(index)]), call.log());
}

std::string ClsStringArray::SaveToText() {
    const MethodFrame call(*this, "SaveToText", VersionOnly);
    std::string text;
    toText(text);
    return text;
}

bool ClsStringArray::LoadFromFile(Text path) {
    MethodFrame call(*this, "LoadFromFile", VersionOnly);
    call.log().LogData("path", path);
    DataBuffer bytes;
    if (!loadFileUtf8(path, bytes, call.log())) return call.finish(false);
    std::string text;
    setFromDbCodePage(text, detectBomCodePage(bytes).value_or(kCodePageAnsi), bytes, call.log());
    appendLines(text);
    return call.finish(true);
}

bool ClsStringArray::LoadFromFile2(Text path, Text charset) {
    MethodFrame call(*this, "LoadFromFile2", VersionOnly);
    call.log().LogData("path", path);
    call.log().LogData("charset", charset);
    std::string text;
    if (!loadFileCharset(text, path, charset, call.log())) return call.finish(false);
    appendLines(text);
    return call.finish(true);
}

bool ClsStringArray::SaveToFile(Text path) {
    MethodFrame call(*this, "SaveToFile", VersionOnly);
    std::string lines;
    for (const std::string& text : strings_) lines.append(text).append(lineEnd());
    return call.finish(DirAutoCreate::ensureFile(path, call.log()) && writeFileUtf8(path, asBytes(lines), call.log()));
}

bool ClsStringArray::SaveToFile2(Text path, Text charset) {
    MethodFrame call(*this, "SaveToFile2", VersionOnly);
    const LogContextExitor context(call.log(), "saveToFile2");
    std::string lines;
    toText(lines);
    const bool withMark = _vnCharset(charset).bomMode() == _vnCharset::BomMode::wanted;
    return call.finish(saveToFile(lines, path, charset, withMark, call.log()));
}

std::string ClsStringArray::Serialize() {
    const MethodFrame call(*this, "Serialize", VersionOnly);
    std::string fields;
    for (const std::string& text : strings_) {
        encodeBase64Lines(asBytes(text), fields);
        trimTrailingCRLFs(fields);
        fields += ',';
    }
    shorten(fields, 1);
    return fields;
}

std::string ClsStringArray::prepareString(Text text) const {
    if (raw_) return std::string(text);
    std::string prepared(trim_ ? trimmed(text) : text);
    crlf_ ? toCRLF(prepared) : toLF(prepared);
    return prepared;
}

void ClsStringArray::changeRule(bool& rule, bool on) {
    if (std::exchange(rule, on) == on) return;
    for (std::string& text : strings_) text = prepareString(text);
    counts_.reset();
}

void ClsStringArray::insert(size_t index, Text text) {
    std::string prepared = prepareString(text);
    if (Unique && contains(prepared)) return;
    if (counts_) ++(*counts_)[prepared];
    strings_.insert(strings_.begin() + static_cast<ptrdiff_t>(index), std::move(prepared));
}

std::string ClsStringArray::take(size_t index) {
    std::string text = std::move(strings_[index]);
    strings_.erase(strings_.begin() + static_cast<ptrdiff_t>(index));
    if (counts_ && --(*counts_)[text] == 0) counts_->erase(text);
    return text;
}

bool ClsStringArray::contains(Text text) {
    if (!counts_) {
        StringMap<size_t> counts;
        for (const std::string& stored : strings_) ++counts[stored];
        counts_ = std::move(counts);
    }
    const auto found = counts_->find(text);
    return found != counts_->end() && found->second > 0;
}

}  // namespace vantrel
