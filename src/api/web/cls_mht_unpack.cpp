// Unpacking an archive, from a file or from its text, into an HTML file and a folder of parts.
#include "api/web/cls_mht.h"
#include "core/log_base.h"
#include "mail/email/mhtml_unpack.h"
#include "platform/system_info.h"

namespace vantrel {
namespace {

/// A first argument this long is the archive's text, not its path.
constexpr size_t kLongestMhtPath = 512;
constexpr std::string_view kDefaultPartsDir = "html_parts";

MhtmlUnpack unpackerFor(bool relativePaths, bool direct, std::string_view unpackDir, std::string_view htmlFilename,
                        std::string_view partsDir) {
    MhtmlUnpack unpack;
    unpack.writeHtmlFile = true;
    unpack.keepFullHtml = true;
    unpack.relPartPaths = relativePaths;
    unpack.relPartUrlPaths = relativePaths;
    unpack.rewriteReferences = !direct;
    unpack.partsSubdir = partsDir;
    unpack.partsUrlPath = partsDir;
    unpack.htmlFilename = htmlFilename;
    unpack.unpackDir = unpackDir;
    return unpack;
}

}  // namespace

bool ClsMht::unpackText(std::string& mht, Text unpackDir, Text htmlFilename, Text partsDir, LogBase& log) {
    log.LogDataBool("UnpackUseRelPaths", UnpackUseRelPaths);
    if (mht.empty()) return log.fail("MHT String is empty");
    log.LogDataLong("MhtStringLen", mht.size());
    log.LogData("UnpackDir", unpackDir);
    log.LogData("HtmlFilename", htmlFilename);
    log.LogData("PartsSubdir", partsDir);
    if (htmlFilename.empty()) return log.fail("HTML filename parameter is empty.");
    if (partsDir.empty()) {
        log.LogInfo("Using default html_parts subdir");
        partsDir = kDefaultPartsDir;
    }
    if (unpackDir.empty()) {
        log.LogData("CurrentDir", currentDirectory());
        log.LogInfo("Unpacking to current working directory");
        unpackDir = ".";
    }
    MhtmlUnpack unpack = unpackerFor(UnpackUseRelPaths, UnpackDirect, unpackDir, htmlFilename, partsDir);
    return unpack.unpackMime(mht, nullptr, log);
}

bool ClsMht::UnpackMHTString(Text mhtString, Text unpackDir, Text htmlFilename, Text partsDir) {
    MethodFrame call(*this, "UnpackMHTString");
    std::string mht(mhtString);
    return call.finish(unpackText(mht, unpackDir, htmlFilename, partsDir, call.log()));
}

bool ClsMht::UnpackMHT(Text mhtPath, Text unpackDir, Text htmlFilename, Text partsDir) {
    MethodFrame call(*this, "UnpackMHT");
    LogBase& log = call.log();
    if (mhtPath.size() > kLongestMhtPath) {
        std::string mht(mhtPath);
        return call.finish(unpackText(mht, unpackDir, htmlFilename, partsDir, log));
    }
    log.LogDataBool("UnpackUseRelPaths", UnpackUseRelPaths);
    log.LogData("MhtFilename", mhtPath);
    log.LogData("UnpackDir", unpackDir);
    log.LogData("HtmlFilename", htmlFilename);
    log.LogData("PartsDir", partsDir);
    if (mhtPath.empty()) return call.fail("MHT path parameter is empty.");
    if (htmlFilename.empty()) return call.fail("HTML filename parameter is empty.");
    if (partsDir.empty()) partsDir = kDefaultPartsDir;
    if (unpackDir.empty()) unpackDir = ".";
    MhtmlUnpack unpack = unpackerFor(UnpackUseRelPaths, UnpackDirect, unpackDir, htmlFilename, partsDir);
    return call.finish(unpack.unpackMhtFile(mhtPath, log));
}

}  // namespace vantrel
