// VnDateTime: one instant, and its conversions to and from the usual machine and text forms.
#pragma once

#include "frame/cls_base.h"
#include "text/time/sys_time.h"

namespace vantrel {

class ClsDtObj;

/// With `local`, a form is in this machine's zone; a count of seconds or ticks then counts wall-clock time.
class ClsDateTime final : public ClsBase {
public:
    ClsDateTime() = default;
    explicit ClsDateTime(const VantrelSysTime& value) : time(value) {}

    // The whole state of the object, starting as the clock's time at construction. It is public,
    // so other code can replace it without going through the setters.
    VantrelSysTime time = VantrelSysTime::getCurrentGmt();

    bool toText(std::string& out) override;
    void getDtObjFields(bool local, ClsDtObj& fields) const;
    int get_IsDst() const { return time.getDst(); }
    // In seconds; the text forms divide by 60 first, so 19800 becomes 330 minutes.
    int get_UtcOffset() const { return time.getLocalOffsetSeconds(); }

    bool AddDays(int count);
    bool AddSeconds(int count);
    int DiffSeconds(ClsDateTime& other) const;
    bool ExpiresWithin(int count, std::string_view units) const;
    bool OlderThan(int count, std::string_view units) const;

    int64_t GetAsDateTimeTicks(bool local) const;
    uint32_t GetAsDosDate(bool local);
    std::string GetAsIso8601(std::string_view format, bool local) const;
    double GetAsOleDate(bool local) const { return in(local).toOleDate(local); }
    std::string GetAsRfc822(bool local) const;
    std::string GetAsTimestamp(bool local) const;
    // Keeps the low 32 bits only: one second before 1970 gives 4,294,967,295, and the count starts
    // again at 0 in 2106. GetAsUnixTime64 has neither limit.
    uint32_t GetAsUnixTime(bool local) const { return static_cast<uint32_t>(GetAsUnixTime64(local)); }
    int64_t GetAsUnixTime64(bool local) const;
    std::string GetAsUnixTimeStr(bool local) const { return std::to_string(GetAsUnixTime64(local)); }
    Ref<ClsDtObj> GetDtObj(bool local) const;
    std::string Serialize() const;

    // Gives no result, so a caller cannot tell whether the text was accepted.
    void DeSerialize(std::string_view text);
    bool SetFromCurrentSystemTime() { return set(VantrelSysTime::getCurrentGmt()); }
    bool SetFromDateTimeTicks(bool local, int64_t ticks);
    bool SetFromDosDate(bool local, uint32_t dosDateTime);
    bool SetFromDtObj(ClsDtObj& fields);
    bool SetFromNtpTime(uint32_t ntpSeconds);
    bool SetFromOleDate(bool local, double oleDate);
    bool SetFromRfc822(std::string_view text);
    bool SetFromTimestamp(std::string_view text);
    // An unsigned count cannot express a moment before 1970; SetFromUnixTime64 takes negative
    // seconds.
    bool SetFromUnixTime(bool local, uint32_t seconds) { return SetFromUnixTime64(local, seconds); }
    bool SetFromUnixTime64(bool local, int64_t seconds) { return set(VantrelSysTime::fromUnixTime(seconds, local)); }

private:
    // Gives a converted value and leaves time itself alone, which is what lets the getters be
    // const.
    VantrelSysTime in(bool local) const { return local ? time.inLocalTime() : time.inGmt(); }
    // Gives true in every case, so that a setter which cannot fail may return it directly.
    bool set(const VantrelSysTime& value);
};

}  // namespace vantrel
