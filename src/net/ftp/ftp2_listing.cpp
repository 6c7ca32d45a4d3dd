// Fetching directory listings (LIST, NLST, MLSD of RFC 3659 section 7), keeping the last one, and writing it as XML.
#include "compress/deflate/vantrel_deflate.h"
#include "core/ascii.h"
#include "core/log_base.h"
#include "core/output.h"
#include "core/string_edit.h"
#include "core/string_number.h"
#include "core/string_search.h"
#include "core/unicode_text.h"
#include "net/connection/socket2_streams.h"
#include "net/ftp/ftp2_data_channel.h"
#include "net/socket/socket_params.h"
#include "platform/clock.h"
#include "text/charset/text_conversion.h"
#include "text/encoding/quoted_printable.h"

namespace vantrel {
namespace {

constexpr size_t kDataBlockSize = 256 * 1024;
constexpr size_t kSessionLogListingLimit = 512000;
/// No real server lists a directory this large, received or inflated: a peer that goes on sending is stopped here.
constexpr size_t kMaxListingSize = 64 * 1024 * 1024;

std::string escapeXml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '&') {
            out += "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else {
            out += c;
        }
    }
    return out;
}

std::string zeroPaddedNumber(int value, size_t width) {
    return zeroPadded(static_cast<uint64_t>(std::max(0, value)), width);
}

std::string compactTime(const VantrelSysTime& t) {
    return zeroPaddedNumber(t.year, 4) + zeroPaddedNumber(t.month, 2) + zeroPaddedNumber(t.day, 2) + "-" +
           zeroPaddedNumber(t.hour, 2) + zeroPaddedNumber(t.minute, 2) + zeroPaddedNumber(t.second, 2);
}

std::string timeAttributes(const VantrelSysTime& t) {
    return " y=\"" + std::to_string(t.year) + "\" m=\"" + std::to_string(t.month) + "\" d=\"" + std::to_string(t.day) +
           "\" hh=\"" + std::to_string(t.hour) + "\" mm=\"" + std::to_string(t.minute) + "\" ss=\"" +
           std::to_string(t.second) + "\"";
}

}  // namespace

void _vnFtp2::clearListing() {
    listing_.clear();
    names_.clear();
}

void _vnFtp2::setListPattern(std::string_view pattern) {
    if (pattern == listPattern_) return;
    listPattern_ = std::string(trimmed(pattern, kWhitespace));
    listingValid_ = false;
}

void _vnFtp2::forceListPattern(std::string_view pattern) {
    listPattern_ = std::string(pattern);
    listingValid_ = false;
}

const FtpListingEntry* _vnFtp2::entryAt(int64_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= listing_.size()) return nullptr;
    return &listing_[static_cast<size_t>(index)];
}

int64_t _vnFtp2::findFileIndex(std::string_view name) const {
    // The index finds the candidate at once; only a directory of that name makes a search necessary.
    const int64_t found = names_.find(name);
    if (found >= 0 && listing_[static_cast<size_t>(found)].name == name &&
        !listing_[static_cast<size_t>(found)].isDirectory) {
        return found;
    }
    for (size_t index = 0; index < listing_.size(); ++index) {
        if (!listing_[index].isDirectory && listing_[index].name == name) return static_cast<int64_t>(index);
    }
    return -1;
}

bool _vnFtp2::isDirectoryAt(size_t index, SocketParams& params, LogBase& log) {
    if (index >= listing_.size()) return false;
    if (listing_[index].isDirectory) return true;
    if (listing_[index].isFile) return false;
    // Ask the server: a directory can be entered. The way back is the path that PWD gave, since ".." after a link or
    // a name with "/" would lead elsewhere.
    std::string here;
    const bool knowHere = pwd(true, here, params, log);
    const std::string name = listing_[index].name;
    // The probe comes back to where the listing was made, so the listing stays good.
    const bool valid = listingValid_;
    const bool entered = changeRemoteDir(name, false, params, log);
    const bool back =
        entered && changeRemoteDir(knowHere ? std::string_view(here) : std::string_view(".."), false, params, log);
    listingValid_ = valid && (!entered || (back && knowHere));
    listing_[index].isDirectory = entered;
    listing_[index].isFile = !entered;
    return entered;
}

