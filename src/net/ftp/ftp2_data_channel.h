// The data connection of one transfer, from its set-up to the final reply.
#pragma once

#include "net/connection/socket2.h"
#include "net/ftp/ftp2.h"

namespace vantrel {

struct _vnFtp2::DataChannel {
    Ref<Socket2> data;
    bool protect = false;
    bool upload = false;
    /// The 1xx reply to the transfer command, and the final one when it came early.
    FtpReply preliminary;
    FtpReply final;
    bool gotFinal = false;
    /// The size that the preliminary reply announced.
    std::optional<uint64_t> announcedSize;
};

}  // namespace vantrel
