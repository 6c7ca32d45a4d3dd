// A text value for what a plain UTF-8 string does not do: it drops byte-order marks, knows its length in UTF-16 units,
// gives its ANSI and wide forms, and can wipe its memory. Searching and editing are the free functions of
// core/string_*.h and core/unicode_text.h, over getUtf8() and getUtf8Sb_rw().
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel {

class XString {
public:
    XString() = default;
    explicit XString(std::string_view utf8) { appendUtf8(utf8); }
    XString(const XString& other) { *this = other; }
    XString(XString&& other) noexcept { *this = std::move(other); }
    XString& operator=(const XString& other);
    XString& operator=(XString&& other) noexcept;
    ~XString();

    /// From now on the value, and every copy of it, wipes the memory that it releases.
    void setSecureX() { secure_ = true; }

    const std::string& getUtf8() const { return utf8_; }
    operator std::string_view() const { return utf8_; }
    /// For one edit in place: ask again after any other call. Memory that the edit itself frees is not wiped.
    std::string& getUtf8Sb_rw();
    /// Characters that Windows-1252 lacks are left out.
    std::string getAnsi() const;
    std::u16string getUtf16() const;
    std::u32string getUtf32() const;

    bool isEmpty() const { return utf8_.empty(); }
    size_t getSizeUtf8() const { return utf8_.size(); }
    /// The length in UTF-16 units. Only what was appended since the last call is counted anew.
    size_t getNumChars() const;

    void clear();
    /// Wipes the memory whether the value is secure or not.
    void secureClear();

    // These drop a leading byte-order mark. The text may be part of this value.
    void setFromUtf8(std::string_view utf8);
    void takeUtf8Sb(std::string&& utf8);
    void appendUtf8(std::string_view utf8);
    void prependUtf8(std::string_view utf8);
    void setFromUtf16(std::u16string_view units);
    void appendUtf16(std::u16string_view units);
    void appendUtf32(std::u32string_view codePoints);

    void setFromAnsi(std::string_view ansi);
    void appendAnsi(std::string_view ansi);

private:
    void splice(size_t offset, size_t count, std::string_view utf8);
    void appendConverted(std::string utf8);
    void forgetCount() { countedBytes_ = countedUnits_ = 0; }

    std::string utf8_;
    mutable size_t countedBytes_ = 0;
    mutable size_t countedUnits_ = 0;  ///< in the first countedBytes_ bytes
    bool secure_ = false;
};

/// A text that is secure from the start, for passwords and the like.
class XBurnAfterUsing : public XString {
public:
    explicit XBurnAfterUsing(std::string_view utf8 = {}) {
        setSecureX();
        appendUtf8(utf8);
    }
};

}  // namespace vantrel
