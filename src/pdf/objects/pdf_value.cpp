#include "pdf/objects/pdf_value.h"

#include <charconv>
#include <cstdlib>

namespace vantrel {

PdfValue::PdfValue() = default;
PdfValue::PdfValue(const PdfValue&) = default;
PdfValue::PdfValue(PdfValue&&) noexcept = default;
PdfValue& PdfValue::operator=(const PdfValue&) = default;
PdfValue& PdfValue::operator=(PdfValue&&) noexcept = default;
PdfValue::~PdfValue() = default;

PdfValue PdfValue::number(int64_t value) {
    return number(std::to_string(value));
}

PdfValue PdfValue::number(std::string_view text) {
    PdfValue value;
    value.kind = PdfKind::Number;
    value.text = text;
    return value;
}

PdfValue PdfValue::name(std::string_view withSlash) {
    PdfValue value;
    value.kind = PdfKind::Name;
    value.text = withSlash;
    return value;
}

PdfValue PdfValue::string(std::string_view bytes, bool hex) {
    PdfValue value;
    value.kind = PdfKind::String;
    value.text = bytes;
    value.flag = hex;
    return value;
}

PdfValue PdfValue::reference(uint32_t num, uint16_t gen) {
    PdfValue value;
    value.kind = PdfKind::Ref;
    value.num = num;
    value.gen = gen;
    return value;
}

PdfValue PdfValue::reference(PdfObjectId id) {
    return reference(id.num, id.gen);
}

PdfValue PdfValue::boolean(bool on) {
    PdfValue value;
    value.kind = PdfKind::Bool;
    value.flag = on;
    return value;
}

PdfValue PdfValue::array(std::vector<PdfValue> items) {
    PdfValue value;
    value.kind = PdfKind::Array;
    value.items = std::move(items);
    return value;
}

PdfValue PdfValue::dict() {
    PdfValue value;
    value.kind = PdfKind::Dict;
    return value;
}

PdfValue PdfValue::reserved(std::string_view bytes, uint32_t mark) {
    PdfValue value;
    value.kind = PdfKind::Reserved;
    value.text = bytes;
    value.num = mark;
    return value;
}

const PdfValue* PdfValue::find(std::string_view key) const {
    for (const PdfEntry& entry : entries) {
        if (entry.key == key) return &entry.value;
    }
    return nullptr;
}

PdfValue* PdfValue::find(std::string_view key) {
    for (PdfEntry& entry : entries) {
        if (entry.key == key) return &entry.value;
    }
    return nullptr;
}

PdfValue& PdfValue::set(std::string_view key, PdfValue value) {
    if (PdfValue* existing = find(key)) {
        *existing = std::move(value);
        return *existing;
    }
    entries.push_back({std::string(key), std::move(value)});
    return entries.back().value;
}

void PdfValue::remove(std::string_view key) {
    for (auto entry = entries.begin(); entry != entries.end(); ++entry) {
        if (entry->key == key) {
            entries.erase(entry);
            return;
        }
    }
}

std::optional<int64_t> PdfValue::asInteger() const {
    if (kind != PdfKind::Number) return std::nullopt;
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || digits.empty()) return std::nullopt;
    // "12.0" is an integer; "12.5" is not.
    for (const char* rest = end; rest != digits.data() + digits.size(); ++rest) {
        if (*rest == '.' && rest == end) continue;
        if (*rest != '0') return std::nullopt;
    }
    return value;
}

std::optional<double> PdfValue::asReal() const {
    if (kind != PdfKind::Number || text.empty()) return std::nullopt;
    char* end = nullptr;
    const std::string copy = text;
    const double value = std::strtod(copy.c_str(), &end);
    if (end == copy.c_str()) return std::nullopt;
    return value;
}

std::string refText(PdfObjectId id) {
    return std::to_string(id.num) + " " + std::to_string(id.gen) + " R";
}

}  // namespace vantrel
