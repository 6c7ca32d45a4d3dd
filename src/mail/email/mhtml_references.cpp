/*
 * Finds which references in a page name which part, and puts the parts' paths in their place. The
 * constructor counts each possible reference under a key; the claim methods then tie keys that the
 * page really contains to a part; `rewrite` scans the page again and swaps the claimed ones. Both
 * scans use the same helpers to cut references out of the text, so a key made while indexing is
 * found again while rewriting. Claims must therefore be made before `rewrite`, which needs the
 * same page text that was indexed.
 */
#include "mail/email/mhtml_references.h"

#include "core/ascii.h"
#include "core/string_replace.h"
#include "core/string_search.h"

namespace vantrel {
namespace {

struct AttributeForm {
    char kind;
    std::string_view prefix;
    bool quoted;
};

// The quoted background comes before the bare one, which is what is left.
constexpr AttributeForm kForms[] = {
    {'S', "src=\"", true},
    {'H', "href=\"", true},
    {'B', "background=\"", true},
    {'b', "background=", false},
};

/// An identifier is looked for no longer than this, and ends at one of the first few word boundaries.
constexpr size_t kLongestContentId = 256;
constexpr int kMostIdEnds = 8;

// Decides where an identifier may end. '.', '-' and '@' are not word bytes, so a Content-ID can
// hold several boundaries; bytes from 192 up count as letters, except 215 and 247.
bool isWordByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return isAlnum(c) || byte == '_' || (byte >= 192 && byte != 215 && byte != 247);
}

bool startsContentId(std::string_view html, size_t at) {
    const std::string_view rest = html.substr(at);
    if (!rest.starts_with("cid:") && !rest.starts_with("CID:")) return false;
    return at == 0 || !isWordByte(html[at - 1]);
}

/// Calls `found` with the end of each identifier that may follow "cid:" at `at`, nearest first.
template <class Found>
void forEachIdEnd(std::string_view html, size_t at, Found found) {
    const size_t start = at + 4;
    const size_t limit = std::min(html.size(), start + kLongestContentId);
    int ends = 0;
    // Starts one byte in, so an empty identifier is never offered. For "cid:a1.b@h" in quotes the
    // first ends give "a1", "a1.b" and "a1.b@h"; after that the scan goes on into the text behind
    // the quote until a limit is met or `found` returns false.
    for (size_t end = start + 1; end <= limit && ends < kMostIdEnds; ++end) {
        if (end == html.size() || !isWordByte(html[end])) {
            ++ends;
            if (!found(end)) return;
        }
    }
}

std::string_view bareValue(std::string_view html, size_t start) {
    size_t end = start;
    while (end < html.size() && !isWhitespace(html[end]) && html[end] != '>' && html[end] != '"' && html[end] != '\'') {
        ++end;
    }
    return html.substr(start, end - start);
}

/// The value of the form at `at`, with where the text goes on after it; empty when the form does not stand there.
std::optional<std::pair<std::string_view, size_t>> formValue(std::string_view html, size_t at,
                                                             const AttributeForm& form) {
    if (!beginsWithIgnoreCase(html.substr(at), form.prefix)) return std::nullopt;
    const size_t start = at + form.prefix.size();
    if (!form.quoted) {
        // A quoted value whose closing quote is missing fails the quoted form and comes here;
        // refusing it avoids an empty bare value.
        if (start < html.size() && html[start] == '"') return std::nullopt;
        const std::string_view value = bareValue(html, start);
        return std::pair{value, start + value.size()};
    }
    const size_t close = html.find('"', start);
    if (close == std::string_view::npos) return std::nullopt;
    return std::pair{html.substr(start, close - start), close + 1};
}

// The kind letter keeps the forms apart, so a name can be claimed for src alone: src="Logo.GIF"
// has the key "Slogo.gif".
std::string keyOf(char kind, std::string_view value) {
    return kind + lowerAscii(value);
}

bool mayStartForm(char c) {
    const char lower = toLowerAscii(c);
    return lower == 's' || lower == 'h' || lower == 'b';
}

}  // namespace

MhtmlReferences::MhtmlReferences(std::string_view html) {
    indexAttributes(html);
    indexContentIds(html);
}

