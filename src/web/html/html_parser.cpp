/*
 * Builds an XML tree from loose HTML in one forward pass. parseHtml converts the input to UTF-8,
 * cleans it and hands it to a TreeBuilder, which takes pieces from an HtmlWalker and treats them
 * as declarations, tags or text. ElementReader makes the elements, while LevelStack holds the ids
 * of the open levels beside the current node; the two have to move together, or later end tags
 * close the wrong element. A tag passes the structure rules, changes the stack, passes the list
 * rules, and then adds its element or moves up.
 */
#include "web/html/html_parser.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "core/ascii.h"
#include "core/html_entities.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_replace.h"
#include "core/utf.h"
#include "core/xml_escape.h"
#include "text/charset/text_conversion.h"
#include "text/html/html_tags.h"
#include "text/html/html_walker.h"
#include "xml/xml_text.h"

namespace vantrel {
namespace {

constexpr size_t npos = std::string_view::npos;
constexpr int kUtf8 = 65001;
// Above this many open levels, run() closes the innermost ones before it reads the next piece, so
// deeper elements become siblings and the tree depth stays bounded.
constexpr size_t kDeepestLevel = 500;
// Limits how many levels one end tag can close on its way to its own; at the limit the search
// stops and takes the level on top.
constexpr int kMostImplicitCloses = 399;

bool isQuote(char c) {
    return c == '"' || c == '\'';
}

// The parameter is unsigned because bytes of multibyte UTF-8 would be negative in a signed char
// and would pass the test for less than 0x20.
bool isXmlControl(unsigned char c) {
    return c < 0x20 && c != '\t' && c != '\n' && c != '\r';
}

// Ill-formed UTF-8 becomes U+FFFD, and control characters that XML cannot hold are left out, so that the document is
// always well-formed. The file separators 0x19, 0x1C and 0x1D are among them.
std::string preparedText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        const size_t start = at;
        // Plain ASCII is copied in whole runs; the loop stops at a control character or at the
        // first byte of a multibyte sequence, which are handled one at a time below.
        while (at < text.size() && static_cast<unsigned char>(text[at]) < 0x80 &&
               !isXmlControl(static_cast<unsigned char>(text[at]))) {
            ++at;
        }
        out.append(text, start, at - start);
        if (at >= text.size()) break;
        if (isXmlControl(static_cast<unsigned char>(text[at]))) {
            ++at;
            continue;
        }
        const size_t sequence = at;
        // decodeUtf8 has to move `at` forward even when it fails, since nothing else in this
        // branch does. U+FFFE and U+FFFF are well-formed UTF-8 but not XML characters, so they are
        // replaced too.
        if (const auto c = decodeUtf8(text, at); c && *c != 0xFFFE && *c != 0xFFFF) {
            out.append(text, sequence, at - sequence);
        } else {
            appendUtf8(out, kReplacementChar);
        }
    }
    return out;
}

// A copy of the tag without the stray quotes that browsers pass over: one right after a closing quote, and one that
// ends an unquoted value.
std::string rawTagText(std::string_view tag) {
    std::string raw;
    raw.reserve(tag.size());
    enum class State { Outside, BeforeValue, Quoted, Unquoted } state = State::Outside;
    char quote = 0;
    bool justClosed = false;
    for (const char c : tag) {
        // The flag lives for one character: it is read and cleared here, and set again only when a
        // quoted value closes.
        const bool afterClose = std::exchange(justClosed, false);
        switch (state) {
            case State::Outside:
                // In href="x"" the second closing quote is dropped and href="x" remains. With a
                // space between the two quotes the flag is already cleared, and the quote is kept.
                if (afterClose && isQuote(c)) continue;
                if (c == '=') state = State::BeforeValue;
                break;
            case State::BeforeValue:
                if (isQuote(c)) {
                    quote = c;
                    state = State::Quoted;
                } else if (!isWhitespace(c)) {
                    state = State::Unquoted;
                }
                break;
            case State::Quoted:
                if (c == quote) {
                    state = State::Outside;
                    justClosed = true;
                }
                break;
            case State::Unquoted:
                // For width=50" the value starts unquoted at 5, so the quote ends it and is left
                // out, giving width=50. A quote of either kind has this effect.
                if (isQuote(c)) {
                    state = State::Outside;
                    continue;
                }
                if (isWhitespace(c) || c == '>') state = State::Outside;
                break;
        }
        raw += c;
    }
    return raw;
}

