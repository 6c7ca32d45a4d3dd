/*
 * Maps a tag's text to a numeric id and sorts ids into container, inline and text formatting tags.
 * getTagId cuts out the name, lower-cases it, works out the kind of tag, and lets idOfName choose
 * an id by first letter and then by short prefixes. The three class tests look the id up in flag
 * tables built at compile time. There is no changing state, so the functions can be called in any
 * order.
 */
#include "web/html/html_tag_ids.h"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "core/ascii.h"

namespace vantrel {
namespace {

// The slash is among the endings so that "<br/>" gives the name "br".
constexpr std::string_view kNameEnd = " \t\r\n>/";

struct Prefix {
    std::string_view text;
    int id;
};

// The first prefix that the name begins with wins.
int byPrefix(std::string_view name, std::initializer_list<Prefix> prefixes) {
    // Because the first match wins, a longer prefix has to stand before a shorter one that it
    // contains: "basef" before "base", "colg" before "col", "frames" before "fram". Swapped, a
    // frameset would be taken for a frame.
    for (const Prefix& prefix : prefixes) {
        if (name.starts_with(prefix.text)) return prefix.id;
    }
    return kTagCustom;
}

// `name` is lower case and not empty; `c1` and `c2` are its second and third characters, or 0.
int idOfName(std::string_view name) {
    // A missing character reads as 0, which equals none of the letters tested below, so short
    // names need no length checks of their own.
    const char c1 = name.size() > 1 ? name[1] : 0;
    const char c2 = name.size() > 2 ? name[2] : 0;
    const bool single = name.size() == 1;
    switch (name[0]) {
        case 'a':
            if (single) return kTagA;
            return byPrefix(name, {{"area", kTagArea}, {"address", kTagAddress}, {"applet", kTagApplet}});
        case 'b':
            if (single) return kTagB;
            // Tests on the second letter alone accept any ending: each name that begins with "br"
            // gets the id of br. They come before the prefix list and take precedence over it.
            if (c1 == 'r') return kTagBr;
            if (c1 == 'i') return kTagBig;
            return byPrefix(name, {{"body", kTagBody},
                                   {"basef", kTagBasefont},
                                   {"base", kTagBase},
                                   {"block", kTagBlockquote},
                                   {"bgso", kTagBgsound},
                                   {"blin", kTagBlink},
                                   {"butt", kTagButton}});
        case 'c':
            return byPrefix(name, {{"cent", kTagCenter},
                                   {"capt", kTagCaption},
                                   {"colg", kTagColgroup},
                                   {"col", kTagCol},
                                   {"cite", kTagCite}});
        case 'd':
            if (c1 == 'l') return kTagDl;
            if (c1 == 't') return kTagDt;
            if (c1 == 'd') return kTagDd;
            if (c1 == 'i' && c2 == 'v') return kTagDiv;
            if (c1 == 'i' && c2 == 'r') return kTagDir;
            return c1 == 'e' ? kTagDel : kTagCustom;
        case 'e':
            if (c1 != 'm') return kTagCustom;
            // The third letter decides: "embed" has a 'b' there, and other names beginning with
            // "em" count as em.
            return c2 == 'b' ? kTagEmbed : kTagEm;
        case 'f':
            if (c1 == 'o' && c2 == 'n') return kTagFont;
            if (c1 == 'o' && c2 == 'r') return kTagForm;
            return byPrefix(name, {{"frames", kTagFrameset}, {"fram", kTagFrame}, {"fiel", kTagFieldset}});
        case 'h':
            // Relies on the six heading ids being consecutive and in order: "h3" gives kTagH1 + 2.
            if (c1 >= '1' && c1 <= '6') return kTagH1 + (c1 - '1');
            if (c1 == 'r') return kTagHr;
            if (c1 == 't') return kTagHtml;
            return c1 == 'e' ? kTagHead : kTagCustom;
        case 'i':
            if (single) return kTagI;
            if (c1 == 'm') return kTagImg;
            if (name.starts_with("input")) return kTagInput;
            if (c1 == 'f') return kTagIframe;
            return byPrefix(name, {{"isindex", kTagIsindex}, {"ins", kTagIns}, {"ilay", kTagIlayer}});
        case 'k': return kTagK;
        case 'l':
            // Has to come before the test on the second letter, which would turn "link" into a
            // list item.
            if (name.starts_with("link")) return kTagLink;
            if (c1 == 'i') return kTagLi;
            return byPrefix(name, {{"lab", kTagLabel}, {"lay", kTagLayer}, {"leg", kTagLegend}});
        case 'm':
            return byPrefix(name, {{"meta", kTagMeta},
                                   {"mso:div", kTagMsoDiv},
                                   {"map", kTagMap},
                                   {"menu", kTagMenu},
                                   {"mar", kTagMarquee},
                                   {"mul", kTagMulticol}});
        case 'n':
            return byPrefix(name, {{"nos", kTagNoscript},
                                   {"nof", kTagNoframes},
                                   {"nob", kTagNobr},
                                   {"noe", kTagNoembed},
                                   {"nol", kTagNolayer}});
        case 'o':
            return byPrefix(name, {{"opti", kTagOption}, {"obj", kTagObject}, {"ol", kTagOl}, {"optg", kTagOptgroup}});
        case 'p':
            if (single) return kTagP;
            return byPrefix(name, {{"pre", kTagPre}, {"param", kTagParam}});
        case 's':
            if (single) return kTagS;
            // Has to come before the test for 'p', which would make "spacer" a span.
            if (name.starts_with("spac")) return kTagSpacer;
            if (c1 == 'p') return kTagSpan;
            return byPrefix(name, {{"strong", kTagStrong},
                                   {"script", kTagScript},
                                   {"style", kTagStyle},
                                   {"sele", kTagSelect},
                                   {"smal", kTagSmall},
                                   {"strik", kTagStrike},
                                   {"sub", kTagSub},
                                   {"sup", kTagSup},
                                   {"serv", kTagServer}});
        case 't':
            if (c1 == 'r') return kTagTr;
            if (c1 == 'd') return kTagTd;
            if (name.starts_with("table")) return kTagTable;
            // Must precede the test for 'h', which takes the other names beginning with "th" as
            // header cells.
            if (name.starts_with("thead")) return kTagThead;
            if (c1 == 'h') return kTagTh;
            if (const int id = byPrefix(
                    name, {{"title", kTagTitle}, {"tfoot", kTagTfoot}, {"texta", kTagTextarea}, {"tbody", kTagTbody}});
                id != kTagCustom) {
                return id;
            }
            // Reached when no prefix matched, so a second 't' gives tt and other names are custom.
            return c1 == 't' ? kTagTt : kTagCustom;
        case 'u':
            if (single) return kTagU;
            return c1 == 'l' ? kTagUl : kTagCustom;
        case 'v': return kTagV;
        case 'w': return kTagW;
        default: return kTagCustom;
    }
}

// Start tags of these ids open a level that later content goes into. Others, such as br, hr, img
// and input, add an element and leave the current node where it is. A tag moved in or out of this
// list changes the nesting of all that follows it.
constexpr int kContainers[] = {
    kTagHead,  kTagTitle,    kTagBody,     kTagAddress,  kTagBlockquote, kTagCenter,  kTagDiv,      kTagP,
    kTagH1,    kTagH2,       kTagH3,       kTagH4,       kTagH5,         kTagH6,      kTagA,        kTagPre,
    kTagForm,  kTagSelect,   kTagOption,   kTagTextarea, kTagDl,         kTagDt,      kTagDd,       kTagOl,
    kTagUl,    kTagDir,      kTagMenu,     kTagLi,       kTagTable,      kTagCaption, kTagColgroup, kTagThead,
    kTagTbody, kTagTfoot,    kTagTr,       kTagTd,       kTagTh,         kTagApplet,  kTagB,        kTagBig,
    kTagFont,  kTagI,        kTagS,        kTagSmall,    kTagSpan,       kTagStrike,  kTagSub,      kTagSup,
    kTagTt,    kTagU,        kTagEm,       kTagStrong,   kTagCite,       kTagV,       kTagMap,      kTagDel,
    kTagIns,   kTagNoscript, kTagFrameset, kTagNoframes, kTagLabel,      kTagMsoDiv,  kTagScript,   kTagStyle};

// The tree builder keeps the white space that follows one of these tags and skips it after others.
// With pre in the list, leading space in preformatted text survives.
constexpr int kInline[] = {kTagPre,    kTagA,  kTagB,    kTagI,    kTagBr,  kTagU,  kTagStrike, kTagSub,   kTagSup,
                           kTagStrong, kTagEm, kTagSpan, kTagFont, kTagBig, kTagTt, kTagSmall,  kTagCenter};

// The group that the parser drops or restores in one call. It includes br and center, so these too
// give no element while the group is dropped.
constexpr int kTextFormatting[] = {kTagB,   kTagBig, kTagFont, kTagI,      kTagS,  kTagSmall, kTagStrike, kTagSub,
                                   kTagSup, kTagTt,  kTagU,    kTagCenter, kTagBr, kTagEm,    kTagStrong};

// The tables below are evaluated at compile time, so an id outside the range stops the build
// instead of writing past the array.
constexpr std::array<bool, kFlaggedTagIds> flagsOf(std::span<const int> ids) {
    std::array<bool, kFlaggedTagIds> flags{};
    for (const int id : ids) flags[id] = true;
    return flags;
}

constexpr auto kContainerFlags = flagsOf(kContainers);
constexpr auto kInlineFlags = flagsOf(kInline);
constexpr auto kTextFormattingFlags = flagsOf(kTextFormatting);

}  // namespace

int getTagId(std::string& tagText, HtmlTagKind& kind, std::string& name) {
    // On this return `kind` and `name` keep the values the caller gave them.
    if (!tagText.starts_with('<') || !tagText.ends_with('>')) return kNotATag;
    const bool end = tagText.size() > 1 && tagText[1] == '/';
    const size_t start = end ? 2 : 1;
    const size_t stop = std::min(tagText.find_first_of(kNameEnd, start), tagText.size());
    // Changes the caller's text in place, so an element read from it later also has a lower-case
    // name. Attribute names and values keep their case.
    for (size_t at = start; at < stop; ++at) tagText[at] = toLowerAscii(tagText[at]);
    name.assign(tagText, start, stop - start);
    // The leading slash is tested first, so "</p/>" is an end tag. Otherwise a slash right before
    // '>' makes an empty-element tag: in "<br/>" it stands at index 3 of 5 characters.
    if (end) {
        kind = HtmlTagKind::End;
    } else {
        kind = tagText.size() >= 2 && tagText[tagText.size() - 2] == '/' ? HtmlTagKind::Empty : HtmlTagKind::Start;
    }
    // idOfName reads the first character without a check, so an empty name, as in "<>" or "</>",
    // is answered here.
    return name.empty() ? kTagCustom : idOfName(name);
}

bool isContainerTag(int id) {
    // html and custom are compared by id because they are not in the flag table; both open a
    // level.
    return id == kTagHtml || id == kTagCustom || (id >= 0 && id < kFlaggedTagIds && kContainerFlags[id]);
}

bool isInlineTag(int id) {
    // The range test comes first, so custom tags and text that is no tag give false without
    // touching the table.
    return id >= 0 && id < kFlaggedTagIds && kInlineFlags[id];
}

bool isTextFormattingTag(int id) {
    return id >= 0 && id < kFlaggedTagIds && kTextFormattingFlags[id];
}

}  // namespace vantrel
