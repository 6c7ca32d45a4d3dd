// Walking an HTML text as a row of pieces (text runs, tags, comments, declarations), all views into the text.
// Nothing is copied and nothing fails: a tag that never closes ends the walk, and what cannot be a tag is text.
// The markup must be ASCII; other bytes pass through as they are.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace vantrel {

enum class HtmlPieceKind : unsigned char {
    Text,      ///< the characters up to the next '<'
    StartTag,  ///< <name ...>
    EndTag,    ///< </name ...>
    EmptyTag,  ///< <name ... />
    Comment,   ///< any "<!" construct other than a DOCTYPE, through its "-->" or else its '>'
    Doctype,   ///< <!DOCTYPE ...>
};

/// One attribute of a tag as written. Offsets count from the start of the walked text, so that a pass can replace a
/// value in place.
struct HtmlAttribute {
    std::string_view name;
    std::string_view value;  ///< without its quotes; empty for a bare attribute
    size_t valueBegin = 0;   ///< where `value` starts in the walked text (the name's end for a bare attribute)
    char quote = 0;          ///< '"', '\'' or 0 for an unquoted or bare value
    bool hasValue = false;
};

/// The attributes of one tag, read in order. Names are compared without regard to ASCII case.
class HtmlAttributes {
public:
    /// `tag` is the whole tag text from '<' to '>', `offset` its position in the walked text.
    HtmlAttributes(std::string_view tag, size_t offset);

    /// The next attribute, or nothing after the last.
    std::optional<HtmlAttribute> next();
    /// The first attribute with this name.
    [[nodiscard]] std::optional<HtmlAttribute> find(std::string_view name) const;

private:
    std::string_view tag_;
    size_t offset_;
    size_t at_;
};

struct HtmlPiece {
    HtmlPieceKind kind = HtmlPieceKind::Text;
    size_t begin = 0;       ///< in the walked text
    std::string_view text;  ///< the whole piece: from '<' through '>' for a tag
    std::string_view name;  ///< a tag's name as written; empty for text, comments and declarations

    [[nodiscard]] bool isTag() const {
        return kind == HtmlPieceKind::StartTag || kind == HtmlPieceKind::EndTag || kind == HtmlPieceKind::EmptyTag;
    }
    [[nodiscard]] size_t end() const { return begin + text.size(); }
    /// The name compared without regard to ASCII case.
    [[nodiscard]] bool is(std::string_view tagName) const;
    [[nodiscard]] HtmlAttributes attributes() const { return HtmlAttributes(text, begin); }
    /// The text inside a comment's markers, or a declaration's text after its keyword; untrimmed.
    [[nodiscard]] std::string_view inner() const;
};

/// Reads the pieces of a text one after the other. Every '<' starts markup, and a tag ends at the first '>' outside a
/// quoted attribute value. Every step is linear in the text.
class HtmlWalker {
public:
    explicit HtmlWalker(std::string_view html, size_t start = 0);

    /// The next piece, or nothing at the end of the text or at a tag (or comment) that never closes; `stopped()`
    /// tells the two apart.
    std::optional<HtmlPiece> next();

    /// The raw text of a script or style element: everything up to "</" + `tagName` (any case), which is left for
    /// `next()`. Empty when that end tag follows at once; the rest of the text when it never comes.
    std::string_view rawTextUntilEndTag(std::string_view tagName);

    /// Skips spaces, tabs, CRs and LFs; true when there were any.
    bool skipWhitespace();

    [[nodiscard]] size_t position() const { return at_; }
    [[nodiscard]] bool atEnd() const { return at_ >= html_.size(); }
    /// True when the walk ended at an unterminated tag or comment rather than at the end of the text.
    [[nodiscard]] bool stopped() const { return stopped_; }
    [[nodiscard]] std::string_view html() const { return html_; }

private:
    std::optional<HtmlPiece> readMarkup();
    std::optional<HtmlPiece> readDeclaration();
    std::optional<size_t> findCommentClose(size_t from);

    std::string_view html_;
    size_t at_;
    bool stopped_ = false;
    // Where the first "-->" at or after `commentSearchFrom_` lies (npos: nowhere), so that searches from many "<!"
    // stay linear.
    size_t commentSearchFrom_ = std::string_view::npos;
    size_t nextCommentClose_ = std::string_view::npos;
};

/// The end of a tag that starts at `lt`: the position after its first '>' outside a quoted attribute value, or
/// nothing when there is none.
std::optional<size_t> findTagEnd(std::string_view html, size_t lt);

}  // namespace vantrel
