// The text forms of SSH public keys.
#include "core/base64.h"
#include "core/file_io.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "core/string_split.h"
#include "crypto/keys/openssh_keys.h"
#include "crypto/keys/ssh_key_blobs.h"

namespace vantrel {
namespace {

constexpr size_t kLongestOneLineFileName = 199;
constexpr size_t kLongestRfc4716FileName = 99;

// Expects the type, the Base64 data and perhaps a comment. The type word is not compared with
// anything; the key's kind is left to the decoded blob. The key is cleared first, so even text
// with too few fields leaves it without its old public key.
bool readOneLineKey(std::string_view text, _vnPublicKey& key, std::string& comment, LogBase& log) {
    key.clearPublicKey();
    std::vector<std::string_view> fields = splitOnAnyOf(text, kWhitespace);
    // Runs of whitespace leave empty fields, which would shift the data out of position 1.
    std::erase(fields, std::string_view());
    if (fields.size() < 2) return false;
    if (fields.size() > 2) comment = fields[2];
    return SshMessage::publicKeyBlobToKey(decodeBase64(fields[1]), key, log);
}

void takeComment(std::string_view header, std::string& comment) {
    constexpr std::string_view kName = "Comment:";
    if (!beginsWithIgnoreCase(header, kName)) return;
    std::string_view value = trimmed(header.substr(kName.size()));
    if (value.starts_with('"') || value.starts_with('\'')) {
        value = trimmed(value.substr(1));
        // Drops the closing quote, so "my key" in quotes becomes my key. After a lone quote the
        // view is empty, and shortening it further would be undefined.
        value.remove_suffix(value.empty() ? 0 : 1);
    }
    // Appends, so several comment headers run together. The public functions empty the string
    // beforehand.
    comment += value;
}

bool readRfc4716Key(std::string_view text, _vnPublicKey& key, std::string& comment, LogBase& log) {
    key.clearPublicKey();
    const std::vector<std::string_view> lines = splitIntoLines(text);
    auto line = lines.begin();
    // The step inside the condition also moves past the BEGIN line itself. Without such a line
    // everything is used up, and the empty body is reported below.
    while (line != lines.end() && !containsSubstringNoCase(*line++, "---- BEGIN")) {
    }
    // A colon tells headers from the data, as Base64 has no such character.
    while (line != lines.end() && containsChar(*line, ':')) {
        std::string header(trimmed(*line++));
        // A backslash at the end continues the header on the next line; it is removed and the two
        // are joined.
        while (header.ends_with('\\') && line != lines.end()) {
            header.pop_back();
            header += trimmedRight(*line++);
        }
        takeComment(header, comment);
    }
    std::string body;
    while (line != lines.end() && !containsSubstringNoCase(*line, "---- END")) body += *line++;
    if (body.empty()) return log.fail("No Base64 key content found.");
    return SshMessage::publicKeyBlobToKey(decodeBase64(body), key, log);
}

}  // namespace

bool loadOpenSshPublicKey(std::string_view text, _vnPublicKey& key, std::string& comment, LogBase& log) {
    LogContextExitor context(log, "loadOpenSshPublicKey");
    comment.clear();
    // Tested first, because an RFC 4716 text may also contain "ssh-", for instance in its comment,
    // and would then be split as a single line.
    if (containsSubstring(text, "BEGIN SSH")) {
        log.LogInfo("This is really an Rfc4716 PEM public key.");
        return loadRfc4716PublicKey(text, key, comment, log);
    }
    // Text of 200 characters or more counts as a key even without a known prefix.
    if (containsSubstring(text, "ssh-") || containsSubstring(text, "ecdsa-") || text.size() > kLongestOneLineFileName) {
        return readOneLineKey(text, key, comment, log);
    }
    log.LogInfo("This must be a filename and not the actual key content.");
    std::string content;
    return loadFromFile(content, text, log) && readOneLineKey(content, key, comment, log);
}

bool loadRfc4716PublicKey(std::string_view text, _vnPublicKey& key, std::string& comment, LogBase& log) {
    LogContextExitor context(log, "loadRfc4716PublicKey");
    comment.clear();
    // The limit is lower than for one-line keys: without "BEGIN", up to 99 characters are taken
    // for a file name.
    if (containsSubstring(text, "BEGIN") || text.size() > kLongestRfc4716FileName)
        return readRfc4716Key(text, key, comment, log);
    std::string content;
    return loadFromFile(content, text, log) && readRfc4716Key(content, key, comment, log);
}

}  // namespace vantrel
