#include "api/text/cls_dt_obj.h"
#include "frame/binding.h"

namespace vantrel {

const PythonType dtObjType = type<ClsDtObj>("DtObj", "A date and time as plain fields.", {logMembers()}, {
    field<&ClsDtObj::Year>("Year", "The year, with its century."),
    field<&ClsDtObj::Month>("Month", "From 1 to 12."),
    field<&ClsDtObj::Day>("Day", "From 1 to 31."),
    field<&ClsDtObj::Hour>("Hour", "From 0 to 23."),
    field<&ClsDtObj::Minute>("Minute", "From 0 to 59."),
    field<&ClsDtObj::Second>("Second", "From 0 to 59."),
    field<&ClsDtObj::Utc>("Utc", "Whether the fields are UTC, or else local time."),
    property<&ClsDtObj::get_StructTmMonth, &ClsDtObj::put_StructTmMonth>("StructTmMonth", "The month counted from 0."),
    property<&ClsDtObj::get_StructTmYear, &ClsDtObj::put_StructTmYear>("StructTmYear", "The year counted from 1900."),
    action<&ClsDtObj::Serialize>("Serialize()", "The fields as one line of numbers."),
    query<&ClsDtObj::DeSerialize>("DeSerialize(text)", "Reads a line made by Serialize."),
});

}  // namespace vantrel
