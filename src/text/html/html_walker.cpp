/*
 * Splits HTML into consecutive pieces (text, tags, comments and doctypes) without copying, and
 * splits a tag into its attributes. The walker looks at the character at its position, hands a '<'
 * on to the reader for tags or the one for declarations, and moves past the piece that it returns.
 * Markup that never ends stops it for good. Pieces and attributes are views, so the HTML must
 * outlive them, and their offsets lead back into it.
 */
#include "text/html/html_walker.h"

#include <algorithm>

#include "core/ascii.h"

namespace vantrel {
namespace {

constexpr size_t npos = std::string_view::npos;
constexpr std::string_view kCommentOpen = "<!--";
constexpr std::string_view kCommentClose = "-->";
constexpr std::string_view kDoctype = "<!DOCTYPE";

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool isQuote(char c) {
    return c == '"' || c == '\'';
}

bool endsName(char c) {
    return isSpace(c) || c == '>' || c == '/' || c == '=';
}

// The result points into `tag` even when it is empty, because the constructor of HtmlAttributes
// computes an offset from its address. White space before the name is skipped, so "</ p>" gives p.
std::string_view tagName(std::string_view tag) {
    size_t at = std::min<size_t>(tag.starts_with("</") ? 2 : 1, tag.size());
    while (at < tag.size() && isSpace(tag[at])) ++at;
    const size_t start = at;
    while (at < tag.size() && !isSpace(tag[at]) && tag[at] != '>' && tag[at] != '/') ++at;
    return tag.substr(start, at - start);
}

HtmlPieceKind tagKind(std::string_view tag) {
    if (tag.starts_with("</")) return HtmlPieceKind::EndTag;
    // Only the character before the '>' counts. <a href=x/> is therefore an EmptyTag, although
    // HtmlAttributes reads its value as "x/". The size test keeps the index in range.
    return tag.size() >= 3 && tag[tag.size() - 2] == '/' ? HtmlPieceKind::EmptyTag : HtmlPieceKind::StartTag;
}

}  // namespace

// Gives the position after the '>'. In <a title="x>y"> the first '>' is inside a quoted value and
// is passed over. A quote hides a '>' only when it opens a value after '=', so in <a "b> the tag
// ends at the '>'.
std::optional<size_t> findTagEnd(std::string_view html, size_t lt) {
    // Outside a value, '=' starts one; a quoted value hides '>', an unquoted one ends at white space.
    enum class State { Outside, BeforeValue, Quoted, Unquoted } state = State::Outside;
    char quote = 0;
    for (size_t at = lt + 1; at < html.size(); ++at) {
        const char c = html[at];
        switch (state) {
            case State::Outside:
                if (c == '>') return at + 1;
                if (c == '=') state = State::BeforeValue;
                break;
            case State::BeforeValue:
                if (isSpace(c)) break;
                if (isQuote(c)) {
                    quote = c;
                    state = State::Quoted;
                } else if (c == '>') {
                    return at + 1;
                } else {
                    state = State::Unquoted;
                }
                break;
            case State::Quoted:
                if (c == quote) state = State::Outside;
                break;
            case State::Unquoted:
                if (c == '>') return at + 1;
                if (isSpace(c) || isQuote(c)) state = State::Outside;
                break;
        }
    }
    return std::nullopt;
}

// Reading starts right after the tag name. `offset` is where the tag lies in the larger text and
// is added to each reported value position.
HtmlAttributes::HtmlAttributes(std::string_view tag, size_t offset)
    : tag_(tag), offset_(offset), at_(tagName(tag).data() - tag.data() + tagName(tag).size()) {}

std::optional<HtmlAttribute> HtmlAttributes::next() {
    const auto skip = [this](auto&& unwanted) {
        while (at_ < tag_.size() && unwanted(tag_[at_])) ++at_;
    };
    // Slashes and stray quotes between attributes are no part of a name. After this only '=' can
    // stand where a name should begin.
    skip([](char c) { return isSpace(c) || c == '/' || isQuote(c); });
    if (at_ >= tag_.size() || tag_[at_] == '>') return std::nullopt;

    HtmlAttribute attribute;
    const size_t nameStart = at_;
    skip([](char c) { return !endsName(c); });
    // The step also guarantees progress; otherwise next() would return the same empty name
    // forever.
    if (at_ == nameStart) ++at_;  // a stray '=' names nothing
    attribute.name = tag_.substr(nameStart, at_ - nameStart);
    // For an attribute without a value this stays the position just after its name.
    attribute.valueBegin = offset_ + at_;
    skip(isSpace);
    if (at_ >= tag_.size() || tag_[at_] != '=' || attribute.name == "=") return attribute;

    ++at_;
    skip(isSpace);
    attribute.hasValue = true;
    if (at_ < tag_.size() && isQuote(tag_[at_])) {
        attribute.quote = tag_[at_++];
        const size_t close = std::min(tag_.find(attribute.quote, at_), tag_.size());
        attribute.value = tag_.substr(at_, close - at_);
        // The first character inside the quotes. For <a id="x"> at offset 10 the x has index 7,
        // which gives 17. An unclosed quote makes the rest of the tag the value.
        attribute.valueBegin = offset_ + at_;
        at_ = std::min(close + 1, tag_.size());
        return attribute;
    }
    const size_t start = at_;
    // A slash does not end an unquoted value, so paths such as href=/a/b stay whole.
    skip([](char c) { return !isSpace(c) && c != '>'; });
    attribute.value = tag_.substr(start, at_ - start);
    attribute.valueBegin = offset_ + start;
    return attribute;
}

std::optional<HtmlAttribute> HtmlAttributes::find(std::string_view name) const {
    // Works on a copy, so the position of this object does not move. The search begins at that
    // position: attributes that next() has already returned are not found. Of several with the
    // same name the first wins.
    HtmlAttributes all = *this;
    for (auto attribute = all.next(); attribute; attribute = all.next()) {
        if (equalsIgnoreCase(attribute->name, name)) return attribute;
    }
    return std::nullopt;
}

bool HtmlPiece::is(std::string_view tagName) const {
    return equalsIgnoreCase(name, tagName);
}

std::string_view HtmlPiece::inner() const {
    std::string_view inside = text;
    if (kind == HtmlPieceKind::Doctype) {
        inside.remove_prefix(kDoctype.size());
    } else if (kind == HtmlPieceKind::Comment) {
        inside.remove_prefix(inside.starts_with(kCommentOpen) ? kCommentOpen.size() : 2);
    } else {
        return {};
    }
    // The opening is removed first, so the two marks cannot share characters. Of "<!-->" only '>'
    // is left by now, and the branch below takes it off to give an empty text.
    if (inside.ends_with(kCommentClose) && kind == HtmlPieceKind::Comment) {
        inside.remove_suffix(kCommentClose.size());
    } else if (inside.ends_with('>')) {
        inside.remove_suffix(1);
    }
    return inside;
}

HtmlWalker::HtmlWalker(std::string_view html, size_t start) : html_(html), at_(std::min(start, html.size())) {}

std::optional<HtmlPiece> HtmlWalker::next() {
    // Once markup without an end has been met, every later call returns nothing, and `at_` stays
    // on its '<'.
    if (stopped_ || atEnd()) return std::nullopt;
    if (html_[at_] == '<') return readMarkup();
    // The first character is not '<' here, so a text piece is never empty.
    const size_t end = std::min(html_.find('<', at_), html_.size());
    HtmlPiece piece{HtmlPieceKind::Text, at_, html_.substr(at_, end - at_), {}};
    at_ = end;
    return piece;
}

std::optional<HtmlPiece> HtmlWalker::readMarkup() {
    if (html_.substr(at_).starts_with("<!")) return readDeclaration();
    const auto end = findTagEnd(html_, at_);
    if (!end) {
        stopped_ = true;
        return std::nullopt;
    }
    const std::string_view tag = html_.substr(at_, *end - at_);
    HtmlPiece piece{tagKind(tag), at_, tag, tagName(tag)};
    at_ = *end;
    return piece;
}

std::optional<HtmlPiece> HtmlWalker::readDeclaration() {
    const std::string_view rest = html_.substr(at_);
    const bool doctype = beginsWithIgnoreCase(rest, kDoctype);
    size_t end = npos;
    if (!doctype) {
        // Anything but a doctype runs to the next "-->", even past a '>'. The plain '>' below
        // serves a doctype, and other declarations only when no "-->" follows.
        if (const auto close = findCommentClose(at_ + 2)) end = *close + kCommentClose.size();
    }
    if (end == npos) {
        const size_t gt = html_.find('>', at_ + 2);
        if (gt == npos) {
            stopped_ = true;
            return std::nullopt;
        }
        end = gt + 1;
    }
    HtmlPiece piece{doctype ? HtmlPieceKind::Doctype : HtmlPieceKind::Comment, at_, html_.substr(at_, end - at_), {}};
    at_ = end;
    return piece;
}

std::optional<size_t> HtmlWalker::findCommentClose(size_t from) {
    // The last result still holds if that search began no later than `from` and found nothing, or
    // found a place not before `from`. A search from 10 that found 50 answers for 30 but not for
    // 60. Without this, a text with many "<!" and no "-->" would be scanned to its end for each of
    // them.
    const bool searched = commentSearchFrom_ != npos && commentSearchFrom_ <= from;
    if (!searched || (nextCommentClose_ != npos && nextCommentClose_ < from)) {
        commentSearchFrom_ = from;
        nextCommentClose_ = html_.find(kCommentClose, from);
    }
    if (nextCommentClose_ == npos) return std::nullopt;
    return nextCommentClose_;
}

// For content in which '<' is not markup, such as that of a script, to be called right after its
// start tag. `at_` is left on the "</", so that next() returns the end tag; without one, all the
// rest is taken.
std::string_view HtmlWalker::rawTextUntilEndTag(std::string_view tagName) {
    const size_t start = at_;
    size_t at = start;
    while ((at = html_.find("</", at)) != npos) {
        const std::string_view after = html_.substr(at + 2);
        // The name must end here too, so "</scripts>" does not close a script.
        if (beginsWithIgnoreCase(after, tagName) &&
            (after.size() == tagName.size() || endsName(after[tagName.size()]))) {
            break;
        }
        at += 2;
    }
    at_ = at == npos ? html_.size() : at;
    return html_.substr(start, at_ - start);
}

// Blanks skipped here appear in no piece: the next text starts after them, and blanks alone before
// a tag give no text piece at all.
bool HtmlWalker::skipWhitespace() {
    const size_t start = at_;
    while (at_ < html_.size() && isSpace(html_[at_])) ++at_;
    return at_ != start;
}

}  // namespace vantrel
