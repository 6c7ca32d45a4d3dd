// DtObj: a date and time as plain fields.
#pragma once

#include "frame/cls_base.h"

namespace vantrel {

class ClsDtObj final : public ClsBase {
public:
    int Year = 1900;
    int Month = 1;
    int Day = 1;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    bool Utc = false;

    // As in struct tm. The arithmetic wraps.
    int get_StructTmMonth() const { return static_cast<int>(int64_t{Month} - 1); }
    void put_StructTmMonth(int month) { Month = static_cast<int>(int64_t{month} + 1); }
    int get_StructTmYear() const { return static_cast<int>(int64_t{Year} - 1900); }
    void put_StructTmYear(int year) { Year = static_cast<int>(int64_t{year} + 1900); }

    bool toText(std::string& out) override;
    /// First brings each field into its range.
    std::string Serialize();
    void DeSerialize(std::string_view text) { deserialize(text); }
    /// False unless all seven numbers are there; those that are have been stored.
    bool deserialize(std::string_view text);
};

}  // namespace vantrel
