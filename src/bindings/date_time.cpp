/*
 * Builds the Python type for a point in time and its conversions to and from common date formats.
 * An object holds one instant; the SetFrom methods and DeSerialize replace it, the Add methods
 * move it, and the GetAs methods express it without changing which instant is meant. Many
 * conversions take a flag named local, which chooses between local time and UTC for the value that
 * is read or written.
 */
#include "api/runtime/task_members.h"
#include "api/text/cls_date_time.h"
#include "api/text/cls_dt_obj.h"
#include "frame/binding.h"

namespace vantrel {

// AddDays keeps the local time of day, so a step over a daylight-saving change can last 23 or 25
// hours, where AddSeconds(86400) does not adjust. DiffSeconds is positive when this instant is the
// later one: 12:01:00 against 12:00:00 gives 60. The limits differ: an instant exactly 60 seconds
// ahead still counts for ExpiresWithin, but one exactly 60 seconds ago is not yet OlderThan.
// GetAsUnixTime keeps 32 bits, so 4294967296 comes out as 0; GetAsUnixTime64 avoids that. DOS time
// counts in steps of two seconds, so an odd second cannot survive the round trip.
const PythonType dateTimeType = type<ClsDateTime>("VnDateTime", "An instant, at first the present one.", {logMembers(), taskResultMembers<ClsDateTime>()}, {
    property<&ClsDateTime::get_IsDst>("IsDst", "1 when daylight saving is in force here at this instant, else 0."),
    property<&ClsDateTime::get_UtcOffset>("UtcOffset", "The seconds by which local time is ahead of UTC at this instant."),
    action<&ClsDateTime::AddDays>("AddDays(count)", "Moves by whole days, keeping the local time of day. Outside the years 100 to 9999 it sets the present instant."),
    action<&ClsDateTime::AddSeconds>("AddSeconds(count)", "Moves by seconds."),
    query<&ClsDateTime::DiffSeconds>("DiffSeconds(other)", "The seconds from the other instant to this one."),
    action<&ClsDateTime::ExpiresWithin>("ExpiresWithin(count, units)", "Whether the instant is at most so many seconds, minutes, hours or days ahead."),
    action<&ClsDateTime::OlderThan>("OlderThan(count, units)", "Whether the instant is more than so many seconds, minutes, hours or days ago."),

    query<&ClsDateTime::GetAsDateTimeTicks>("GetAsDateTimeTicks(local)", "As .NET ticks."),
    query<&ClsDateTime::GetAsDosDate>("GetAsDosDate(local)", "As DOS date and time words."),
    action<&ClsDateTime::GetAsIso8601>("GetAsIso8601(format, local)", "The format with YYYY, MM, DD, hh, mm, ss and TZD filled in."),
    query<&ClsDateTime::GetAsOleDate>("GetAsOleDate(local)", "As an OLE Automation date."),
    action<&ClsDateTime::GetAsRfc822>("GetAsRfc822(local)", "As in an e-mail header."),
    action<&ClsDateTime::GetAsTimestamp>("GetAsTimestamp(local)", "As an ISO 8601 timestamp."),
    query<&ClsDateTime::GetAsUnixTime>("GetAsUnixTime(local)", "As Unix seconds, cut to 32 bits."),
    query<&ClsDateTime::GetAsUnixTime64>("GetAsUnixTime64(local)", "As Unix seconds."),
    action<&ClsDateTime::GetAsUnixTimeStr>("GetAsUnixTimeStr(local)", "As Unix seconds in decimal."),
    action<&ClsDateTime::GetDtObj>("GetDtObj(local)", "As separate fields."),
    action<&ClsDateTime::Serialize>("Serialize()", "The UTC fields as one line of numbers."),

    query<&ClsDateTime::DeSerialize>("DeSerialize(text)", "Reads a line made by Serialize."),
    action<&ClsDateTime::SetFromCurrentSystemTime>("SetFromCurrentSystemTime()", "Sets the present instant."),
    action<&ClsDateTime::SetFromDateTimeTicks>("SetFromDateTimeTicks(local, ticks)", "Sets from .NET ticks."),
    action<&ClsDateTime::SetFromDosDate>("SetFromDosDate(local, dosDateTime)", "Sets from DOS date and time words."),
    action<&ClsDateTime::SetFromDtObj>("SetFromDtObj(fields)", "Sets from separate fields."),
    action<&ClsDateTime::SetFromNtpTime>("SetFromNtpTime(ntpSeconds)", "Sets from seconds since 1900."),
    action<&ClsDateTime::SetFromOleDate>("SetFromOleDate(local, oleDate)", "Sets from an OLE Automation date."),
    action<&ClsDateTime::SetFromRfc822>("SetFromRfc822(text)", "Sets from the date of an e-mail or HTTP header."),
    action<&ClsDateTime::SetFromTimestamp>("SetFromTimestamp(text)", "Sets from an ISO 8601 timestamp."),
    action<&ClsDateTime::SetFromUnixTime>("SetFromUnixTime(local, seconds)", "Sets from unsigned 32-bit Unix seconds."),
    action<&ClsDateTime::SetFromUnixTime64>("SetFromUnixTime64(local, seconds)", "Sets from Unix seconds."),
});

}  // namespace vantrel
