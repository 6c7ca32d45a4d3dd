// Text bodies, their charset, and where bodies and alternatives go in an e-mail tree.
//
// Shapes this builds: one body is the root itself; plain text and HTML give alternative [text/plain, text/html]; HTML
// with related items gives alternative [text/plain, related [text/html, items...]], or related [...] without plain
// text; attachments give mixed [that body or enclosure, attachments...].
#pragma once

#include "mail/email/email2.h"

namespace vantrel {

// Charsets (email_charset.cpp)
/// Fixes the e-mail's charset for a UTF-8 text body about to be set. Only the charset changes.
void chooseCharsetIfNecessary(Email2& node, std::string_view utf8, LogBase& log);
/// For a loaded text body that named no charset: guesses one and converts the body to UTF-8.
void detectAndSetCharset(Email2& node, LogBase& log);
bool convertBodyFromCodePage(Email2& node, int codePage, LogBase& log);
/// UTF-16 text becomes UTF-8, and NULs of UTF-8 text become spaces.
void fixTextBody(Email2& node, LogBase& log);
/// Makes the HTML's charset META tag agree with the e-mail's charset.
void prepHtmlBody(Email2& node, DataBuffer& html, LogBase& log);
bool refreshHtmlMetaCharset(Email2& root, LogBase& log);

// Enclosures (email_enclosures.cpp)
/// Pushes the node's content down into a new first child, and makes the node a multipart of that type.
void convertToMultipartX(Email2& node, std::string_view multipartType, LogBase& log);
Email2Ptr newEnclosure(const EmailCommonPtr& common, std::string_view multipartType, LogBase& log);
[[nodiscard]] bool addAlternativeEnclosure(Email2& node, LogBase& log);
Email2* getOrAddAlternativeEnclosure(Email2& node, LogBase& log);

// Bodies and alternatives (email_bodies.cpp)
/// Puts a body into the e-mail; `type` may be rewritten. `placed` receives the node that holds it.
bool setBody(Email2& root, DataBuffer body, bool isText, std::string& type, Email2** placed, LogBase& log);
bool addAlternativeBody(Email2& root, DataBuffer body, bool isText, std::string& type, Email2** placed, LogBase& log);
bool replaceOrAddBody(Email2& enclosure, bool htmlFirst, DataBuffer body, bool isText, std::string_view type,
                      Email2** placed, LogBase& log);
void replaceBody(Email2& node, DataBuffer body, bool isText, int codePage, std::string_view type, LogBase& log);
Email2* findHtmlBodyPart(Email2& root);
void moveMtMixedPlainTextToAlt(Email2& root, LogBase& log);
std::vector<Email2*> collectAlternatives(Email2& start);
Email2* getAlternative(Email2& start, size_t index);
int indexOfAlternative(Email2& start, std::string_view type);
bool hasBodyOfType(Email2& root, std::string_view type);
/// The plain body of a message: the first leaf that is not an attachment, found along first children.
void getBodyData(const Email2& node, DataBuffer& out);
DataBuffer* findBodyData(Email2& node);
bool getPlainTextBody(Email2& start, DataBuffer& out);
bool getHtmlBody(Email2& start, DataBuffer& out);
void removeAlternative(Email2& root, std::string_view type, LogBase& log);
[[nodiscard]] bool replaceAlternativeOfType(Email2& root, Email2Ptr part, std::string_view type, LogBase& log);
/// Leaf `index` of that type, breadth first; `count` receives the number seen.
Email2* getNthPartOfType(Email2& node, size_t index, std::string_view type, bool inlineOnly, bool excludeAttachments,
                         size_t& count);
Email2Ptr createCalendarPart(const EmailCommonPtr& common, DataBuffer body, std::string_view method, int codePage,
                             LogBase& log);

}  // namespace vantrel
