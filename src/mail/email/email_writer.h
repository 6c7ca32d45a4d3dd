// An e-mail tree to MIME: the one writer of e-mail MIME, for GetMime, .eml files, SMTP and S/MIME alike.
#pragma once

#include "mail/email/email2.h"

namespace vantrel {

class _vnOutput;

struct MimeAssembly {
    /// SMTP: a line that begins with '.' gets another in front.
    bool dotStuffing = false;
    /// Fields whose names begin with this are left out ("VNX-" when sending).
    std::string_view dropPrefix = {};
    /// The entity that S/MIME protects: the top part keeps only Content-Type, Content-Transfer-Encoding and
    /// Content-Disposition, and 8-bit text stays 8-bit.
    bool protectedEntity = false;
};

/// Gives every part a transfer encoding that can carry its bytes. Runs before the tree is written for output.
void prepareTransferEncodings(Email2& node, LogBase& log);
/// By the table of code pages: "7bit" for us-ascii, "base64" for the CJK pages, else "quoted-printable".
void setEncodingByCodePage(Email2& node, int codePage, LogBase& log);

/// Appends the MIME text of the subtree. Text bodies are converted to the e-mail's charset.
bool assembleMimeBody(Email2& node, std::string& out, const MimeAssembly& how, LogBase& log);
/// Streams it to a sink; false when a write fails.
bool assembleMimeBody(Email2& node, _vnOutput& sink, const MimeAssembly& how, LogBase& log);

/// The body as the e-mail's XML form holds it.
void getBodyForXml(const Email2& node, std::string& out);

}  // namespace vantrel
