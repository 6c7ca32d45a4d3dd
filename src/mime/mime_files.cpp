/*
 * Moves bodies between files and message parts. Loading derives the type, charset and transfer
 * encoding from the file's name and bytes, sets them on the part, and stores the body last. Saving
 * walks the tree of parts depth first and writes those leaves that carry a filename, collecting
 * the paths written. A shared list of saved paths also supplies the numbers for replacement names.
 */
#include "mime/mime_files.h"

#include "core/base64.h"
#include "core/file_io.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_replace.h"
#include "core/string_search.h"
#include "core/utf.h"
#include "fs/untrusted_name.h"
#include "mime/charset_guess.h"
#include "mime/media_types.h"

namespace vantrel {
namespace {

constexpr size_t npos = std::string_view::npos;

// Takes a copy of the text so that the marker lines can be cut out; either may be absent.
DataBuffer decodePkcs7Text(std::string text, LogBase& log) {
    log.LogInfo("Input file contains only 7bit bytes, perhaps this is Base64 encoded data?");
    replaceFirstOccurance(text, "-----BEGIN PKCS7-----", "");
    replaceFirstOccurance(text, "-----END PKCS7-----", "");
    DataBuffer der = decodeBase64(text);
    log.LogDataLong("NumBytesAfterBase64Decoding", der.size());
    return der;
}

int codePageDeclaredInXml(std::string_view xml) {
    constexpr std::string_view kLabel = "encoding=";
    constexpr std::string_view kAroundValue = "\"' \t\r\n";
    // Without "<?xml" the inner search gives npos, the outer one then finds nothing, and the
    // result is 0.
    const size_t label = xml.find(kLabel, xml.find("<?xml"));
    if (label == npos) return 0;
    // From 'encoding="Shift_JIS"?>' the opening quote is trimmed and the text cut at the next one,
    // leaving Shift_JIS.
    const std::string_view rest = trimmedLeft(xml.substr(label + kLabel.size()), kAroundValue);
    return codePageOfMimeCharset(rest.substr(0, rest.find_first_of(kAroundValue)));
}

// An XML declaration outranks the part's own charset. An ASCII label counts as none, because the
// file may hold 8-bit bytes; the contents then decide between ASCII, UTF-8 and ISO-8859-1.
int codePageOfTextFile(std::string_view text, std::string_view type, int existing) {
    const int declared = type == "text/xml" ? codePageDeclaredInXml(text) : 0;
    const int labelled = declared != 0 ? declared : existing;
    if (labelled != 0 && labelled != kCodePageAscii) return labelled;
    if (is7bit(text)) return kCodePageAscii;
    return isWellFormedUtf8(text) ? kCodePageUtf8 : kCodePageLatin1;
}

bool isMediaType(std::string_view type) {
    return type.starts_with("image/") || type.starts_with("video/") || type.starts_with("audio/");
}

void saveLeaf(const MimeMessage2& part, std::string_view directory, std::vector<std::string>& saved, LogBase& log) {
    log.LogData("contentType", part.getContentType());
    if (!part.getDisposition().empty()) log.LogData("disposition", part.getDisposition());
    // A leaf without a filename is logged but not written.
    if (part.getFilename().empty()) return;
    log.LogData("filename", part.getFilename());

    std::string name = part.getFilename();
    stripDirectory(name);
    if (name.empty() || name == "." || name == "..") {
        const bool isText = part.isText() && part.getCharsetCodePage() != 0;
        // Replaces a name that is empty or stands for a directory. With two files saved so far,
        // the result is "part_3.txt" or "part_3.dat".
        name = "part_" + std::to_string(saved.size() + 1) + (isText ? ".txt" : ".dat");
    }
    const std::optional<std::string> path = joinUntrustedName(directory, name, log);
    // A refused name skips this part alone, and the walk goes on.
    if (!path) return;
    log.LogData("savingFile", *path);
    // Text is held as UTF-8, so it is turned back into its declared charset for the file. A failed
    // write leaves the path out of the result.
    if (writeFileUtf8(*path, part.getBodyInCharset(), log)) saved.push_back(*path);
}

void saveLeaves(const MimeMessage2& part, std::string_view directory, std::vector<std::string>& saved, LogBase& log) {
    if (part.parts.empty()) saveLeaf(part, directory, saved, log);
    for (const MimePartPtr& child : part.parts) {
        LogContextExitor context(log, "subPart");
        saveLeaves(*child, directory, saved, log);
    }
}

}  // namespace

// Gives false, with the part untouched, when the file cannot be read.
bool loadPartFromFile(MimeMessage2& part, std::string_view path, bool asAttachment, LogBase& log) {
    DataBuffer data;
    if (!loadFileUtf8(path, data, log)) return false;
    std::string filename(path);
    stripDirectory(filename);

    _vnContentType type = part.contentType();
    type.contentType = contentTypeForFilename(filename);
    if (type.contentType.empty()) type.contentType = kOctetStream;
    // Values from an earlier multipart or signed type must not linger on the new one.
    type.boundary = type.protocol = type.micalg = "";
    type.name = asAttachment || isMediaType(type.contentType) ? filename : "";
    const bool isText = type.contentType.starts_with("text/");
    // Reads the part's present charset, so it has to come before the setters below.
    const int codePage = isText ? codePageOfTextFile(data.text(), type.contentType, part.getCharsetCodePage()) : 0;

    if (!isText || asAttachment) part.setFilename(filename, log);
    // 0x7F counts as not plain too, which sends such text out as quoted-printable.
    const bool isPlainText = isText && !containsCharInRange(data.text(), 0x7F, 0xFF);
    part.setContentTransferEncoding(isPlainText ? "7bit" : isText ? "quoted-printable" : "base64", log);
    part.setContentTypeAll(std::move(type), log);
    part.setCharset(codePage, log);
    // Asked after the new type is set. The part holds decoded bytes, so base64 text is turned into
    // DER before it is stored.
    if (part.isPkcs7Mime() && is7bit(data.text())) data = decodePkcs7Text(std::string(data.text()), log);
    // Passing the code page lets setBinaryBody convert the text to UTF-8.
    part.setBinaryBody(std::move(data), {isText, codePage});
    return true;
}

std::vector<std::string> saveBodiesToDir(const MimeMessage2& part, std::string_view directory, LogBase& log) {
    std::vector<std::string> saved;
    saveLeaves(part, directory, saved, log);
    return saved;
}

}  // namespace vantrel