// Cuts the opening mark, which is four characters for a normal comment and two for other
// declarations, then removes each end mark and the outer space. `raw` needs at least two
// characters, because substr throws when it starts past the end.
std::string commentContent(std::string_view raw) {
    std::string content(raw.substr(raw.starts_with("<!--") ? 4 : 2));
    replaceAllOccurances(content, "-->", "");
    return std::string(trimmed(content));
}

// The keyword is cut by its length without a look at its letters, so its case does not matter. The
// piece has to be at least that long, or substr throws.
std::string doctypeContent(std::string_view raw) {
    std::string content(raw.substr(std::string_view("<!DOCTYPE").size()));
    std::erase(content, '>');
    return std::string(trimmed(content));
}

bool wantsCdata(std::string_view content) {
    return content.find_first_of("\n&") != npos;
}

// The element of a cleaned start tag, read as the lenient XML reader reads it: values lose their quotes and have
// their references decoded, a bare attribute has an empty value, and a repeated name replaces the earlier value.
class ElementReader {
public:
    // Skips the opening '<', so `cleaned` must not be empty. The reader keeps a view into that
    // string, which has to outlive it.
    explicit ElementReader(std::string_view cleaned) : rest_(cleaned.substr(1)) {}

    // False, adding nothing, when the tag has no name that XML can hold.
    bool appendTo(TreeNode& parent) {
        skipSpace();
        const std::string_view name = takeUntil(" \t\r\n/>");
        std::string tag(name);
        keepXmlNameChars(tag);
        // For a name made up of '!' alone the search gives npos, and erase then empties the whole
        // string, which the next line rejects.
        tag.erase(0, tag.find_first_not_of('!'));
        if (tag.empty()) return false;
        TreeNode& element = parent.newChild(tag);
        element.prefixTagStartingWithDigit();
        readAttributes(element);
        return true;
    }

private:
    void readAttributes(TreeNode& element) {
        skipSlashes();
        // skipSlashes runs before each round, so the first character here belongs to a name or is
        // '='. Each round thus takes at least one character and the loop ends, even on input such
        // as "==".
        while (!rest_.empty() && rest_[0] != '>') {
            const std::string_view name = takeUntil(" \t\r\n=/>");
            skipSpace();
            std::string value;
            if (!rest_.empty() && rest_[0] == '=') {
                rest_.remove_prefix(1);
                appendWithReferencesDecoded(value, readValue());
            }
            addAttribute(element, name, std::move(value));
            skipSlashes();
        }
    }

    static void addAttribute(TreeNode& element, std::string_view name, std::string value) {
        std::string legal(name);
        keepXmlNameChars(legal);
        if (legal.empty()) return;
        prefixNameStartingWithDigit(legal);
        // The old attribute has to go before the new one is added, and before `legal` is moved
        // from in the next call.
        element.attributes().removeAttribute(legal);
        element.attributes().addAttribute(std::move(legal), std::move(value));
    }

    std::string_view readValue() {
        skipSpace();
        if (!rest_.empty() && isQuote(rest_[0])) {
            const char quote = rest_[0];
            rest_.remove_prefix(1);
            const std::string_view value = takeUntil(std::string_view(&quote, 1));
            // Without a closing quote the value runs to the end of the tag and nothing is left;
            // remove_prefix on an empty view would be undefined behaviour.
            if (!rest_.empty()) rest_.remove_prefix(1);
            return value;
        }
        // An unquoted value may hold slashes, but one directly before '>' belongs to the tag. For
        // "/x/>" the length is 3, the text from index 2 is "/>", and the value becomes "/x". For
        // "/x/ b>" the value stays "/x/". The test for a length above 0 keeps the subtraction from
        // wrapping around.
        const size_t length = std::min(rest_.find_first_of(" \t\r\n>"), rest_.size());
        const bool endsEmptyTag = length > 0 && rest_.substr(length - 1).starts_with("/>");
        return take(endsEmptyTag ? length - 1 : length);
    }

    void skipSlashes() {
        skipSpace();
        while (!rest_.empty() && rest_[0] == '/') {
            rest_.remove_prefix(1);
            skipSpace();
        }
    }

