#include "api/runtime/cls_log.h"
#include "frame/binding.h"

namespace vantrel {

const PythonType logType = type<ClsLog>("Log", "A log that a program writes itself and reads through LastErrorText.", {logMembers()}, {
    query<&ClsLog::Clear>("Clear(initialTag)", "Starts a new log whose root has this name."),
    query<&ClsLog::EnterContext>("EnterContext(tag)", "Opens a named context."),
    query<&ClsLog::LeaveContext>("LeaveContext()", "Closes the innermost context."),
    query<&ClsLog::LogError>("LogError(message)", "Adds an error line."),
    query<&ClsLog::LogInfo>("LogInfo(message)", "Adds an information line."),
    query<&ClsLog::LogData>("LogData(tag, message)", "Adds a tagged text."),
    query<&ClsLog::LogDataMax>("LogDataMax(tag, message, maxNumChars)", "Adds a tagged text, cut to so many UTF-8 bytes."),
    query<&ClsLog::LogDataHex>("LogDataHex(tag, data)", "Adds bytes in hexadecimal."),
    query<&ClsLog::LogDataBase64>("LogDataBase64(tag, data)", "Adds bytes in base64."),
    query<&ClsLog::LogInt>("LogInt(tag, value)", "Adds a 32-bit integer."),
    query<&ClsLog::LogInt64>("LogInt64(tag, value)", "Adds a 64-bit integer."),
    query<&ClsLog::LogDateTime>("LogDateTime(tag, gmt)", "Adds the present date and time."),
    query<&ClsLog::LogTimestamp>("LogTimestamp(tag)", "Adds the time of day in UTC."),
});

}  // namespace vantrel