void _vnFtp2::parseListingText(std::string_view text, bool mlsd, bool nlst, bool quiet, LogBase& log) {
    std::vector<std::string> lines = splitListingLines(text);
    if (mlsd && !containsSubstring(text, "IC Control#")) {
        if (!quiet || log.verbose()) {
            log.LogInfo("parsing MLSD listing...");
            log.LogDataLong("NumDirListingLines", static_cast<int64_t>(lines.size()));
        }
        listing_ = parseMlsdEntries(lines, log);
    } else if (nlst) {
        listing_ = populateFromNlst(lines, log);
    } else {
        const ListingContext context{VantrelSysTime::getCurrentLocal(), pendingPattern_, bsd44_};
        ParsedListing parsed = parseDirListing(lines, context, quiet, log);
        listing_ = std::move(parsed.entries);
        listingFormat_ = parsed.formatCode < 0 ? 0 : parsed.formatCode;
    }
    names_.clear();
    for (size_t index = 0; index < listing_.size(); ++index) names_.add(listing_[index].name, index);
}

bool _vnFtp2::fetchDirListing2(std::string_view command, std::string_view pattern, _clsTls& tls, bool quiet,
                               bool& mlsdRefused, std::string& text, bool textOnly, SocketParams& params,
                               LogBase& log) {
    LogContextExitor context(log, "fetchDirListing2", !quiet || log.verbose());
    mlsdRefused = false;
    listingValid_ = false;
    clearListing();
    if (!serverBinary_ && !setTransferMode(true, false, true, params, log))
        return log.fail("Failed to set transfer mode.");
    bool protect = false;
    if (!pbszProtP(quiet, protect, params, log)) return log.fail("PBSZ/PROTP failed.");
    const uint64_t started = tickCountMs();
    text.clear();
    DataChannel channel;
    bool skipFile = false;
    if (!setupDataConnection(channel, tls, quiet, skipFile, params, log)) {
        log.LogError("Failed to setup data connection for dir listing.");
        if (!params.aborted) (void)readRepliesAfterFailedDataConn(quiet, params, log);
        return false;
    }
    if (!sendCommand(command, pattern, quiet, params, log)) {
        closeDataQuickly(channel, log);
        return log.fail("Failed to send the command to fetch the directory listing.");
    }
    const bool isMlsd = command.starts_with("MLSD");
    const bool isNlst = command.starts_with("NLST");
    if (!completeDataConnection(channel, tls, quiet, params, log)) {
        if ((channel.gotPreliminary && channel.preliminary.status == 550) ||
            (channel.gotFinal && channel.final.status == 550)) {
            listingValid_ = !textOnly;
            return true;
        }
        return log.fail("Failed to complete the data connection.");
    }
    if (!readTransferReply(channel, quiet, params, log)) {
        closeDataQuickly(channel, log);
        return log.fail("Failed to read the 150 intermediate response.");
    }
    const FtpReply& reply = channel.gotPreliminary ? channel.preliminary : channel.final;
    const bool expected = channel.gotPreliminary ? reply.inRange(100, 199) : reply.inRange(200, 299);
    if (!expected) {
        closeDataQuickly(channel, log);
        if (reply.status == 500 && isMlsd) {
            // The refusal is the final reply: nothing more comes for this command.
            mlsdRefused = true;
            return log.fail("Failed with 500 Command not understood");
        }
        if (reply.status == 450) {
            log.LogInfo("Checking for 0 matching files if wildcard was used..");
            log.LogInfo("In this case, the 450 is not an error.");
            log.LogData("cmd", command);
            log.LogData("arg", pattern);
            if (command == "LIST" && containsChar(pattern, '*')) {
                log.LogInfo("This is a LIST with a wildcard, and therefore not an error.");
                listingValid_ = !textOnly;
                return true;
            }
        }
        if (reply.status == 550) {
            listingValid_ = !textOnly;
            return true;
        }
        log.LogError("Control response indicated failure.");
        log.LogDataLong("statusCode", reply.status);
        return false;
    }
    if (protect && !convertDataConnToSsl(*channel.data, tls, quiet, false, params, log)) {
        closeDataQuickly(channel, log);
        return log.fail("Failed to convert data connection to TLS.");
    }
    if (settings.KeepSessionLog) sessionLog.append("\r\n(DirListingCharset: " + settings.DirListingCharset + ")\r\n");
    DataBuffer raw;
    {
        LogContextExitor reading(log, "readFtpDataChannel", !quiet || log.verbose());
        OutputDataBuffer output(raw);
        SocketParams receive(params.progress);
        const StreamingOptions options{.chunkSize = kDataBlockSize,
                                       .timeoutMs = static_cast<uint32_t>(settings.readTimeoutMs)};
        TransferCounters counters;
        LogNull muted(log);
        (void)receiveToOutput(*channel.data, output, kMaxListingSize + 1, options, counters, receive, muted);
        if (!quiet || log.verbose()) log.LogDataLong("dirListSize", static_cast<int64_t>(raw.size()));
        if (output.failed()) {
            closeDataQuickly(channel, log);
            return log.fail("LIST output failed.");
        }
        if (receive.aborted) {
            closeDataQuickly(channel, log);
            params.aborted = true;
            return log.fail("LIST aborted by application.");
        }
        // A listing that was cut short would stand as the whole directory: what the final reply says cannot mend it.
        bool complete = true;
        if (raw.size() > kMaxListingSize) {
            complete = log.fail("The directory listing is larger than 64 MiB, which no real server sends.");
            log.LogDataLong("maxListingSize", kMaxListingSize);
        } else if (receive.fatalError) {
            complete = log.fail("LIST read fatal error");
        } else if (receive.timedOut) {
            log.LogError("LIST read timeout");
            complete = log.fail("The directory listing did not arrive whole.");
            log.LogDataLong("readTimeoutMs", settings.readTimeoutMs);
        }
        if (!complete) {
            closeDataQuickly(channel, log);
            (void)readFinalReply(channel, static_cast<uint32_t>(settings.IdleTimeoutMs), true, params, log);
            return false;
        }
    }
    if (settings.KeepSessionLog) sessionLog.append("listing size = " + std::to_string(raw.size()) + "\r\n");
    if (modeZ_) {
        if (!quiet || log.verbose()) {
            log.LogInfo("Received a MODE Z compressed directory listing.");
            log.LogDataLong("CompressedSize", static_cast<int64_t>(raw.size()));
        }
        if (settings.KeepSessionLog) sessionLog.append("Received a MODE Z compressed directory listing.\r\n");
        DataBuffer inflated;
        if (!VantrelDeflate::inflateDbAtMost(DeflateFormat::Zlib, raw, inflated, kMaxListingSize, log)) {
            closeDataQuickly(channel, log);
            (void)readFinalReply(channel, static_cast<uint32_t>(settings.IdleTimeoutMs), true, params, log);
            return log.fail("Decompress directory listing failed.");
        }
        raw = std::move(inflated);
    }
    std::string bytes(raw.text());
    for (char& c : bytes) c = c == '\0' ? ' ' : c;
    if (log.verbose() && bytes.size() < 65536) LogDataQP(log, "rawListingQP", asBytes(bytes));
    if (equalsIgnoreCase(settings.DirListingCharset, "utf-8")) {
        text = precomposeUtf8Accents(bytes);
        if (log.verbose() && text.size() < bytes.size()) {
            log.LogDataLong("numUtf8CombiningMarks", static_cast<int64_t>(bytes.size() - text.size()));
        }
    } else {
        const std::string charset = settings.DirListingCharset == "ansi" ? "windows-1252" : settings.DirListingCharset;
        text = is7bit(bytes) ? bytes : textFromCharset(asBytes(bytes), charset);
        if (text.empty()) text = bytes;
    }
    if (!textOnly) parseListingText(text, isMlsd, isNlst, quiet, log);
    if (settings.KeepSessionLog) {
        if (text.size() < kSessionLogListingLimit) {
            sessionLog.append(text);
        } else {
            sessionLog.append("RAW DIRECTORY LISTING TOO LARGE FOR THE SESSION LOG...\r\n");
        }
    }
    closeDataQuickly(channel, log);
    if (!readFinalReply(channel, static_cast<uint32_t>(settings.IdleTimeoutMs), quiet, params, log)) {
        log.LogError("Failed to read control channel final reply.");
        return log.fail("Failed.");
    }
    const FtpReply& final = channel.final;
    const bool emptyAnyway = (final.status == 450 && containsSubstring(final.text, "No such file")) ||
                             (final.status == 550 && (containsSubstringNoCase(final.text, "not exist") ||
                                                      containsSubstringNoCase(final.text, "cannot find")));
    if (!final.inRange(200, 299) && !emptyAnyway) {
        log.LogError("Final reply indicates an error.");
        log.LogData("ftpReply", final.text);
        log.LogDataLong("statusCode2", final.status);
        return false;
    }
    if (!textOnly) listingValid_ = true;
    if (!quiet || log.verbose()) log.LogDataLong("ListTimeMS", static_cast<int64_t>(tickCountMs() - started));
    return true;
}

