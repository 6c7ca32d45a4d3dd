// MIME to an e-mail tree. The MIME text is parsed into parts first; the e-mail tree is then built from those, with
// S/MIME layers unwrapped when asked and a few structures that real mail programs produce repaired.
#pragma once

#include "mail/email/email2.h"

namespace vantrel {

class MimeMessage2;
class SystemCerts;
class _clsCades;

/// What a loader needs besides the text.
struct EmailLoadOptions {
    /// Unwraps signed and encrypted layers, with the certificates and keys of `systemCerts`.
    bool unwrap = true;
    SystemCerts* systemCerts = nullptr;
    /// The text is UTF-8, whatever charsets its parts name.
    bool textIsUtf8 = false;
};

/// Nesting beyond this stays a leaf body.
constexpr int kMaxEmailDepth = 100;

/// Null only when the node cannot be made.
Email2Ptr createFromMimeObject(const EmailCommonPtr& common, MimeMessage2& mime, bool takeBody,
                               const EmailLoadOptions& options, LogBase& log);
/// `text` is emptied when `clearSource` is set.
Email2Ptr createFromMimeText(const EmailCommonPtr& common, std::string& text, bool clearSource,
                             const EmailLoadOptions& options, LogBase& log);
/// Also merges sibling multipart/related parts.
Email2Ptr createFromMimeDb(const EmailCommonPtr& common, DataBuffer& bytes, bool clearSource,
                           const EmailLoadOptions& options, LogBase& log);
/// A message as RETR or TOP gave it: with its final ".", and its lines dot-stuffed.
Email2Ptr createFromPop3(const EmailCommonPtr& common, ByteView received, const EmailLoadOptions& options,
                         LogBase& log);

/// The repairs of the parsed MIME that come before the tree is built.
void loadFromMimeTextProcessing(MimeMessage2& root, LogBase& log);

/// A multipart/alternative directly inside multipart/related becomes alternative [plain, related [html, items]].
void checkFixAltRelatedNesting(Email2& root, LogBase& log);
/// A multipart/mixed directly inside multipart/related becomes mixed [related [html, items], attachments].
void checkFixRelMixNesting(Email2& root, LogBase& log);

}  // namespace vantrel
