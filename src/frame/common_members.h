// The members of ClsBase, in the groups that types take them in.
#pragma once

#include "frame/member.h"

namespace vantrel {

Member lastMethodSuccessMember();

/// LastErrorText, LastErrorXml, LastErrorHtml, SaveLastError, VerboseLogging, DebugLogFilePath and Version.
Members logMembers();
/// UncommonOptions.
Members optionMembers();
/// HeartbeatMs.
Members heartbeatMembers();
/// AbortCurrent.
Members abortMembers();
/// PercentDoneScale.
Members percentDoneMembers();
/// SleepMs.
Members sleepMembers();

}  // namespace vantrel
