// Passes over HTML text that need nothing of the archiver's state.
#pragma once

#include <string>

namespace vantrel {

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
