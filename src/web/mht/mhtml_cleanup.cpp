// The clean-up passes over a document's HTML: tag names in one case, scripts parked or dropped, what an e-mail does
// not keep removed, server-side includes expanded, and the cleaned form of a tag that the rewriting passes read.
#include <algorithm>
#include <array>
#include <unordered_set>

#include "core/ascii.h"
#include "core/file_io.h"
#include "core/iso2022_runs.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_replace.h"
#include "core/string_search.h"
#include "crypto/uuid.h"
#include "fs/paths.h"
#include "text/html/html_tags.h"
#include "web/mht/mhtml_cleanup.h"
#include "web/mht/mhtml_document.h"
#include "web/mht/mhtml_text.h"

namespace vantrel {
namespace {

constexpr int kIso2022JpCodePage = 50220;
/// Includes nest no deeper, even when no file comes back.
constexpr size_t kMaxIncludeDepth = 16;

struct Spelling {
    std::string_view from;
    std::string_view to;
};

// Tried in this order where a '<' or a 'B' stands.
constexpr std::array kTagSpellings = {
    Spelling{"<BODY", "<body"},
    Spelling{"<FRAME", "<frame"},
    Spelling{"<TABLE", "<table"},
    Spelling{"<TD", "<td"},
    Spelling{"<IFRAME", "<iframe"},
    Spelling{"<NOSCRIPT", "<noscript"},
    Spelling{"<SCRIPT", "<script"},
    Spelling{"</IFRAME", "</iframe"},
    Spelling{"</NOSCRIPT", "</noscript"},
    Spelling{"</SCRIPT", "</script"},
    Spelling{"</TITLE", "</title"},
    Spelling{"<TITLE", "<title"},
    Spelling{"<INPUT", "<input"},
    Spelling{"<IMG", "<img"},
    Spelling{"<IMAGE", "<img"},
    Spelling{"<image", "<img"},
    Spelling{"<LINK", "<link"},
    Spelling{"<V:", "<v:"},
    Spelling{"BACKGROUND-IMAGE", "background-image"},
};

// Event handlers, which go with the scripts. Where one name begins another, the longer one is tried first.
constexpr std::string_view kEventAttributes[] = {
    "onselectionchange",
    "onload",
    "onmouseout",
    "onmouseover",
    "onselectstart",
    "onselect",
    "onmoveend",
    "onmovestart",
    "onmove",
    "onchange",
    "onclick",
    "ondblclick",
    "onmousedown",
    "onmousemove",
    "onmouseenter",
    "onmouseleave",
    "onresizeend",
    "onresizestart",
    "onresize",
    "onabort",
    "ondrop",
    "onfinish",
    "onstop",
    "onstart",
    "onscroll",
    "onpaste",
    "onhelp",
    "onblur",
    "ondragdrop",
    "onerrorupdate",
    "onerror",
    "onfocusin",
    "onfocusout",
    "onfocus",
    "onkeydown",
    "onkeypress",
    "onkeyup",
    "onreset",
    "onsubmit",
    "onunload",
    "onbeforeactivate",
    "onbeforecopy",
    "onbeforecut",
    "onbeforedeactivate",
    "onbeforeeditfocus",
    "onbeforepaste",
    "onbeforeprint",
    "onbeforeunload",
    "onbeforeupdate",
    "onactivate",
    "onafterprint",
    "onafterupdate",
    "onbounce",
    "oncellchange",
    "oncontextmenu",
    "oncontrolselect",
    "oncopy",
    "oncut",
    "ondataavailable",
    "ondatasetchanged",
    "ondatasetcomplete",
    "ondeactivate",
    "ondragend",
    "ondragenter",
    "ondragleave",
    "ondragover",
    "ondragstart",
    "ondrag",
    "onfilterchange",
    "onlayoutcomplete",
    "onlosecapture",
    "onpropertychange",
    "onreadystatechange",
    "onrowenter",
    "onrowexit",
    "onrowsdelete",
    "onrowsinserted",
    "onmouseup",
    "onmousewheel",
};

class EventNames {
public:
    EventNames() {
        for (const std::string_view name : kEventAttributes) {
            names_.emplace(name);
            lengths_.push_back(name.size());
        }
        std::sort(lengths_.begin(), lengths_.end(), std::greater<>());
        lengths_.erase(std::unique(lengths_.begin(), lengths_.end()), lengths_.end());
    }

