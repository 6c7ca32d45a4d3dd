#pragma once

#include <optional>
#include <string>

#include "core/data_buffer.h"

namespace vantrel {

class LogBase;

/// What identifies a certificate revocation list, as a XAdES CRLIdentifier names it. The entries are not read.
struct _vnCrl {
    DataBuffer der;
    std::string issuer;           ///< the last RDN first
    std::string thisUpdate;       ///< "2024-03-05T13:03:09.000Z"
    std::string crlNumber = "0";  ///< in decimal

    /// Takes only a version 2 list that has a UTCTime, a next update, revoked entries and extensions.
    static std::optional<_vnCrl> loadCrlDer(ByteView der, LogBase& log);
};

}  // namespace vantrel
