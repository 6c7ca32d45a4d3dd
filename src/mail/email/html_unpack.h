// An HTML e-mail as files: the HTML body with its references rewritten to the related parts, each written beside it
// under a name that stays inside the parts folder. Also the copy of an e-mail that an MHT file is written from.
#pragma once

#include "mail/email/email2.h"

namespace vantrel {

struct HtmlUnpackSettings {
    std::string namePrefix;    ///< put before every part file name
    std::string partsDir;      ///< relative to the unpack folder; "." is that folder itself
    std::string partsUrlPath;  ///< put before the part file names in the rewritten references
    std::string htmlFilename;  ///< relative to the unpack folder
    std::string unpackDir;
    bool writeHtmlFile = true;
    /// When clear, the HTML is cut to the content of its body element.
    bool keepWholeHtml = true;
    /// When clear, the references are made absolute under the unpack folder, unless they are http or https.
    bool relativeUrlPaths = true;
};

/// Appends the final HTML to `html` when it is given.
bool unpackHtmlEmail(Email2& root, const HtmlUnpackSettings& settings, DataBuffer* html, LogBase& log);

/// A copy that keeps only the attachments that the HTML refers to by Content-ID, and has an HTML body made from the
/// plain text when it had none.
Email2Ptr cloneToMht2(const Email2& root, std::string_view html, LogBase& log);

/// Plain text as HTML: the markup characters become entity references.
std::string entityEncodedText(std::string_view text);

}  // namespace vantrel
