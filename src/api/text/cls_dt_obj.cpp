/*
 * Writes a date and time as seven numbers separated by blanks and reads them back: 14:05:09 UTC on
 * 26 March 2022 is "2022 3 26 14 5 9 1". Serialize clamps the object's own fields first, while
 * deserialize stores numbers unclamped.
 */
#include "api/text/cls_dt_obj.h"

#include <algorithm>

#include "core/ascii.h"
#include "core/string_number.h"

namespace vantrel {
namespace {

bool readNumber(std::string_view& text, int& value) {
    const auto number = vnParseInt(text);
    // The last character consumed must be a digit, so a lone sign is not a number.
    if (number.length == 0 || !isDigit(text[number.length - 1])) return false;
    value = number.value;
    text.remove_prefix(number.length);
    return true;
}

}  // namespace

bool ClsDtObj::toText(std::string& out) {
    out = Serialize();
    return true;
}

std::string ClsDtObj::Serialize() {
    Year = std::clamp(Year, 1, 9999);
    Month = std::clamp(Month, 1, 12);
    Day = std::clamp(Day, 1, 31);
    Hour = std::clamp(Hour, 0, 23);
    Minute = std::clamp(Minute, 0, 59);
    Second = std::clamp(Second, 0, 59);
    std::string text;
    for (const int field : {Year, Month, Day, Hour, Minute, Second}) text += std::to_string(field) + ' ';
    return text + (Utc ? '1' : '0');
}

bool ClsDtObj::deserialize(std::string_view text) {
    int utc = 0;
    const auto fields = {&Year, &Month, &Day, &Hour, &Minute, &Second, &utc};
    const bool complete =
        std::all_of(fields.begin(), fields.end(), [&](int* field) { return readNumber(text, *field); });
    // Incomplete text leaves utc at 0, so Utc ends up false.
    Utc = utc != 0;
    return complete;
}

}  // namespace vantrel
