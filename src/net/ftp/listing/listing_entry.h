// One entry of a remote directory listing, the index of the entries by name, and the readers of the listings of
// many kinds of server. The readers are pure: they depend only on the lines, the pattern and the current time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "fs/file_info.h"
#include "text/time/sys_time.h"

namespace vantrel {

class LogBase;

/// A listed file or directory. When neither `isDirectory` nor `isFile` is set the kind is not known yet (a name list),
/// and a directory probe decides it. How precise the listed time is matters when it is compared with a local file.
struct FtpListingEntry : vnFileInfo {
    bool isFile = false;
    bool timeOfDayKnown = false;
    bool secondsKnown = false;
    std::string permType;
};

/// The listing formats, with the codes that the rest of the engine sees. Only kOpenVms changes what a download
/// believes of an announced size.
enum ListingFormatCode : int {
    kListingUnix = 0,
    kListingType1 = 1,
    kListingNetware = 2,
    kListingOpenVms = 3,
    kListingConnectEnterprise = 4,
    kListingEdi = 5,
    kListingAs400 = 6,
    kListingGxs = 7,
    kListingMvs = 8,
    kListingEnterpriseGateway = 9,
    kListingU1 = 10,
    kListingMvsZos = 12,
    kListingCway = 13,
    kListingTandem = 14,
    kListingSimplePaths = 15,
    kListingSimpleTypeName = 16,
};

/// What a reader needs to know besides the lines.
struct ListingContext {
    VantrelSysTime nowLocal;
    /// LIST filters "." and ".." for any pattern but the whole directory; BSD-44 servers are not sent the pattern,
    /// so their names are filtered by it here.
    std::string_view listPattern = "*";
    bool bsd44 = false;
};

struct ParsedListing {
    std::vector<FtpListingEntry> entries;
    /// -1 when no format fitted (then there are no entries).
    int formatCode = -1;
    std::string_view formatName;
};

/// Exact names, and the lower-case form of each name that has capitals (the first such entry keeps it): looking up
/// "readme.txt" finds "README.TXT", but not the other way round.
class ListingNameIndex {
public:
    void clear() { positions_.clear(); }
    void add(std::string_view name, size_t position);
    bool contains(std::string_view name) const { return positions_.count(std::string(name)) != 0; }
    /// -1 when the name is not known.
    int64_t find(std::string_view name) const;

private:
    std::unordered_map<std::string, size_t> positions_;
};

/// The elements of a listing text: every LF ends one, the text after the last LF is one more (empty when the text
/// ends with an LF), and an empty text has none. CRs stay in place.
std::vector<std::string> splitListingLines(std::string_view text);

/// Tries the recognisers of the LIST formats in their order and reads the lines with the first that fits. Some
/// recognisers and readers trim the lines in place.
ParsedListing parseDirListing(std::vector<std::string>& lines, const ListingContext& context, bool quiet, LogBase& log);
/// MLSD (RFC 3659, section 7.2). Times are UTC.
std::vector<FtpListingEntry> parseMlsdEntries(const std::vector<std::string>& lines, LogBase& log);
/// NLST: bare names, of unknown kind.
std::vector<FtpListingEntry> populateFromNlst(const std::vector<std::string>& lines, LogBase& log);

/// The month of a lower-cased month name of one of several languages, by its first bytes; 1 when unknown.
int monthFromName(std::string_view lowerName);

}  // namespace vantrel