    void skipSpace() { rest_ = trimmedLeft(rest_); }
    std::string_view take(size_t length) {
        // substr limits the length to what is left, so takeUntil can pass npos and receive the
        // whole rest when no ending is found.
        const std::string_view taken = rest_.substr(0, length);
        rest_.remove_prefix(taken.size());
        return taken;
    }
    std::string_view takeUntil(std::string_view endings) { return take(rest_.find_first_of(endings)); }

    std::string_view rest_;
};

// The ids of the open levels, innermost last, with where each id stands, so that finding the nearest of a few ids
// costs the same at any depth.
class LevelStack {
public:
    size_t size() const { return ids_.size(); }
    bool empty() const { return ids_.empty(); }
    int back() const { return ids_.back(); }

    void push_back(int id) {
        // The position is the size before the append, which is the index that the id is about to
        // get; the two lines cannot be swapped.
        positionsOf(id).push_back(ids_.size());
        ids_.push_back(id);
    }

    void pop_back() {
        // The top level is also the last entry in the position list of its id, so removing both
        // ends keeps the two structures equal. The stack must not be empty.
        positionsOf(ids_.back()).pop_back();
        ids_.pop_back();
    }

    bool contains(int id) const { return !positionsOf(id).empty(); }

    // The number of levels above the nearest of `wanted`, looking down from `skipTop` levels below the top, when it
    // comes before any of `barriers`.
    std::optional<size_t> levelsAbove(std::initializer_list<int> wanted, std::initializer_list<int> barriers,
                                      size_t skipTop) const {
        if (ids_.size() <= skipTop) return std::nullopt;
        // With table, tr, td, b open and td wanted, the limit is 3 and td is found at 2, so one
        // level lies above it. If another table is open inside the td and is a barrier, its higher
        // position makes the result empty.
        const size_t limit = ids_.size() - 1 - skipTop;
        std::optional<size_t> nearest;
        // An empty optional compares as less than one with a value, so max ignores ids that are
        // not open.
        for (const int id : wanted) nearest = std::max(nearest, highestAtOrBelow(id, limit));
        if (!nearest) return std::nullopt;
        for (const int id : barriers) {
            if (highestAtOrBelow(id, limit) > nearest) return std::nullopt;
        }
        return ids_.size() - 1 - *nearest;
    }

private:
    // Every position holds one id, so at most the last position of an id lies above the limit.
    std::optional<size_t> highestAtOrBelow(int id, size_t limit) const {
        const std::vector<size_t>& positions = positionsOf(id);
        // Two looks are enough because the callers skip at most one level. A larger `skipTop`
        // could leave more positions of one id above the limit, and this search would then miss
        // the right one.
        for (auto at = positions.rbegin(); at != positions.rend() && at - positions.rbegin() < 2; ++at) {
            if (*at <= limit) return *at;
        }
        return std::nullopt;
    }

    // Ids outside the flagged range would overrun the array, so html and custom get slots of their
    // own after it. Other ids share the last slot, where contains() cannot tell them apart.
    static size_t slotOf(int id) {
        if (id >= 0 && id < kFlaggedTagIds) return static_cast<size_t>(id);
        return kFlaggedTagIds + (id == kTagHtml ? 0 : id == kTagCustom ? 1 : 2);
    }
    std::vector<size_t>& positionsOf(int id) { return positions_[slotOf(id)]; }
    const std::vector<size_t>& positionsOf(int id) const { return positions_[slotOf(id)]; }

    std::vector<int> ids_;
    std::array<std::vector<size_t>, kFlaggedTagIds + 3> positions_;
};

/// The state of one parse: the current node and, in step with its depth, the ids of the levels opened under the root.
class TreeBuilder {
public:
    // Settings, root and the text behind `html` are held by reference or view and must outlive the
    // builder. The stack starts empty, because the root is not a level.
    TreeBuilder(const _vnHtmlParse& settings, TreeNode& root, std::string_view html)
        : settings_(settings), walker_(html), current_(&root) {}

