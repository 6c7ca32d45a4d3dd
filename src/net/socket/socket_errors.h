// The log lines for socket errors and for the reasons why a connect fails.
#pragma once

#include "net/socket/socket_params.h"

namespace vantrel {

/// Logs an errno value under its customary socket name, and tells what kind of error it is.
SocketErrorKind logSocketError(int errorNumber, LogBase& log);

/// The same for a result of getaddrinfo.
void logResolverError(int status, LogBase& log);

void logConnectFailReason(int reason, LogBase& log);

}  // namespace vantrel
