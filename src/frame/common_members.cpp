/*
 * Builds the table rows through which the binding reaches the members of ClsBase, split into
 * groups so that a type can take some and leave others. PythonType's constructor copies the rows
 * into a type's table, except where the type has its own row of the same name. Rows marked
 * withoutLock() can run while another thread is inside a method of the object.
 */
#include "frame/common_members.h"

#include "frame/binding.h"

namespace vantrel {

// clang-format off
Member lastMethodSuccessMember() {
    // callMethod stores this flag before and after the native call, outside the object's lock, so
    // the field is atomic.
    return field<&ClsBase::LastMethodSuccess>("LastMethodSuccess", "Whether the last method that can fail succeeded.").withoutLock();
}

Members logMembers() {
    return {
        property<&ClsBase::get_LastErrorText>("LastErrorText", "The log of the last method call, whether it failed or not."),
        property<&ClsBase::get_LastErrorXml>("LastErrorXml", "The log of the last method call as XML."),
        property<&ClsBase::get_LastErrorHtml>("LastErrorHtml", "The log of the last method call as HTML."),
        action<&ClsBase::SaveLastError>("SaveLastError(path)", "Writes LastErrorXml to a file."),
        property<&ClsBase::get_VerboseLogging, &ClsBase::put_VerboseLogging>("VerboseLogging", "Whether the log has extra detail and timings."),
        property<&ClsBase::get_DebugLogFilePath, &ClsBase::put_DebugLogFilePath>("DebugLogFilePath", "A file to which each log line is appended as it is written."),
        property<&ClsBase::get_Version>("Version", "The library's version.").withoutLock(),
    };
}

Members optionMembers() {
    return {property<&ClsBase::get_UncommonOptions, &ClsBase::put_UncommonOptions>("UncommonOptions", "Keywords that switch on rarely needed behaviour.")};
}

Members heartbeatMembers() {
    return {field<&ClsBase::HeartbeatMs>("HeartbeatMs", "Milliseconds between the abort checks of a task; 0 for none.").withoutLock()};
}

Members abortMembers() {
    // If the setter took the lock, it would wait for the very method it is meant to stop.
    return {property<&ClsBase::get_AbortCurrent, &ClsBase::put_AbortCurrent>("AbortCurrent", "Set from another thread to stop the running method.").withoutLock()};
}

Members percentDoneMembers() {
    // A running method keeps the scale that its frame read at the start.
    return {property<&ClsBase::get_PercentDoneScale, &ClsBase::put_PercentDoneScale>("PercentDoneScale", "The value that stands for completion in progress reports, 10 to 100000.").withoutLock()};
}

Members sleepMembers() {
    return {query<&ClsBase::SleepMs>("SleepMs(milliseconds)", "Sleeps while other Python threads run.").withoutLock()};
}
// clang-format on

}  // namespace vantrel
