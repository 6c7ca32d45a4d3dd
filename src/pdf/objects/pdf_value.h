// The one value type of PDF objects: what the parser gives, what the editors change and what the writer emits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/data_buffer.h"

namespace vantrel {

enum class PdfKind : uint8_t { Null, Bool, Number, String, Name, Array, Dict, Ref, Reserved };

struct PdfEntry;
struct PdfObjectId;

/// A direct value. Names keep their slash and their "#" escapes; strings hold their bytes, decrypted when the
/// document is encrypted. A number keeps the text it was written with.
struct PdfValue {
    // Defined where PdfEntry is complete, as a vector of it must be.
    PdfValue();
    PdfValue(const PdfValue&);
    PdfValue(PdfValue&&) noexcept;
    PdfValue& operator=(const PdfValue&);
    PdfValue& operator=(PdfValue&&) noexcept;
    ~PdfValue();

    PdfKind kind = PdfKind::Null;
    bool flag = false;  ///< the value of a boolean, or a string that was written in hexadecimal
    std::string text;   ///< number text, name with its slash, string bytes, or the bytes of a reserved value
    uint32_t num = 0;   ///< of a reference; the mark of a reserved value
    uint16_t gen = 0;
    std::vector<PdfValue> items;
    std::vector<PdfEntry> entries;
    /// Where a value read from the file bytes began and ended; both 0 for other values.
    uint64_t begin = 0;
    uint64_t end = 0;

    static PdfValue number(int64_t value);
    static PdfValue number(std::string_view text);
    static PdfValue name(std::string_view withSlash);
    static PdfValue string(std::string_view bytes, bool hex = false);
    static PdfValue reference(uint32_t num, uint16_t gen);
    static PdfValue reference(PdfObjectId id);
    static PdfValue boolean(bool value);
    static PdfValue array(std::vector<PdfValue> items = {});
    static PdfValue dict();
    /// Bytes written as they stand, whose offset in the output the writer records under `mark`.
    static PdfValue reserved(std::string_view bytes, uint32_t mark);

    bool isDict() const { return kind == PdfKind::Dict; }
    bool isArray() const { return kind == PdfKind::Array; }
    bool isRef() const { return kind == PdfKind::Ref; }
    bool isName(std::string_view withSlash) const { return kind == PdfKind::Name && text == withSlash; }

    // Dictionary access. Keys are compared whole, with their slash; the first equal key answers.
    const PdfValue* find(std::string_view key) const;
    PdfValue* find(std::string_view key);
    bool has(std::string_view key) const { return find(key) != nullptr; }
    /// Replaces the first entry's value in its place, or appends the entry.
    PdfValue& set(std::string_view key, PdfValue value);
    void remove(std::string_view key);

    /// Only a number value gives a number, and only a number without a fraction gives an integer.
    std::optional<int64_t> asInteger() const;
    std::optional<double> asReal() const;
    /// The name of a name value, with its slash; empty for any other kind.
    std::string_view nameText() const { return kind == PdfKind::Name ? std::string_view(text) : std::string_view(); }
};

struct PdfEntry {
    std::string key;
    PdfValue value;
};

/// An object number and generation.
struct PdfObjectId {
    uint32_t num = 0;
    uint16_t gen = 0;
    bool operator==(const PdfObjectId&) const = default;
};

/// "12 0 R".
std::string refText(PdfObjectId id);

}  // namespace vantrel