    void run() {
        while (!walker_.atEnd()) {
            while (stack_.size() > kDeepestLevel) closeLevel();
            // Inside a script or style a '<' is content and not a tag, so everything up to the end
            // tag has to be taken before the walker reads its next piece.
            if ((inScript_ || inStyle_) && !collectScriptContent()) break;
            const auto piece = walker_.next();
            if (!piece) break;
            if (piece->kind == HtmlPieceKind::Comment || piece->kind == HtmlPieceKind::Doctype) {
                addDeclaration(*piece);
            } else {
                handleTag(*piece);
            }
            // Space after an inline tag separates words and stays in the text. After other tags it
            // is skipped, and the flag lets addText put back one space if it joins two runs.
            spaceSkipped_ = !isInlineTag(lastTagId_) && walker_.skipWhitespace();
            if (walker_.atEnd()) break;
            if (walker_.html()[walker_.position()] != '<') addText();
        }
    }

private:
    // Levels

    // Pops one id and moves up, as long as more than one level is open.
    void closeLevel() {
        if (stack_.size() <= 1) return;
        stack_.pop_back();
        if (current_->getParent()) current_ = current_->getParent();
    }

    std::optional<size_t> levelsAbove(std::initializer_list<int> wanted, std::initializer_list<int> barriers,
                                      size_t skipTop = 0) const {
        return stack_.levelsAbove(wanted, barriers, skipTop);
    }

    bool inStack(int id) const { return stack_.contains(id); }

    // Climbing over several elements passes no end tags for them, so the flags that those tags
    // would have cleared are cleared here by element name.
    void clearFlagsLeaving(const TreeNode& node) {
        const std::string& tag = node.getTag();
        if (tag == "p") inP_ = false;
        if (tag == "dd") inDd_ = false;
        if (tag == "dt") inDt_ = false;
        if (tag == "option") inOption_ = false;
        if (tag == "pre") inPre_ = false;
    }

    // Tags

    void handleTag(const HtmlPiece& piece) {
        // Only a quote can be stray.
        const bool quoted = piece.text.find_first_of("\"'") != npos;
        // The temporary string from rawTagText lives until the end of this full expression, so the
        // view on it stays valid during the call.
        std::string cleaned = _vnHtmlHelp::cleanHtmlTag(quoted ? std::string_view(rawTagText(piece.text)) : piece.text);
        HtmlTagKind kind = HtmlTagKind::Start;
        std::string name;
        const int id = getTagId(cleaned, kind, name);
        lastTagId_ = id;
        // This comes before the drop test because it can close levels, and that test asks whether
        // the level of an end tag is still open.
        applyStructureRules(id, kind);
        const bool dropped = isDropped(id, kind);
        bool implicit = false;
        if (!dropped && kind == HtmlTagKind::End && !closeInStack(id, implicit)) return;
        // The id goes on the stack before its element exists. The list rules count on this, and
        // addElement takes it back when no level is opened.
        if (!dropped && kind == HtmlTagKind::Start) stack_.push_back(id);
        applyListRules(id, kind, implicit);
        // A dropped tag has still passed both sets of rules, so it can close levels and change the
        // flags, but it adds no element and no level of its own.
        if (dropped) return;
        if (kind == HtmlTagKind::End) {
            moveUp(id);
        } else {
            addElement(cleaned, id, kind);
        }
    }

    bool isDropped(int id, HtmlTagKind kind) const {
        if (id == kTagCustom && settings_.dropCustomTags) return true;
        if (settings_.isDropped(id)) return true;
        // An end tag without an open level is ignored. This also ensures that closeInStack starts
        // with a stack that is not empty.
        return kind == HtmlTagKind::End && !inStack(id);
    }

    void applyStructureRules(int id, HtmlTagKind kind) {
        const bool start = kind == HtmlTagKind::Start;
        // A cell directly in a table gets a row first: table, td becomes table, tr, td. The row
        // goes under the current node, so with an open tbody it lands there. The test is whether
        // the optional holds a value; a value of 0 counts as found.
        if (id == kTagTd && levelsAbove({kTagTable}, {kTagTr})) {
            current_ = &current_->newChild("tr");
            stack_.push_back(kTagTr);
        }
        if (id == kTagP && start && current_->tagEquals("p") && stack_.size() > 1) closeLevel();
        const bool tableEnd = id == kTagTable && kind == HtmlTagKind::End;
        if (((id == kTagTd || id == kTagTr) && start) || tableEnd) {
            // A new cell or row, or the end of the table, ends the open cell along with all that
            // is open in it. With table, tr, td, b open there is one level above td, so two are
            // closed and tr is current. The barriers keep a nested table from closing the cell
            // around it.
            if (const auto above = levelsAbove({kTagTd, kTagTh}, {kTagTable, kTagTr})) closeLevels(*above + 1);
            if (id == kTagTr || tableEnd) {
                // Runs after the cell has been closed, since td and th are barriers here: a cell
                // that is still open would hide its row.
                if (const auto above = levelsAbove({kTagTr}, {kTagTd, kTagTh, kTagTable})) closeLevels(*above + 1);
            }
        }
        if (id == kTagForm && kind == HtmlTagKind::End) pendingFormClose_ = false;
    }

