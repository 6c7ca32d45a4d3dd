#include "web/html/html_text_writer.h"

#include <algorithm>

#include "core/ascii.h"
#include "core/string_edit.h"
#include "core/string_replace.h"
#include "core/utf.h"
#include "xml/tree_node.h"

namespace vantrel {
namespace {

constexpr size_t npos = std::string::npos;
constexpr size_t kDeepest = 500;
constexpr size_t kIndentStep = 4;
constexpr int kDefaultRuleWidth = 80;
constexpr std::string_view kCrlf = "\r\n";
constexpr std::string_view kNbsp = "&nbsp;";
constexpr std::string_view kTooDeep = "[ERROR: Maximum recursion depth exceeded.]";

bool isHeading(std::string_view tag) {
    return tag.starts_with('h') && tag != "html" && tag != "hr";
}

bool isOneOf(std::string_view tag, std::initializer_list<std::string_view> tags) {
    return std::ranges::find(tags, tag) != tags.end();
}

// Spaces for white space, one for each run, and none at the end (nor at the start, with `trimStart`); then each
// "&nbsp;" becomes a space, which no later run takes in.
std::string normalisedLine(std::string_view text, bool trimStart) {
    std::string line;
    line.reserve(text.size());
    bool pendingSpace = false;
    for (const char c : text) {
        if (isWhitespace(c)) {
            pendingSpace = true;
            continue;
        }
        if (pendingSpace && (!line.empty() || !trimStart)) line += ' ';
        pendingSpace = false;
        line += c;
    }
    if (line.find('&') != npos) replaceAllOccurances(line, kNbsp, " ");
    return line;
}

// How much of a rebuilt line a later rebuild leaves as it is: up to the first run of spaces, and short of its last
// few bytes, which an "&nbsp;" may yet reach into.
size_t settledLength(std::string_view line) {
    size_t end = std::min(line.find("  "), line.size());
    end = end > kNbsp.size() ? std::min(end, line.size() - kNbsp.size()) : 0;
    while (end > 0 && line[end - 1] == ' ') --end;
    while (end > 0 && isUtf8Continuation(line[end])) --end;
    return end;
}

class TextWriter {
public:
    TextWriter(const HtmlTextSettings& settings, std::string& out) : settings_(settings), out_(out) {}

    void writeNode(const TreeNode& node, size_t indent, size_t preDepth, size_t depth, bool noSpace) {
        if (depth > kDeepest) {
            appendText(kTooDeep, indent, preDepth, false);
            return;
        }
        const std::string& tag = node.getTag();
        if (tag == "text") {
            appendText(node.getContent(), indent, preDepth, noSpace);
            return;
        }
        if (isOneOf(tag, {"style", "head", "comment", "script"})) return;
        if (tag == "br") {
            touch();
            while (out_.ends_with(' ')) out_.pop_back();
            out_ += kCrlf;
            return;
        }
        writeElement(node, indent, preDepth, depth);
    }

private:
    void writeElement(const TreeNode& node, size_t indent, size_t preDepth, size_t depth) {
        const std::string& tag = node.getTag();
        std::string href;
        const size_t linkStart = out_.size();
        if (tag == "a" && !settings_.suppressLinks) href = hrefOf(node);
        if (tag == "pre") ++preDepth;
        if (isHeading(tag) || isOneOf(tag, {"p", "div", "dl", "dt", "dd", "li", "ol", "ul", "blockquote"})) {
            isOneOf(tag, {"li", "ul", "ol", "div"}) ? endLine() : endWithBlankLine();
        }
        const TreeNode* previous = nullptr;
        for (const TreeNode* child : node.children()) {
            const bool deeper = child->tagEquals("li") || child->tagEquals("blockquote");
            const bool joined = (previous == nullptr && tag == "a") || (previous && previous->tagEquals("a"));
            writeNode(*child, indent + (deeper ? kIndentStep : 0), preDepth, depth + 1, joined);
            previous = child;
        }
        if (isHeading(tag) ||
            isOneOf(tag, {"p", "div", "dl", "dt", "dd", "li", "ol", "td", "th", "tr", "ul", "blockquote"})) {
            isOneOf(tag, {"li", "ol", "ul", "th", "td", "div"}) ? endLine() : endWithBlankLine();
        }
        if (tag == "hr") appendRule(indent);
        if (!href.empty()) appendLink(href, linkStart, indent, preDepth);
    }

    // Attribute names keep the case they were written in, and old pages write HREF.
    static std::string hrefOf(const TreeNode& node) {
        for (const XmlAttribute& attribute : node.attributes()) {
            if (equalsIgnoreCase(attribute.name, "href")) return attribute.value;
        }
        return {};
    }

    void appendLink(std::string href, size_t linkStart, size_t indent, size_t preDepth) {
        if (href.starts_with("mailto:")) href.erase(0, 7);
        const std::string_view written =
            linkStart <= out_.size() ? trimmed(std::string_view(out_).substr(linkStart)) : std::string_view();
        if (written == href) return;
        std::string link = "<" + href + ">";
        if (settings_.rightMargin != 0) {
            trimOutput();
            out_ += kCrlf;
            link += kCrlf;
        }
        appendText(link, indent, preDepth, false, 0);
    }

    void trimOutput() {
        touch();
        while (!out_.empty() && isWhitespace(out_.back())) out_.pop_back();
        // Once the output begins with text, this finds nothing more to take from its start.
        const size_t first = std::min(out_.find_first_not_of(" \t\r\n"), out_.size());
        if (first > 0) out_.erase(0, first);
    }