bool _vnFtp2::fetchDirListing(std::string_view pattern, bool& allowMlsd, _clsTls& tls, bool quiet, std::string& text,
                              bool textOnly, SocketParams& params, LogBase& log) {
    LogContextExitor context(log, "fetchDirListing");
    if (controlLost(log)) return false;
    if (!quiet) log.LogData("pattern", pattern);
    std::string working(pattern);
    for (size_t at; (at = working.find("**")) != std::string::npos;) working.replace(at, 2, "*");
    working = std::string(trimmed(working, kWhitespace));
    bool wantMlsd = allowMlsd;
    if (working == "*" && (containsSubstring(greeting, "tnftpd") || containsSubstring(systValue, "tnftpd")))
        working = ".";
    if (working != "*" && !containsChar(working, '*') && !working.empty()) wantMlsd = false;
    if (!quiet) log.LogDataBool("supportsMLSD", hasMlsd);
    const std::string listCommand = settings.PreferNlst ? "NLST" : "LIST";
    std::string command = hasMlsd && wantMlsd ? "MLSD" : listCommand;
    if (working.starts_with('/'))
        log.LogInfo("Hint: It may be necessary to omit the leading / character in the pattern...");
    std::string sent = working;
    if (bsd44_) {
        sent.clear();
    } else if (containsChar(working, '*')) {
        if (working == "*" || working == "*.*") {
            sent.clear();
        } else {
            if (command == "MLSD") log.LogInfo("MLSD is only used for full directory listings.  Using LIST instead...");
            command = listCommand;
        }
    }
    // The readers filter by the pattern of this call, whatever the server did with it.
    pendingPattern_ = working;
    bool mlsdRefused = false;
    bool done = fetchDirListing2(command, sent, tls, quiet, mlsdRefused, text, textOnly, params, log);
    if (!done && mlsdRefused) {
        done = fetchDirListing2(listCommand, sent, tls, quiet, mlsdRefused, text, textOnly, params, log);
        if (done) allowMlsd = false;
    }
    return done;
}