    void closeLevels(size_t count) {
        for (size_t i = 0; i < count; ++i) closeLevel();
    }

    // Finds the level that an end tag closes and pops its id; false when the tag needs nothing more (a form whose
    // close is put off).
    bool closeInStack(int id, bool& implicit) {
        for (int closes = 0;; ++closes) {
            const int top = stack_.back();
            // Stops at the wanted level, at the last level, which has to remain for the pop below,
            // or at the limit.
            if (top == id || stack_.size() < 2 || closes >= kMostImplicitCloses) break;
            implicit = true;
            if (top == kTagP || (id == kTagTr && top == kTagTd)) {
                closeLevel();
                continue;
            }
            // A list end tag closes whatever is open inside the list, while the other end tags
            // handled here close few levels beyond their own.
            if ((id == kTagOl || id == kTagUl) && inStack(id)) climbToList(id);
            // Carries out a form close that was put off. With div, form, table open, the form end
            // tag only sets the flag; the table end tag closes the table; the div end tag then
            // finds the form on top, closes it and goes on to the div.
            if (top == kTagForm && pendingFormClose_) {
                closeLevel();
                pendingFormClose_ = false;
                continue;
            }
            if (id == kTagForm) {
                pendingFormClose_ = true;
                return false;
            }
            break;
        }
        // The top id goes even when it differs from that of the tag. moveUp then either moves the
        // current node up one level as well, or puts this id back.
        popped_ = stack_.back();
        stack_.pop_back();
        return true;
    }

    void climbToList(int id) {
        const std::string_view list = id == kTagOl ? "ol" : "ul";
        // The node and the ids are moved by separate loops, each to the innermost list of this
        // kind. The caller has made sure that the id is on the stack.
        while (current_->getParent() && !equalsIgnoreCase(current_->getTag(), list)) {
            clearFlagsLeaving(*current_);
            current_ = current_->getParent();
        }
        while (stack_.size() > 1 && stack_.back() != id) stack_.pop_back();
    }

    void applyListRules(int id, HtmlTagKind kind, bool implicit) {
        const bool start = kind == HtmlTagKind::Start;
        const bool end = kind == HtmlTagKind::End;
        // With select, option open, a second option start tag has already made the ids select,
        // option, option. closeLevel takes one option off and moves up to the select, which leaves
        // one id for the new element.
        if (inOption_ && ((id == kTagOption && start) || (id == kTagSelect && end))) {
            closeLevel();
            inOption_ = false;
        }
        const bool definitionBreak = ((id == kTagDt || id == kTagDd) && start) || (id == kTagDl && end);
        if (inDd_ && definitionBreak) {
            closeLevel();
            inDd_ = false;
        }
        if (inDt_ && definitionBreak) {
            closeLevel();
            inDt_ = false;
        }
        const bool closesItem = id == kTagLi || ((id == kTagOl || id == kTagUl) && end && implicit);
        // A start tag that was kept has its own id on top, so one level is skipped to find the
        // older item. With ul, li, b and the new li, climbOutOfItem pops twice and leaves ul, li,
        // with the ul as current node. An item in a nested list does not close the outer one,
        // because the inner ul is a barrier.
        if (closesItem && levelsAbove({kTagLi}, {kTagOl, kTagUl}, end ? 0 : 1)) climbOutOfItem();
        // The flags change only after the tests above have used them; set earlier, the first
        // option start tag would already close a level.
        setFlag(inP_, id == kTagP, kind, true);
        setFlag(inOption_, id == kTagOption, kind, true);
        setFlag(inDd_, id == kTagDd, kind, true);
        setFlag(inDt_, id == kTagDt, kind, true);
        setFlag(inPre_, id == kTagPre, kind, false);
        setFlag(inScript_, id == kTagScript, kind, false);
        setFlag(inStyle_, id == kTagStyle, kind, false);
    }