    void endLine() {
        touch();
        if (!out_.ends_with(kCrlf)) out_ += kCrlf;
    }

    void endWithBlankLine() {
        touch();
        if (out_.ends_with("\r\n\r\n")) return;
        out_ += out_.ends_with(kCrlf) ? "\r\n" : "\r\n\r\n";
    }

    void appendRule(size_t indent) {
        endLine();
        const int margin = settings_.rightMargin;
        size_t width = margin > 0 ? static_cast<size_t>(margin) : kDefaultRuleWidth;
        if (indent > 0 && (margin <= 0 || indent <= static_cast<size_t>(margin))) {
            out_.append(indent, ' ');
            width = std::max<size_t>(width > indent ? width - indent : 0, 1);
        }
        out_.append(width, '-').append(kCrlf);
    }

    void appendText(std::string_view text, size_t indent, size_t preDepth, bool noSpace) {
        appendText(text, indent, preDepth, noSpace, settings_.rightMargin);
    }

    void appendText(std::string_view text, size_t indent, size_t preDepth, bool noSpace, int margin) {
        if (preDepth > 0) {
            appendPreformatted(text, indent);
        } else {
            appendWrapped(text, indent, noSpace, margin);
        }
    }

    void appendPreformatted(std::string_view text, size_t indent) {
        touch();
        std::string lines;
        const std::string padding(indent, ' ');
        if (indent > 0 && out_.ends_with(kCrlf)) lines = padding;
        for (size_t at = 0; at < text.size(); ++at) {
            const char c = text[at];
            if (c == '\r' || c == '\n') {
                if (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
                lines.append(kCrlf).append(padding);
            } else {
                lines += c;
            }
        }
        if (out_.ends_with(kCrlf) && lines.starts_with(kCrlf)) out_.resize(out_.size() - 2);
        out_ += lines;
    }

    // The last line is taken off, the text joined to it and the whole written again, wrapped. Without wrapping, the
    // part of the line that a rebuild cannot change stays in place, so that long lines cost no more than short ones.
    void appendWrapped(std::string_view text, size_t indent, bool noSpace, int margin) {
        size_t lineStart = settledLineStart_;
        if (!settled_) {
            const size_t lf = out_.rfind('\n');
            lineStart = lf == npos ? 0 : lf + 1;
        }
        const bool keepsSettled = margin <= 0 && settled_ && settledEnd_ > settledTextStart_;
        const size_t keep = keepsSettled ? settledEnd_ : lineStart;
        std::string joined = out_.substr(keep);
        if (!noSpace) joined += ' ';
        joined += text;
        out_.resize(keep);
        const std::string line = normalisedLine(joined, !keepsSettled);
        size_t column = 0;
        if (!keepsSettled && indent > 0 && out_.ends_with(kCrlf)) {
            out_.append(indent, ' ');
            column = indent;
        }
        if (margin > 0) {
            touch();
            writeWrapped(line, indent, column, static_cast<size_t>(margin));
            return;
        }
        const size_t textStart = keepsSettled ? settledTextStart_ : out_.size();
        const size_t tailStart = out_.size();
        out_ += line;
        // The kept part was settled before; what was written now settles up to its first run of spaces.
        settled_ = true;
        settledLineStart_ = lineStart;
        settledTextStart_ = textStart;
        settledEnd_ = tailStart + settledLength(std::string_view(out_).substr(tailStart));
    }

    void writeWrapped(std::string_view line, size_t indent, size_t column, size_t margin) {
        const size_t lineOutStart = out_.size();
        size_t at = 0;
        while (at < line.size()) {
            size_t next = at + 1;
            while (next < line.size() && isUtf8Continuation(line[next])) ++next;
            out_.append(line, at, next - at);
            at = next;
            if (++column <= margin) continue;
            column = breakLine(lineOutStart, indent, margin);
        }
    }

    // Moves the word that passed the margin to a new line, or breaks it where it stands.
    size_t breakLine(size_t lineOutStart, size_t indent, size_t margin) {
        size_t space = npos;
        size_t at = out_.size();
        for (size_t characters = 0; characters <= margin && at > lineOutStart + 1;) {
            --at;
            if (isUtf8Continuation(out_[at])) continue;
            if (out_[at] == ' ') {
                space = at;
                break;
            }
            ++characters;
        }
        const std::string padding = "\r\n" + std::string(indent, ' ');
        if (space == npos) {
            out_ += padding;
            return 0;
        }
        std::string moved = out_.substr(space + 1);
        out_.resize(space);
        out_ += padding;
        out_ += moved;
        size_t count = 0;
        for (const char c : moved) count += !isUtf8Continuation(c);
        return count;
    }

    // Anything but an unwrapped rebuild may change what a rebuild would leave in place.
    void touch() { settled_ = false; }

    const HtmlTextSettings& settings_;
    std::string& out_;
    bool settled_ = false;
    size_t settledLineStart_ = 0;
    size_t settledTextStart_ = 0;  // after the indentation
    size_t settledEnd_ = 0;
};

}  // namespace

void writeHtmlTreeAsText(const TreeNode& root, const HtmlTextSettings& settings, std::string& out) {
    TextWriter(settings, out).writeNode(root, 0, 0, 0, false);
}

}  // namespace vantrel
