// Passes over HTML text that need nothing of the archiver's state.
#pragma once

#include <string>
#include <string_view>

#include "core/ascii.h"

namespace vantrel {

/// Rewrites the text from each place where `open` stands (in any case). `element(at, out)` appends what replaces the
/// text from `at` to `out` and returns where the copying goes on, or npos to keep the rest of the text as it is.
template <class Element>
void rewriteEachElement(std::string& html, std::string_view open, Element element) {
    size_t at = indexOfNoCase(html, open);
    if (at == std::string::npos) return;
    std::string out;
    out.reserve(html.size());
    size_t copied = 0;
    while (at != std::string::npos) {
        out.append(html, copied, at - copied);
        const size_t end = element(at, out);
        if (end == std::string::npos) {
            copied = at;
            break;
        }
        copied = end;
        at = indexOfNoCase(html, open, copied);
    }
    out.append(html, copied);
    html = std::move(out);
}

/// The capitalised tag names that the later passes look for, in lower case.
void normaliseTagSpellings(std::string& html);
/// Puts an HTML 4.0 DOCTYPE line in front of a text without one.
void ensureDoctype(std::string& html);
/// Removes the noscript tags, keeping what stands between them.
void removeNoscriptTags(std::string& html);
/// Removes comments, except conditional ones and "<!-- -->"; an unclosed comment keeps the rest of the text.
void removeComments(std::string& html);
/// Removes event-handler attributes with their values, wherever they stand.
void removeEventAttributes(std::string& html);

}  // namespace vantrel