    /// The length of the longest name that stands at `at`, or 0.
    size_t matchAt(std::string_view html, size_t at) const {
        for (const size_t length : lengths_) {
            if (at + length > html.size()) continue;
            if (names_.contains(lowerAscii(html.substr(at, length)))) return length;
        }
        return 0;
    }

private:
    std::unordered_set<std::string> names_;
    std::vector<size_t> lengths_;
};

/// How much of the text at `at` an event attribute of `nameLength` bytes takes; 0 when it has no value to remove.
size_t eventAttributeLength(std::string_view html, size_t at, size_t nameLength) {
    size_t i = at + nameLength;
    while (i < html.size() && isWhitespace(html[i])) ++i;
    if (i >= html.size() || html[i] != '=') return 0;
    ++i;
    const size_t valueStart = i;
    while (i < html.size() && isWhitespace(html[i])) ++i;
    if (i >= html.size()) return nameLength;
    if (html[i] == '"' || html[i] == '\'') {
        const size_t close = html.find(html[i], i + 1);
        return (close == std::string_view::npos ? html.size() : close + 1) - at;
    }
    if (i != valueStart) return nameLength;  // blanks before an unquoted value: only the name goes
    while (i < html.size() && !isWhitespace(html[i]) && html[i] != '>') ++i;
    return i - at;
}

bool isExemptComment(std::string_view rest) {
    for (const std::string_view kept : {"<!--[if", "<!-->", "<!-- -->", "<!--<![endif]"}) {
        if (rest.starts_with(kept)) return true;
    }
    return false;
}

}  // namespace

Mhtml::Document::Document(std::string text) : html(std::move(text)) {
    do {
        nonce_ = generateRandomUuid();
    } while (containsSubstring(html, nonce_));
}

std::string Mhtml::Document::marker(std::string_view kind, size_t index) const {
    return "<vantrel_" + std::string(kind) + "_" + nonce_ + "_" + std::to_string(index) + ">";
}

void normaliseTagSpellings(std::string& html) {
    std::string out;
    out.reserve(html.size());
    for (size_t i = 0; i < html.size();) {
        const char c = html[i];
        const Spelling* found = nullptr;
        if (c == '<' || c == 'B') {
            const std::string_view rest = std::string_view(html).substr(i);
            for (const Spelling& spelling : kTagSpellings) {
                if (rest.starts_with(spelling.from)) {
                    found = &spelling;
                    break;
                }
            }
        }
        if (found) {
            out += found->to;
            i += found->from.size();
        } else {
            out += c;
            ++i;
        }
    }
    html = std::move(out);
}

void ensureDoctype(std::string& html) {
    if (beginsWithIgnoreCase(trimmedLeft(html), "<!DOCTYPE")) return;
    html.insert(0, "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">");
}

void removeNoscriptTags(std::string& html) {
    for (const std::string_view tag : {"<NOSCRIPT>", "<noscript>", "</NOSCRIPT>", "</noscript>"}) {
        replaceAllOccurances(html, tag, "");
    }
}

void removeComments(std::string& html) {
    rewriteEachElement(html, "<!--", [&html](size_t at, std::string& out) {
        const bool exempt = isExemptComment(std::string_view(html).substr(at));
        const size_t close = html.find("-->", at + (exempt ? 2 : 4));
        if (close == std::string::npos) return close;
        if (exempt) out.append(html, at, close + 3 - at);
        return close + 3;
    });
}

void removeEventAttributes(std::string& html) {
    static const EventNames names;
    std::string out;
    out.reserve(html.size());
    size_t copied = 0;
    for (size_t at = indexOfNoCase(html, "on"); at != std::string::npos; at = indexOfNoCase(html, "on", at)) {
        const size_t nameLength = names.matchAt(html, at);
        const size_t length = nameLength ? eventAttributeLength(html, at, nameLength) : 0;
        if (length == 0) {
            at += 2;
            continue;
        }
        out.append(html, copied, at - copied);
        copied = at = at + length;
    }
    out.append(html, copied);
    html = std::move(out);
}

void Mhtml::normaliseTagNames(std::string& html) const {
    if (!mhtMode) replaceChar(html, '\r', ' ');
    trim2(html);
    normaliseTagSpellings(html);
}

void Mhtml::extractScripts(Document& doc, LogBase& log) {
    LogContextExitor context(log, "extractScripts");
    const std::string& html = doc.html;
    const bool kept = scriptsKept();
    rewriteEachElement(doc.html, "<script", [&](size_t at, std::string& out) {
        const size_t close = indexOfNoCase(html, "</script>", at);
        size_t end = std::string::npos;
        if (kept) {
            if (close != std::string::npos) {
                end = close + 9;
                out += doc.scriptMarker(doc.scripts.size());
                doc.scripts.push_back(html.substr(at, end - at));
            } else if (const size_t gt = html.find('>', at); gt != std::string::npos) {
                end = gt + 1;
                out.append(html, at, end - at);
            }
        } else if (close != std::string::npos) {
            end = close + 9;
        } else if (const size_t comment = html.find("-->", at); comment != std::string::npos) {
            end = comment + 3;
        } else if (const size_t gt = html.find('>', at); gt != std::string::npos) {
            end = gt + 1;
        }
        if (end == std::string::npos) log.LogError("Unclosed SCRIPT tag!");
        return end;
    });
}

void Mhtml::Document::restore(bool dropStyles) {
    restoreKind("script", scripts, false);
    restoreKind("style", styles, dropStyles);
    scripts.clear();
    styles.clear();
}

void Mhtml::Document::restoreKind(std::string_view kind, const std::vector<std::string>& blocks, bool drop) {
    if (blocks.empty()) return;
    const std::string prefix = "<vantrel_" + std::string(kind) + "_" + nonce_ + "_";
    std::vector<bool> restored(blocks.size(), false);
    std::string out;
    out.reserve(html.size());
    size_t copied = 0;
    for (size_t at = html.find(prefix); at != std::string::npos; at = html.find(prefix, at + 1)) {
        size_t end = at + prefix.size();
        size_t index = 0;
        while (end < html.size() && isDigit(html[end]) && index < blocks.size())
            index = index * 10 + (html[end++] - '0');
        if (end >= html.size() || html[end] != '>' || index >= blocks.size() || restored[index]) continue;
        restored[index] = true;
        out.append(html, copied, at - copied);
        if (!drop) out += blocks[index];
        copied = end + 1;
        at = end;
    }
    out.append(html, copied);
    html = std::move(out);
}

void Mhtml::restoreParked(Document& doc) {
    doc.restore();
}

void Mhtml::removeIframes(std::string& html, LogBase& log) const {
    rewriteEachElement(html, "<iframe", [&](size_t at, std::string&) {
        const size_t close = indexOfNoCase(html, "</iframe>", at);
        if (close == std::string::npos) {
            log.LogError("Unclosed IFRAME!");
            return close;
        }
        return close + 9;
    });
}

void Mhtml::processIncludes(std::string& html, std::string_view baseDir, LogBase& log) {
    if (indexOfNoCase(html, "<!--#include") == std::string::npos) return;
    LogContextExitor context(log, "processIncludes");
    replaceAllOccurances(html, "<!--#INCLUDE", "<!--#include");
    rewriteEachElement(html, "<!--#include", [&](size_t at, std::string& out) {
        const size_t close = html.find("-->", at);
        if (close == std::string::npos) {
            const size_t gt = html.find('>', at);
            if (gt == std::string::npos) return gt;
            out.append(html, at, gt + 1 - at);
            return gt + 1;
        }
        const std::string_view directive = std::string_view(html).substr(at, close + 3 - at);
        log.LogData("ssinclude", directive);
        out += includedText(directive, baseDir, log);
        return close + 3;
    });
}

std::string Mhtml::includedText(std::string_view directive, std::string_view baseDir, LogBase& log) {
    const std::string file = _vnHtmlHelp::getAttributeValue(cleanTag(directive, log), "file");
    log.LogData("filename", file);
    if (file.empty()) return {};
    const std::string path = canonicalizePath(FileSys::isAbsolutePath(file) ? file : joinPath(baseDir, file));
    log.LogData("loadingIncludeFile", path);
    if (std::find(openIncludes_.begin(), openIncludes_.end(), path) != openIncludes_.end() ||
        openIncludes_.size() >= kMaxIncludeDepth) {
        log.LogError("Not including a file that is already being included.");
        return {};
    }
    std::string included;
    LogNull quiet(log);
    if (!loadFromFile(included, localPath(path), quiet)) return {};
    openIncludes_.push_back(path);
    processIncludes(included, baseDir, log);
    openIncludes_.pop_back();
    return included;
}

std::string Mhtml::cleanTag(std::string_view tag, LogBase& log) const {
    LogBase* const cleaningLog = DebugTagCleaning ? &log : nullptr;
    if (charset_.getCodePage() != kIso2022JpCodePage) return _vnHtmlHelp::cleanHtmlTag(tag, cleaningLog);
    std::string text(tag);
    const std::vector<std::string> runs = cutOutIso2022Runs(text);
    std::string cleaned = _vnHtmlHelp::cleanHtmlTag(text, cleaningLog);
    restoreIso2022Runs(cleaned, runs);
    return cleaned;
}

}  // namespace vantrel
