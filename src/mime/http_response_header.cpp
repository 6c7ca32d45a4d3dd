#include "mime/http_response_header.h"

#include <algorithm>

#include "core/ascii.h"
#include "core/log_base.h"
#include "core/name_list.h"
#include "core/string_edit.h"
#include "core/string_number.h"
#include "core/string_search.h"
#include "core/string_split.h"

namespace vantrel {

bool HttpResponseHeader::loadResponseHeader(std::string_view text, LogBase& log) {
    clear();
    const std::string_view line = firstLine(text);
    statusLine = line;
    if (!line.starts_with("HTTP")) return log.fail("Expected HTTP response start line to begin with \"HTTP\"");
    const size_t space = line.find(' ');
    if (space == line.npos) return false;
    const std::string_view afterVersion = trimmedLeft(line.substr(space));
    const std::string_view digits = leadingDigits(afterVersion);
    const auto code = parseUnsigned(digits);
    if (!code || *code > INT32_MAX) return log.fail("No valid integer status code found in HTTP response.");
    if (line.size() == text.size()) return log.fail("HTTP response header invalid (2)");
    statusCode = static_cast<int>(*code);
    if (const size_t reason = afterVersion.find(' '); reason != line.npos) {
        statusText = trimmed(afterVersion.substr(reason));
    }
    loadFields(trimmedLeft(text.substr(line.size())), log);
    return true;
}

void HttpResponseHeader::loadHeaderAssume200(std::string_view text, LogBase& log) {
    clear();
    statusCode = httpStatus::kOk;
    statusText = "200 OK";
    loadFields(text, log);
}

void HttpResponseHeader::loadFields(std::string_view text, LogBase& log) {
    fields.loadMimeHeaderText(text, log);
    // A length that is no number counts as none, so that the body is not taken for the next response.
    if (const auto length = fields.getField("Content-Length")) contentLength = parseUnsigned(leadingDigits(*length));
}

std::string HttpResponseHeader::getHeaderText(int codePage, LogBase& log) const {
    std::string text;
    fields.getMimeHeader(text, codePage, log);
    return text;
}

std::string HttpResponseHeader::getHeaderWithStatusLine(int codePage, LogBase& log) const {
    return statusLine + "\r\n" + getHeaderText(codePage, log);
}

std::optional<std::string_view> HttpResponseHeader::getProxyAuthMethod() const {
    constexpr std::string_view kField = "Proxy-Authenticate";
    const auto first = fields.getField(kField);
    if (!first || !equalsAnyIgnoreCase(*first, {"Negotiate", "Kerberos"})) return first;
    for (const std::string_view method : {"NTLM", "Basic"}) {
        if (fields.hasFieldValueNoCase(kField, method)) return method;
    }
    return first;
}

bool HttpResponseHeader::isInterim() const {
    using namespace httpStatus;
    return statusCode >= kContinue && statusCode < kOk && statusCode != kSwitchingProtocols;
}

bool HttpResponseHeader::isRedirect() const {
    for (const int code : {301, 302, 303, 307, 308}) {
        if (statusCode == code) return true;
    }
    return false;
}

bool HttpResponseHeader::isChunked() const {
    return std::ranges::any_of(fields.fields(), [](const MimeField& field) {
        const std::string_view codings = field.value();
        return field.nameEquals("Transfer-Encoding") &&
               equalsIgnoreCase(trimmed(codings.substr(codings.rfind(',') + 1)), "chunked");
    });
}

std::optional<std::string_view> HttpResponseHeader::framingFault(bool codingOverridesLength) const {
    std::optional<uint64_t> length;
    bool transferCoded = false;
    for (const MimeField& field : fields.fields()) {
        transferCoded = transferCoded || field.nameEquals("Transfer-Encoding");
        if (!field.nameEquals("Content-Length")) continue;
        for (const std::string_view item : splitAndTrim(field.value(), ',')) {
            const auto value = parseUnsigned(item);
            if (!value) return "The Content-Length is not a plain decimal number.";
            if (length && *length != *value) return "The response has two different Content-Length values.";
            length = value;
        }
    }
    if (length && transferCoded && !codingOverridesLength) {
        return "The response has both a Transfer-Encoding and a Content-Length.";
    }
    return std::nullopt;
}

}  // namespace vantrel