bool _vnFtp2::ensureDirListing(bool& allowMlsd, _clsTls& tls, bool quiet, SocketParams& params, LogBase& log) {
    if (listingValid_) return true;
    if (log.verbose()) log.LogInfo("FTP directory cache not fresh.  Fetching dir listing...");
    std::string text;
    return fetchDirListing(listPattern_, allowMlsd, tls, quiet, text, false, params, log);
}

bool _vnFtp2::fetchTextListing(std::string_view pattern, std::string& text, _clsTls& tls, bool quiet,
                               SocketParams& params, LogBase& log) {
    bool allowMlsd = false;
    return fetchDirListing(pattern, allowMlsd, tls, quiet, text, true, params, log);
}

bool _vnFtp2::nlstXml(std::string_view pattern, std::string& xml, _clsTls& tls, bool quiet, SocketParams& params,
                      LogBase& log) {
    xml.clear();
    if (controlLost(log)) return false;
    std::string text;
    bool mlsdRefused = false;
    pendingPattern_ = std::string(pattern);
    if (!fetchDirListing2("NLST", pattern, tls, quiet, mlsdRefused, text, false, params, log)) return false;
    xml = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<nlst>\r\n";
    for (const std::string& line : splitListingLines(text)) {
        const std::string_view name = trimmed(line, kWhitespace);
        if (!name.empty()) xml += "<e>" + escapeXml(name) + "</e>\r\n";
    }
    xml += "</nlst>\r\n";
    return true;
}

bool _vnFtp2::remoteDirXml(std::string_view pattern, bool& allowMlsd, std::string& xml, _clsTls& tls, bool quiet,
                           SocketParams& params, LogBase& log) {
    std::string text;
    const bool done = fetchDirListing(pattern, allowMlsd, tls, quiet, text, false, params, log);
    xml = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<remoteDir>\r\n";
    for (size_t index = 0; index < listing_.size(); ++index) {
        const bool directory = isDirectoryAt(index, params, log);
        const FtpListingEntry& entry = listing_[index];
        const VantrelSysTime local = VantrelSysTime::fromUnixTime(entry.lastWriteTime.seconds).inLocalTime();
        const std::string name = escapeXml(entry.name);
        if (directory) {
            if (entry.name == "." || entry.name == "..") continue;
            xml +=
                "  <dir lastModTime=\"" + compactTime(local) + "\"" + timeAttributes(local) + ">" + name + "</dir>\r\n";
            continue;
        }
        xml += "  <file>\r\n    <name>" + name + "</name>\r\n    <size>" + std::to_string(entry.size) +
               "</size>\r\n    <lastModTime full=\"" + compactTime(local) + "\"" + timeAttributes(local) +
               " />\r\n  </file>\r\n";
    }
    xml += "</remoteDir>\r\n";
    return done;
}

}  // namespace vantrel
