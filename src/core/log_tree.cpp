/*
 * Records what a method call logs as a flat run of entries over one string, and turns it into
 * text, XML or HTML only on request. A context is opened, filled with lines and closed again; the
 * open ones form a stack that remembers each parent's child count, while `children_` holds the
 * count of the innermost. Rendering replays the entries in order through a `Renderer`, which keeps
 * a stack of names of its own. Entries point into the text by offset, so text and entries must
 * grow and shrink together.
 */
#include "core/log_tree.h"

#include <bit>

#include "core/version.h"
#include "platform/clock.h"

namespace vantrel {
namespace {

// XML 1.0 allows no other control characters, not even in a CDATA section.
bool isForbiddenInXml(char c) {
    return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r';
}

// A "]]>" in the value ends one section and starts the next, so that any value loads back as it was.
std::string asXmlContent(std::string_view value) {
    // Plain values stay bare and the others go into a CDATA section. For example `a]]>b` becomes
    // `<![CDATA[a]]]]><![CDATA[>b]]>`: the section is cut between the brackets and the `>`, so
    // neither half holds the end mark.
    const bool markup = value.find_first_of("\n\t&<>") != std::string_view::npos;
    std::string out = markup ? "<![CDATA[" : "";
    for (const char c : value) {
        if (markup && c == '>' && out.ends_with("]]")) out += "]]><![CDATA[";
        if (isForbiddenInXml(c)) {
            out += "\xEF\xBF\xBD";
        } else {
            out += c;
        }
    }
    return markup ? out + "]]>" : out;
}

// Tags and context names are identifiers in our own code, but a caller of the Log type may pass any text: what
// cannot stand in an element name becomes '_'.
std::string asXmlName(std::string_view name) {
    std::string out;
    for (const char c : name) {
        // Bytes from 0x80 up count as letters, so that a UTF-8 sequence passes through whole
        // instead of turning into several underscores.
        const bool start =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || static_cast<unsigned char>(c) >= 0x80;
        const bool inner = (c >= '0' && c <= '9') || c == '-' || c == '.';
        // A digit, '-' or '.' may stand inside an element name but not begin it: "2nd part"
        // becomes "_2nd_part".
        if (out.empty() && inner) out += '_';
        out += start || inner ? c : '_';
    }
    return out.empty() ? "_" : out;
}

std::string asHtmlContent(std::string_view value) {
    std::string escaped;
    for (const char c : value) {
        switch (c) {
            case '&': escaped += "&amp;"; break;
            case '<': escaped += "&lt;"; break;
            case '>': escaped += "&gt;"; break;
            case '"': escaped += "&quot;"; break;
            default: escaped += c;
        }
    }
    return escaped;
}

}  // namespace

// Writes one log in one format. The depth of `open_` sets the indentation, so each `leave` must
// match an earlier `enter`; `leaveContext` ensures this by adding no Leave entry when no context
// is open.
class _vnErrorLog::Renderer {
public:
    explicit Renderer(Format format) : format_(format) {}

    void enter(std::string_view name, uint64_t elapsedMs) {
        const std::string ms = std::to_string(elapsedMs);
        if (format_ == Format::Xml) {
            std::string element = asXmlName(name);
            // Written before the name is pushed, so that the opening line is indented like its
            // parent's other children. `leave` pops before it writes, which puts the closing line
            // at the same depth.
            writeLine({"<", element, elapsedMs ? " ms=\"" + ms + "\"" : "", ">"});
            open_.push_back(std::move(element));
        } else {
            writeLine({name, elapsedMs ? "(" + ms + "ms)" : "", format_ == Format::Html ? ":<blockquote>" : ":"});
            open_.emplace_back(name);
        }
    }

    void leave() {
        const std::string name = std::move(open_.back());
        open_.pop_back();
        switch (format_) {
            case Format::Text: return writeLine({"--", name});
            case Format::Xml: return writeLine({"</", name, ">"});
            case Format::Html: return writeLine({"</blockquote>"});
        }
    }

    void line(Kind kind, std::string_view tag, std::string_view value) {
        const std::string_view separator = kind == Kind::Data ? ": " : "";
        if (format_ == Format::Text) return writeLine({tag, separator, value});
        if (format_ == Format::Html) return writeLine({tag, separator, asHtmlContent(value), "<br>"});
        // In XML a Raw value becomes part of the document without escaping, so it has to be
        // well-formed markup already. The other two formats have treated it as an ordinary line
        // above.
        if (kind == Kind::Raw) return writeLine({value});
        const std::string element = kind == Kind::Data ? asXmlName(tag) : kind == Kind::Error ? "error" : "info";
        writeLine({"<", element, ">", asXmlContent(value), "</", element, ">"});
    }