void MhtmlReferences::indexAttributes(std::string_view html) {
    for (size_t at = 0; at < html.size(); ++at) {
        if (!mayStartForm(html[at])) continue;
        for (const AttributeForm& form : kForms) {
            if (const auto value = formValue(html, at, form)) {
                ++counts_[keyOf(form.kind, value->first)];
                break;
            }
        }
    }
}

void MhtmlReferences::indexContentIds(std::string_view html) {
    for (size_t at = 0; at + 4 < html.size(); ++at) {
        if (!startsContentId(html, at)) continue;
        forEachIdEnd(html, at, [&](size_t end) {
            ++counts_["c" + std::string(html.substr(at + 4, end - at - 4))];
            return true;
        });
    }
}

size_t MhtmlReferences::claim(const std::string& key, size_t part, const std::string& path) {
    // Zero means that an earlier claim holds the key or that the page lacks it, so `claims_` holds
    // just keys that occur in the page.
    if (claims_.contains(key)) return 0;
    const auto count = counts_.find(key);
    if (count == counts_.end()) return 0;
    claims_.emplace(key, Claim{part, path});
    return count->second;
}

size_t MhtmlReferences::claimLocation(std::string_view location, size_t part, const std::string& path) {
    std::string encoded(location);
    // "my pic.png" is claimed as written and as "my%20pic.png", in each of the four forms.
    const bool hasSpace = replaceAllOccurances(encoded, " ", "%20") != 0;
    size_t count = 0;
    for (const AttributeForm& form : kForms) {
        count += claim(keyOf(form.kind, location), part, path);
        if (hasSpace) count += claim(keyOf(form.kind, encoded), part, path);
    }
    return count;
}

size_t MhtmlReferences::claimSrc(std::string_view name, size_t part, const std::string& path) {
    return claim(keyOf('S', name), part, path);
}

size_t MhtmlReferences::claimContentId(std::string_view id, size_t part, const std::string& path) {
    return claim("c" + std::string(id), part, path);
}

bool MhtmlReferences::rewriteAttribute(std::string_view html, size_t& at, std::string& out) const {
    for (const AttributeForm& form : kForms) {
        const auto value = formValue(html, at, form);
        if (!value) continue;
        const auto found = claims_.find(keyOf(form.kind, value->first));
        // `at` stays put, so the caller copies one byte and goes on; a "cid:" inside this value
        // can still be rewritten on its own.
        if (found == claims_.end()) return false;
        out.append(form.prefix).append(found->second.path);
        if (form.quoted) out += '"';
        at = value->second;
        return true;
    }
    return false;
}

bool MhtmlReferences::rewriteContentId(std::string_view html, size_t& at, std::string& out) const {
    if (!startsContentId(html, at)) return false;
    const Claim* best = nullptr;
    size_t bestEnd = 0;
    forEachIdEnd(html, at, [&](size_t end) {
        const auto found = claims_.find("c" + std::string(html.substr(at + 4, end - at - 4)));
        // Several of the candidate identifiers may be claimed; the one from the lowest part index
        // wins, not the longest.
        if (found != claims_.end() && (!best || found->second.part < best->part)) {
            best = &found->second;
            bestEnd = end;
        }
        return true;
    });
    if (!best) return false;
    // A path with a space is quoted, unless the reference stands in quotes already.
    const bool inQuotes = at > 0 && html[at - 1] == '"' && bestEnd < html.size() && html[bestEnd] == '"';
    if (containsChar(best->path, ' ') && !inQuotes) {
        out.append("\"").append(best->path).append("\"");
    } else {
        out += best->path;
    }
    at = bestEnd;
    return true;
}

std::string MhtmlReferences::rewrite(std::string_view html) const {
    std::string out;
    if (claims_.empty()) return std::string(html);
    out.reserve(html.size());
    // Inserted paths go straight to `out` and are not scanned again, so a path that looks like a
    // reference stays as it is.
    for (size_t at = 0; at < html.size();) {
        const char c = html[at];
        if ((c == 'c' || c == 'C') && rewriteContentId(html, at, out)) continue;
        if (mayStartForm(c) && rewriteAttribute(html, at, out)) continue;
        out += c;
        ++at;
    }
    return out;
}

}  // namespace vantrel
