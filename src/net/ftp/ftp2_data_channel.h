// The data connection of one transfer, from its set-up to the final reply.
#pragma once

#include "net/connection/socket2.h"
#include "net/ftp/ftp2.h"

namespace vantrel {

struct _vnFtp2::DataChannel {
    Ref<Socket2> data;
    bool protect = false;
    /// The 1xx reply to the transfer command, and the final one, when the accept of an active connection has read
    /// them already.
    FtpReply preliminary;
    FtpReply final;
    bool gotPreliminary = false;
    bool gotFinal = false;
    bool tlsFailed = false;
};

}  // namespace vantrel