    // A start tag sets the flag and an end tag clears it; an empty-element tag clears it only when `emptyClears`.
    static void setFlag(bool& flag, bool matches, HtmlTagKind kind, bool emptyClears) {
        if (!matches) return;
        if (kind == HtmlTagKind::Start) flag = true;
        if (kind == HtmlTagKind::End || (kind == HtmlTagKind::Empty && emptyClears)) flag = false;
    }

    void climbOutOfItem() {
        while (current_->getParent()) {
            const bool leavesItem = current_->tagEquals("li");
            clearFlagsLeaving(*current_);
            if (!stack_.empty()) stack_.pop_back();
            current_ = current_->getParent();
            if (leavesItem) return;
        }
    }

    void addElement(const std::string& cleaned, int id, HtmlTagKind kind) {
        const bool opens = kind == HtmlTagKind::Start && isContainerTag(id);
        ElementReader reader(cleaned);
        TreeNode& parent = *current_;
        // appendTo has to be the left operand: it must run for tags that open no level, such as
        // br, as their element is added all the same.
        if (reader.appendTo(parent) && opens) {
            current_ = parent.getLastChild();
            return;
        }
        // Takes back the id that handleTag pushed, because the tag opened no level or had no
        // usable name. Empty-element tags were not pushed.
        if (kind == HtmlTagKind::Start && !stack_.empty()) stack_.pop_back();
    }

    void moveUp(int id) {
        const std::optional<int> popped = std::exchange(popped_, std::nullopt);
        if (!isContainerTag(id)) {
            if (popped) stack_.push_back(*popped);
            return;
        }
        std::string_view mustBe;
        switch (id) {
            case kTagBody: mustBe = "body"; break;
            case kTagHtml: mustBe = "html"; break;
            case kTagTable: mustBe = "table"; break;
            case kTagTr: mustBe = "tr"; break;
            case kTagTd: mustBe = "td"; break;
            default: break;
        }
        // These tags close nothing unless their own element is current. For a td end tag with b
        // still open inside the td, the node stays and the id of b is put back; the next cell, row
        // or table end closes both.
        const bool moves = current_->getParent() && (mustBe.empty() || current_->tagEquals(mustBe));
        if (moves) {
            current_ = current_->getParent();
        } else if (popped) {
            stack_.push_back(*popped);
        }
    }

    // Comments and declarations

    void addDeclaration(const HtmlPiece& piece) {
        const bool doctype = piece.kind == HtmlPieceKind::Doctype;
        // The setting concerns comments alone, so a doctype is kept even when they are dropped.
        if (!doctype && settings_.dropsComments()) return;
        const std::string content = doctype ? doctypeContent(piece.text) : commentContent(piece.text);
        TreeNode& node = current_->newChild(doctype ? "doctype" : "comment");
        node.setCdata(wantsCdata(content));
        node.setContent(content);
    }

    // Text

    void addText() {
        const bool raw = inScript_ || inStyle_;
        // run() has checked that more text follows and that it does not start with '<', so the
        // walker's next piece can be read without a test.
        const std::string_view text =
            raw ? walker_.rawTextUntilEndTag(inScript_ ? "script" : "style") : walker_.next()->text;
        if (text.empty()) return;
        TreeNode* last = current_->getLastChild();
        // Text around a dropped tag grows into one node: with b dropped, "one ", "two" and "
        // three" end up as "one two three".
        if (last && last->tagEquals("text")) {
            if (spaceSkipped_) last->appendContent(" ");
            last->appendContent(raw || last->getCdataFlag() ? std::string(text) : settings_.decodeEntities(text));
            return;
        }
        TreeNode& node = current_->newChild("text");
        // Preformatted and script text is stored as it stands, so its character references are not
        // decoded.
        if (inPre_ || raw) {
            node.setCdata(true);
            node.setRawContent(std::string(text));
            return;
        }
        // Decoding comes first, so that references XML does not define, such as "&eacute;", become
        // characters before '&' and '<' are escaped. "&lt;" turns into '<' and then back into
        // "&lt;".
        std::string stored = settings_.decodeEntities(text);
        escapeXml(stored);
        node.setRawContent(std::move(stored));
    }

