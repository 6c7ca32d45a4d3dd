// Fetching directory listings (LIST, NLST, MLSD of RFC 3659 section 7) and keeping the last one.
#include "core/ascii.h"
#include "core/string_edit.h"
#include "core/log_base.h"
#include "core/string_split.h"
#include "fs/file_matching.h"
#include "net/ftp/ftp2.h"
#include "net/ftp/listing/listing_entry.h"
#include "net/socket/socket_params.h"
#include "text/charset/text_conversion.h"

namespace vantrel {
namespace {

bool isWildcard(std::string_view pattern) { return pattern.find_first_of("*?") != std::string_view::npos; }

}  // namespace

void _vnFtp2::clearDirCache() {
    listing_.clear();
    listingText_.clear();
    listingKey_.clear();
    listingValid_ = false;
}

bool _vnFtp2::fetchListing(std::string_view pattern, _clsTls& tls, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "fetchListing");
    if (pattern.empty()) pattern = "*";
    if (listingValid_ && listingKey_ == pattern) return true;
    clearDirCache();
    const bool mlsd = hasMlsd_ && settings.AllowMlsd;
    // A pattern goes to LIST only when it names no wildcard: servers differ in what they make of those.
    const std::string_view argument = mlsd || isWildcard(pattern) ? std::string_view{} : pattern;
    DataBuffer raw;
    const std::string_view verb = mlsd ? "MLSD" : (settings.PreferNlst ? "NLST" : "LIST");
    if (!receiveListing(verb, argument, raw, tls, params, log)) {
        log.LogError("Failed to get the directory listing.");
        return false;
    }
    const std::string_view charset = settings.DirListingCharset;
    std::string text = charset == "utf-8" || is7bit(raw.text()) ? std::string(raw.text())
                       : textFromCharset(raw, charset == "ansi" ? "windows-1252" : charset);
    ParsedListing parsed = parseFtpListing(text, mlsd, VantrelSysTime::getCurrentLocal());
    if (log.verbose()) log.LogData("listingFormat", parsed.format);
    // Each call filters by its own pattern, whatever the server did with it.
    for (FtpListingEntry& entry : parsed.entries) {
        if (!isWildcard(pattern) && pattern != "*") {
            if (entry.name == pattern || equalsIgnoreCase(entry.name, pattern)) listing_.push_back(std::move(entry));
        } else if (matchesSearchPattern(entry.name, pattern)) {
            listing_.push_back(std::move(entry));
        }
    }
    listingText_ = std::move(text);
    listingKey_ = std::string(pattern);
    listingValid_ = true;
    return true;
}

bool _vnFtp2::fetchNameList(std::string_view pattern, std::vector<std::string>& names, _clsTls& tls,
                            SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "nlst");
    names.clear();
    DataBuffer raw;
    if (!receiveListing("NLST", isWildcard(pattern) ? "" : pattern, raw, tls, params, log)) return false;
    for (std::string_view line : split(raw.text(), '\n')) {
        line = trimmedRight(line, "\r");
        if (line.empty() || line.find('\0') != line.npos) continue;
        if (!pattern.empty() && isWildcard(pattern) && !matchesSearchPattern(line, pattern)) continue;
        names.emplace_back(line);
    }
    return true;
}

const vnFileInfo* _vnFtp2::findListingEntry(std::string_view name) const {
    for (const FtpListingEntry& entry : listing_) {
        if (entry.name == name) return &entry;
    }
    for (const FtpListingEntry& entry : listing_) {
        if (equalsIgnoreCase(entry.name, name)) return &entry;
    }
    return nullptr;
}

const vnFileInfo* _vnFtp2::entryAt(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= listing_.size()) return nullptr;
    return &listing_[static_cast<size_t>(index)];
}

}  // namespace vantrel
