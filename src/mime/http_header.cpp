#include "mime/http_header.h"

#include <algorithm>

#include "core/log_base.h"
#include "core/name_list.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "core/string_split.h"
#include "mime/mime_header.h"

namespace vantrel {
namespace {

// Writes the fields that have a fixed place, and then those that are left.
class OrderedWriter {
public:
    OrderedWriter(const MimeHeader& header, int codePage, std::string& out, LogBase& log)
        : header_(header), codePage_(codePage), out_(out), log_(log) {}

    void write(std::initializer_list<std::string_view> names) {
        for (const std::string_view name : names) {
            if (const MimeField* field = header_.findField(name)) {
                writeField(*field);
                done_.push_back(name);
            }
        }
    }

    void skip(std::string_view name, bool wanted = true) {
        if (wanted && header_.hasField(name)) done_.push_back(name);
    }

    void writeRest(bool skipEmptyDisposition = false) {
        for (const MimeField& field : header_.fields()) {
            if (skipEmptyDisposition && field.value().empty() && field.nameEquals("Content-Disposition")) continue;
            if (std::ranges::none_of(done_, [&](auto name) { return field.nameEquals(name); })) writeField(field);
        }
    }

private:
    void writeField(const MimeField& field) {
        const size_t start = out_.size();
        header_.emitField(field, out_, codePage_, log_);
        if (log_.verbose()) log_.LogInfo(maskedRequestFieldLine(trimmed(std::string_view(out_).substr(start))));
    }

    const MimeHeader& header_;
    int codePage_;
    std::string& out_;
    LogBase& log_;
    std::vector<std::string_view> done_;
};

std::string_view defaultAcceptEncoding(bool allowGzip, const LogBase& log) {
    if (allowGzip) return "Accept-Encoding: gzip\r\n";
    return log.hasUncommonOption("EmptyAcceptEncoding") ? "Accept-Encoding: \r\n" : "Accept-Encoding: *\r\n";
}

}  // namespace

void getMimeHeaderHttp1(const MimeHeader& header, const QuickHeaderOptions& options, int codePage, std::string& out,
                        LogBase& log) {
    OrderedWriter fields(header, codePage, out, log);
    fields.write({"User-Agent", "Accept", "Accept-Language", "Accept-Encoding"});
    if (!header.hasField("Accept-Encoding")) out += defaultAcceptEncoding(options.allowGzip, log);
    fields.write({"Referer"});
    out += options.extraText;
    fields.write({"Connection", "Upgrade-Insecure-Requests", "DNT"});
    for (const std::string_view name : {"Content-Length", "Transfer-Encoding", "Expect"}) fields.skip(name);
    fields.skip("Content-Type", !options.allowContentType);
    fields.writeRest();
    if (options.verb == "PUT" || options.verb == "POST") out += "Content-Length: 0\r\n";
}

void getMimeHeaderHttp2(const MimeHeader& header, const SkippedFields& skipped, int codePage, std::string& out,
                        LogBase& log) {
    OrderedWriter fields(header, codePage, out, log);
    fields.write({"User-Agent", "Accept", "Accept-Language", "Accept-Encoding"});
    fields.write({"Connection", "Upgrade-Insecure-Requests", "DNT"});
    fields.skip("Content-Type", skipped.contentType);
    fields.skip("Content-Length", skipped.contentLength);
    fields.skip("Expect", skipped.expect);
    fields.skip("Transfer-Encoding", skipped.transferEncoding);
    fields.skip("Content-Encoding", skipped.contentEncoding);
    fields.skip("Content-Transfer-Encoding", skipped.contentTransferEncoding);
    fields.writeRest(true);
}

void getMimeHeaderHttp3(const MimeHeader& header, const FullHeaderOptions& options, int codePage, std::string& out,
                        LogBase& log) {
    OrderedWriter fields(header, codePage, out, log);
    fields.write({"User-Agent", "Accept", "Accept-Language", "Accept-Encoding", "Referer"});
    for (const std::string_view block : options.blocks) out += block;
    fields.write({"Cookie", "DNT", "Connection", "Upgrade-Insecure-Requests"});
    if (options.expect100) out += "Expect: 100-continue\r\n";
    for (const std::string_view name : {"Content-Type", "Content-Length", "Transfer-Encoding"}) fields.skip(name);
    fields.skip("Expect", options.expect100);
    fields.writeRest();
}

std::string maskedHeaderLine(std::string_view line) {
    const auto nameAndValue = splitAtChar(line, ':');
    if (!nameAndValue) return std::string(line);
    const std::string name(nameAndValue->first);
    const auto isName = [&](std::string_view secret) { return equalsIgnoreCase(name, secret); };
    if (std::ranges::any_of(kSecretFields, isName)) return name + ": ***";
    if (!equalsAnyIgnoreCase(name, {"Authorization", "Proxy-Authorization"})) return std::string(line);
    const std::string_view value = trimmed(nameAndValue->second);
    const std::string_view scheme = firstWord(value);
    return scheme == value ? name + ": ***" : name + ": " + std::string(scheme) + " ***";
}

std::string maskedRequestFieldLine(std::string_view line) {
    // clang-format off
    static constexpr std::string_view kPlainFields[] = {
        "Host", "User-Agent", "Accept", "Accept-Charset", "Accept-Encoding", "Accept-Language", "Referer", "Origin",
        "Connection", "Proxy-Connection", "Keep-Alive", "Upgrade", "Upgrade-Insecure-Requests", "DNT", "TE",
        "Content-Type", "Content-Length", "Content-Encoding", "Content-Transfer-Encoding", "Content-Disposition",
        "Content-Language", "Content-MD5", "Content-Range", "Transfer-Encoding", "Expect", "Range",
        "If-Modified-Since", "If-Unmodified-Since", "If-None-Match", "If-Match", "If-Range", "Cache-Control",
        "Pragma", "Date", "MIME-Version", "SOAPAction", "Depth", "Destination", "Overwrite", "X-Requested-With",
        "x-amz-date", "x-amz-content-sha256",
    };
    // clang-format on
    const auto nameAndValue = splitAtChar(line, ':');
    if (!nameAndValue) return std::string(line);
    const std::string_view name = trimmed(nameAndValue->first);
    const bool plain =
        std::ranges::any_of(kPlainFields, [&](std::string_view field) { return equalsIgnoreCase(name, field); });
    if (plain || equalsAnyIgnoreCase(name, {"Authorization", "Proxy-Authorization"})) return maskedHeaderLine(line);
    return std::string(name) + ": ***";
}

}  // namespace vantrel
