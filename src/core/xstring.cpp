#include "core/xstring.h"

#include <algorithm>

#include "core/cp1252.h"
#include "core/string_edit.h"
#include "core/unicode_text.h"
#include "core/utf.h"

namespace vantrel {

XString& XString::operator=(const XString& other) {
    secure_ |= other.secure_;
    forgetCount();
    splice(0, utf8_.size(), other.utf8_);
    return *this;
}

XString& XString::operator=(XString&& other) noexcept {
    if (this == &other) return *this;
    secure_ |= other.secure_;
    clear();
    utf8_.swap(other.utf8_);
    other.secureClear();  // A short text was copied rather than moved.
    return *this;
}

XString::~XString() {
    if (secure_) secureClear();
}

std::string& XString::getUtf8Sb_rw() {
    forgetCount();
    return utf8_;
}

std::string XString::getAnsi() const {
    return utf8ToAnsi(utf8_);
}

std::u16string XString::getUtf16() const {
    return utf8ToUtf16(utf8_);
}

std::u32string XString::getUtf32() const {
    return utf8ToUtf32(utf8_);
}

size_t XString::getNumChars() const {
    // The last character is counted each time, because an append may still complete it.
    size_t lastStart = utf8_.size();
    while (lastStart > countedBytes_ && isUtf8Continuation(utf8_[--lastStart])) {
    }
    const std::string_view text = utf8_;
    countedUnits_ += utf16Length(text.substr(countedBytes_, lastStart - countedBytes_));
    countedBytes_ = lastStart;
    return countedUnits_ + utf16Length(text.substr(lastStart));
}

void XString::clear() {
    if (secure_) secureClear();
    std::string().swap(getUtf8Sb_rw());
}

void XString::secureClear() {
    vantrel::secureClear(getUtf8Sb_rw());
}

void XString::setFromUtf8(std::string_view utf8) {
    forgetCount();
    splice(0, utf8_.size(), withoutUtf8Bom(utf8));
}

void XString::takeUtf8Sb(std::string&& utf8) {
    clear();
    utf8_.swap(utf8);
    if (utf8_.starts_with(kUtf8Bom)) utf8_.erase(0, kUtf8Bom.size());
}

void XString::appendUtf8(std::string_view utf8) {
    if (secure_) return splice(utf8_.size(), 0, withoutUtf8Bom(utf8));
    utf8_ += withoutUtf8Bom(utf8);
}

void XString::prependUtf8(std::string_view utf8) {
    forgetCount();
    splice(0, 0, withoutUtf8Bom(utf8));
}

void XString::setFromUtf16(std::u16string_view units) {
    clear();
    appendUtf16(units);
}

void XString::appendUtf16(std::u16string_view units) {
    constexpr char16_t kSwappedMark = 0xFFFE;
    if (units.starts_with(kSwappedMark)) units.remove_prefix(1);
    appendConverted(utf16ToUtf8(units.substr(0, units.find(u'\0'))));
}

void XString::appendUtf32(std::u32string_view codePoints) {
    constexpr char32_t kSwappedMark = 0xFFFE0000;
    if (codePoints.starts_with(kSwappedMark)) codePoints.remove_prefix(1);
    appendConverted(utf32ToUtf8(codePoints.substr(0, codePoints.find(U'\0'))));
}

void XString::setFromAnsi(std::string_view ansi) {
    takeUtf8Sb(ansiToUtf8(ansi));
}

void XString::appendAnsi(std::string_view ansi) {
    appendConverted(ansiToUtf8(ansi));
}

void XString::splice(size_t offset, size_t count, std::string_view utf8) {
    const size_t newSize = utf8_.size() - count + utf8.size();
    if (!secure_ || newSize <= utf8_.capacity()) {
        utf8_.replace(offset, count, utf8);
        return;
    }
    // Growing by itself, the string would free the old block unwiped.
    std::string larger;
    larger.reserve(std::max(newSize, 2 * utf8_.capacity()));
    larger.append(utf8_).replace(offset, count, utf8);
    vantrel::secureClear(utf8_);
    utf8_.swap(larger);
}

void XString::appendConverted(std::string utf8) {
    appendUtf8(utf8);
    if (secure_) vantrel::secureClear(utf8);
}

}  // namespace vantrel
