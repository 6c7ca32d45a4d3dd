// A MIME document whose body is an HTML page with related parts (a web archive, or an e-mail with inline images) as
// files: the HTML file, and one file for each related part, with the page's "cid:" and Content-Location references
// rewritten to the files written. No name from the document reaches a file outside the unpack folder.
#pragma once

#include <string>
#include <string_view>

namespace vantrel {

class DataBuffer;
class LogBase;
class MimeMessage2;

/// Filled by its caller and run once.
class MhtmlUnpack {
public:
    MhtmlUnpack() = default;
    virtual ~MhtmlUnpack() = default;

    /// Put before every part's file name, and so before its reference in the HTML.
    std::string filenamePrefix;
    bool writeHtmlFile = true;
    /// False keeps only what stands inside the body element.
    bool keepFullHtml = true;
    /// False makes the part file paths absolute.
    bool relPartPaths = true;
    /// False makes the paths written into the HTML absolute.
    bool relPartUrlPaths = true;
    /// False is the direct mode: each part's Content-Location is its path under the unpack folder, and the HTML is
    /// written as it is.
    bool rewriteReferences = true;
    /// Relative to `unpackDir`; empty or "." is that folder itself.
    std::string partsSubdir;
    /// Put before each part's file name in the references; empty or "." for none.
    std::string partsUrlPath;
    std::string htmlFilename;
    std::string unpackDir;

    /// Takes the text, which is empty afterwards. Appends the final HTML to `htmlOut` when it is given. True when the
    /// HTML file and every part were written.
    [[nodiscard]] bool unpackMime(std::string& mimeText, DataBuffer* htmlOut, LogBase& log);
    /// The same, for a tree that is already parsed.
    [[nodiscard]] bool unpackTree(MimeMessage2& root, DataBuffer* htmlOut, LogBase& log);
    [[nodiscard]] bool unpackMhtFile(std::string_view path, LogBase& log);

    /// What a location is known by in a page that lies beside it: the last segment of a path, or the path of a URL.
    static std::string getRelativeLocation(std::string_view location);
    /// What stands inside the body element, without the head.
    static void keepBodyOnly(std::string& html);
};

}  // namespace vantrel