    // At a '<' inside a script or style: the content up to its end tag goes to the element itself. False when the
    // text ends first.
    bool collectScriptContent() {
        const std::string_view content = walker_.rawTextUntilEndTag(inScript_ ? "script" : "style");
        // Content is empty when the end tag follows directly, as it does after addText has stored
        // a script's text in a child; the element is then left alone.
        if (!content.empty()) {
            if (current_->hasContent()) current_->appendContent(" ");
            current_->setCdata(true);
            current_->appendContent(content);
        }
        return !walker_.atEnd();
    }

    const _vnHtmlParse& settings_;
    HtmlWalker walker_;
    TreeNode* current_;
    LevelStack stack_;
    // Comments and doctypes do not change this, so the space after them is judged by the tag
    // before them.
    int lastTagId_ = 0;
    bool spaceSkipped_ = false;
    std::optional<int> popped_;  // by the search of the last end tag
    bool inScript_ = false, inStyle_ = false, inPre_ = false, inP_ = false, inDt_ = false, inDd_ = false,
         inOption_ = false, pendingFormClose_ = false;
};

}  // namespace

// Formatting tags are dropped by default, so their text joins the text around them until
// undropTextFormattingTags is called.
_vnHtmlParse::_vnHtmlParse() {
    dropTextFormattingTags();
}

XmlHandle _vnHtmlParse::parseHtml(std::string_view html, int codePage, LogBase& log) const {
    LogContextExitor context(log, "parseHtml");
    std::string text(html);
    // Conversion has to come before preparedText, which reads the bytes as UTF-8.
    if (codePage != kUtf8) convertEncoding(text, codePage, kUtf8, log);
    text = preparedText(text);

    XmlHandle root("root");
    const size_t firstTag = text.find('<');
    if (firstTag == npos) {
        root->newChild("text").setContent(decodeEntities(text));
        return root;
    }
    // Parsing starts at the first '<', so text before it does not enter the tree. The builder
    // works on a view of `text`, which must not change while it runs.
    TreeBuilder(*this, *root, std::string_view(text).substr(firstTag)).run();
    return root;
}

std::string _vnHtmlParse::decodeEntities(std::string_view text) const {
    if (text.find('&') == npos) return std::string(text);
    EntityDecoding options;
    options.names = EntityNames::Latin1;
    options.upperCaseX = false;
    switch (nbsp_) {
        case 0: options.nbsp = NbspAs::Space; break;
        case 1: options.nbsp = NbspAs::NoBreakSpace; break;
        case 2: options.nbsp = NbspAs::Nothing; break;
        default: options.nbsp = NbspAs::Kept; break;
    }
    std::string decoded = entityDecoded(text, options);
    // A reference to a control character would leave a document that XML cannot read.
    for (size_t at = 0; at < decoded.size(); ++at) {
        if (!isXmlControl(static_cast<unsigned char>(decoded[at]))) continue;
        // One byte becomes the three of U+FFFD, and the index skips the added two. In "a",
        // control, "b" the control at 1 is replaced, and the loop goes on at 4 with "b".
        decoded.replace(at, 1, "\xEF\xBF\xBD");
        at += 2;
    }
    return decoded;
}

bool _vnHtmlParse::isDropped(int id) const {
    // The range test also covers html and custom tags, whose ids have no place in the array;
    // custom tags have their own switch.
    return id >= 0 && id < kFlaggedTagIds && dropped_[id];
}

void _vnHtmlParse::setDropped(std::string_view name, bool dropped) {
    // The name is dressed up as a tag so that getTagId maps it just as it does in a parse: "DIV"
    // becomes "<div>" and gives the id of div. Ids outside the array are ignored without notice.
    std::string tag = "<" + std::string(name) + ">";
    std::erase(tag, ' ');
    tag = lowerAscii(tag);
    // Tested before the lookup because comments have no tag id: the name would come out as a
    // custom tag and have no effect.
    if (tag == "<comment>") {
        dropComments_ = dropped;
        return;
    }
    HtmlTagKind kind = HtmlTagKind::Start;
    std::string tagName;
    const int id = getTagId(tag, kind, tagName);
    if (id >= 0 && id < kFlaggedTagIds) dropped_[id] = dropped;
}

void _vnHtmlParse::setTextFormattingDropped(bool dropped) {
    for (int id = 0; id < kFlaggedTagIds; ++id) {
        if (isTextFormattingTag(id)) dropped_[id] = dropped;
    }
}

}  // namespace vantrel