    std::string finish() {
        while (!open_.empty()) leave();
        // Hands the text over by move, so a renderer serves for one log only.
        return std::move(out_);
    }

private:
    void writeLine(std::initializer_list<std::string_view> pieces) {
        if (format_ != Format::Html) out_.append(2 * open_.size(), ' ');
        for (const std::string_view piece : pieces) out_ += piece;
        out_ += "\r\n";
    }

    Format format_;
    std::vector<std::string> open_;  ///< as written: element names in XML
    std::string out_;
};

std::array<_vnErrorLog::Line, 5> _vnErrorLog::methodHeader(bool verbose) {
    return {{
        {"DllDate", kBuildDate},
        {"VantrelVersion", kVersion},
        {"Architecture", std::endian::native == std::endian::little ? "Little Endian; 64-bit" : "Big Endian; 64-bit"},
        {"Language", hostDescription()},
        {"VerboseLogging", verbose ? "1" : "0"},
    }};
}

// The root name and the error reserve are settings of the log rather than content, and survive.
void _vnErrorLog::clear() {
    text_.clear();
    entries_.clear();
    open_.clear();
    children_ = refusedContexts_ = 0;
}

void _vnErrorLog::enterContext(std::string_view name, bool timed) {
    // A refused context is only counted. Whatever is logged inside it is charged to the full
    // parent, where `add` drops all but reserved errors, and contexts nested in it are refused as
    // well.
    if (children_ >= kMaxChildren) {
        ++refusedContexts_;
        return;
    }
    // Built before `add`, because `entries_.size()` is then the index of the Enter entry and
    // `children_` does not yet include it. A start tick of 0 marks an untimed context.
    const OpenContext context{entries_.size(), timed ? tickCountMs() : 0, children_};
    add(Kind::Enter, name, {});
    open_.push_back(context);
    children_ = 0;
}

uint64_t _vnErrorLog::leaveContext(bool measure) {
    // Refused contexts are always the innermost ones, so they are left first. Without this count,
    // their leave calls would close the full parent too early.
    if (refusedContexts_ > 0) {
        --refusedContexts_;
        return 0;
    }
    if (open_.empty()) return 0;
    const OpenContext context = open_.back();
    open_.pop_back();
    const uint64_t elapsedMs = measure && context.startTick != 0 ? tickCountMs() - context.startTick : 0;

    // A step that had nothing to say leaves no trace; only the root keeps its empty children.
    if (children_ == 0 && !open_.empty()) {
        text_.resize(entries_.back().offset);
        entries_.pop_back();
        children_ = context.siblings;
    } else {
        // The time is stored in the Enter entry, since it is printed on the opening line. The
        // Leave entry does not count as a child.
        entries_[context.entry].elapsedMs = elapsedMs;
        entries_.push_back({Kind::Leave, text_.size(), 0, 0});
        children_ = context.siblings + 1;
    }
    return elapsedMs;
}

void _vnErrorLog::add(Kind kind, std::string_view tag, std::string_view value) {
    // Errors count towards the same total: a context takes 10,000 children of any kind, and with
    // the reserve on, errors alone up to 10,100.
    if (children_ >= (kind == Kind::Error && errorReserve_ ? kMaxChildren + kReservedErrors : kMaxChildren)) return;
    const size_t offset = text_.size();
    text_.append(tag).append(value);
    // Tag and value lie back to back, so one offset and two sizes find both: at offset 10, "Host"
    // and "abc" occupy 10 to 13 and 14 to 16.
    entries_.push_back({kind, offset, tag.size(), value.size()});
    ++children_;
}

void _vnErrorLog::addMethodHeader(bool verbose) {
    add(Kind::MethodHeader, {}, verbose ? "1" : "0");
}

std::string _vnErrorLog::render(Format format) const {
    Renderer out(format);
    // The root has no entry of its own. `finish` closes it together with any context still open,
    // so a log can be rendered in the middle of a call.
    out.enter(rootName_, 0);
    for (const Entry& entry : entries_) {
        const auto tag = std::string_view(text_).substr(entry.offset, entry.tagSize);
        const auto value = std::string_view(text_).substr(entry.offset + entry.tagSize, entry.valueSize);
        switch (entry.kind) {
            case Kind::Enter: out.enter(tag, entry.elapsedMs); break;
            case Kind::Leave: out.leave(); break;
            case Kind::MethodHeader:
                for (const Line& line : methodHeader(value == "1")) out.line(Kind::Data, line.tag, line.value);
                break;
            default: out.line(entry.kind, tag, value);
        }
    }
    return out.finish();
}

}  // namespace vantrel
