/*
 * Extracts the hosts of the web addresses in an HTML text and undoes ways of disguising them. The
 * text is held in one string: comments are cut out of it first, then escapes inside anchor tags
 * are decoded, and the host search reads whatever the string holds at that moment. That search
 * does not call the other steps itself, so a caller who wants disguised links resolved decodes the
 * anchor tags beforehand.
 */
#include "text/html/html_links.h"

#include <algorithm>

#include "core/ascii.h"
#include "core/hex.h"
#include "core/html_entities.h"
#include "core/string_number.h"
#include "core/string_search.h"

namespace vantrel {
namespace {

constexpr size_t npos = std::string_view::npos;

std::string_view upToAnyOf(std::string_view text, std::string_view endings) {
    return text.substr(0, text.find_first_of(endings));
}

// `address` is the text after the scheme. In a quoted one, a user name may stand before the host.
std::string_view hostOf(std::string_view address, bool quoted) {
    // The unquoted form has to guess the end from the surrounding prose. In both forms a colon
    // ends nothing, so a port stays with the host.
    if (!quoted) return upToAnyOf(address, "\"><) \t\n\r,;/'+]");
    address = upToAnyOf(address, "\">");
    // An at sign in the path or the query is no sign of a user name.
    if (const size_t at = upToAnyOf(address, "/?").rfind('@'); at != npos) address.remove_prefix(at + 1);
    return upToAnyOf(address, "/+?&%)\\");
}

}  // namespace

void _vnHtml::removeComments() {
    std::string kept;
    size_t copied = 0;
    for (size_t start; (start = html.find("<!", copied)) != npos;) {
        kept.append(html, copied, start - copied);
        // Without a '>' the minimum leads to the end of the text. The size is at least 2 here, so
        // the subtraction cannot wrap.
        copied = std::min(html.find('>', start), html.size() - 1) + 1;
    }
    html = std::move(kept.append(html, copied));
}

void _vnHtml::decodeAnchorTags() {
    removeComments();
    std::string decoded;
    size_t copied = 0;
    while (true) {
        const size_t start = indexOfNoCase(html, "<a ", copied);
        const size_t close = html.find('>', start);
        // Also ends the loop when there is no further tag, because a search from npos gives npos.
        // An unclosed tag is kept as it is.
        if (close == npos) break;
        decoded.append(html, copied, start - copied);
        copied = close + 1;
        decoded += decodeUrlChars(std::string_view(html).substr(start, copied - start));
    }
    html = std::move(decoded.append(html, copied));
}

std::string _vnHtml::decodeUrlChars(std::string_view text) {
    constexpr EntityDecoding kDecimal{.names = EntityNames::None, .nbsp = NbspAs::Kept, .upperCaseX = false};
    std::string decoded;
    while (!text.empty()) {
        const std::string_view digits = text.starts_with("&#") ? leadingDigits(text.substr(2)) : "";
        // An '&' that starts no decimal reference is copied with the character after it, so "&%41"
        // stays unchanged.
        size_t length = text[0] == '&' ? 2 : 1;
        if (!digits.empty()) {
            length += digits.size() + text.substr(2 + digits.size()).starts_with(';');
            appendEntityDecoded(decoded, text.substr(0, length), kDecimal);
        } else if (text.size() >= 3 && text[0] == '%' && text[1] >= '0' && text[1] <= '7' && isHexDigit(text[2])) {
            // "%2E" gives 2 * 16 + 14 = 46, a full stop. The result is not decoded again, so
            // "%2541" ends as "%41".
            decoded += static_cast<char>(hexDigitValue(text[1]) * 16 + hexDigitValue(text[2]));
            length = 3;
        } else {
            decoded += text.substr(0, length);
        }
        text.remove_prefix(std::min(length, text.size()));
    }
    return decoded;
}

std::vector<std::string> _vnHtml::collectLinkHosts() const {
    const std::string text = lowerAscii(html);
    std::vector<std::string> hosts;
    for (const std::string_view scheme : {"http://", "https://"}) {
        for (size_t at = 0; (at = text.find(scheme, at)) != npos;) {
            const bool quoted = at > 0 && text[at - 1] == '"';
            at += scheme.size();
            const std::string host = decodeUrlChars(hostOf(std::string_view(text).substr(at), quoted));
            // Drops names without a dot, such as localhost. Repeated hosts are kept.
            if (containsChar(host, '.')) hosts.push_back(std::string(scheme) + host);
        }
    }
    return hosts;
}

}  // namespace vantrel
