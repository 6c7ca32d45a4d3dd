// One entry of a remote directory listing, and the parsers that read listings of many kinds of server.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "fs/file_info.h"
#include "text/time/sys_time.h"

namespace vantrel {

/// A listed file or directory. How precise its time is matters when it is compared with a local file.
struct FtpListingEntry : vnFileInfo {
    bool timeOfDayKnown = false;
    bool secondsKnown = false;
};

/// The entries of a listing, in line order, and the format that was recognised ("unix", "mlsd", "dos", "vms",
/// "nlst"...). LIST times are the client's local times and MLSD times UTC; `nowLocal` decides the year of a Unix
/// date that has none. Entries "." and ".." are left out, and so is a name that is empty, holds a NUL or a "/".
struct ParsedListing {
    std::vector<FtpListingEntry> entries;
    std::string format;
};

ParsedListing parseFtpListing(std::string_view text, bool isMlsd, const VantrelSysTime& nowLocal);

}  // namespace vantrel
