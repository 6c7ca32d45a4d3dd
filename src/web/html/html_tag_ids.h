// The tags that the HTML parser knows, found by the first letters of their names, and what each one does.
#pragma once

#include <string>

namespace vantrel {

/// A tag's number. Names that merely begin like a known tag get its number and follow its rules.
enum HtmlTagId : int {
    kTagHead = 1,
    kTagMeta,
    kTagBody,
    kTagTitle,
    kTagBase,
    kTagIsindex,
    kTagLink,
    kTagScript,
    kTagStyle,
    kTagAddress,
    kTagBlockquote = 12,
    kTagCenter,
    kTagDiv,
    kTagHr,
    kTagP,
    kTagH1,
    kTagH2,
    kTagH3,
    kTagH4,
    kTagH5,
    kTagH6,
    kTagA,
    kTagPre,
    kTagForm,
    kTagInput,
    kTagSelect,
    kTagOption,
    kTagTextarea,
    kTagDl,
    kTagDt,
    kTagDd,
    kTagOl,
    kTagUl,
    kTagDir,
    kTagMenu,
    kTagLi,
    kTagTable,
    kTagCaption,
    kTagCol,
    kTagColgroup,
    kTagThead,
    kTagTbody,
    kTagTfoot,
    kTagTr,
    kTagTd,
    kTagTh,
    kTagApplet,
    kTagParam,
    kTagImg,
    kTagB,
    kTagBig,
    kTagFont,
    kTagI,
    kTagS,
    kTagSmall,
    kTagSpan,
    kTagStrike,
    kTagSub,
    kTagSup,
    kTagTt,
    kTagU,
    kTagBasefont,
    kTagMap,
    kTagArea,
    kTagBr,
    kTagDel,
    kTagIns,
    kTagNoscript,
    kTagFrame,
    kTagFrameset,
    kTagNoframes,
    kTagIframe,
    kTagBgsound,
    kTagBlink,
    kTagEmbed,
    kTagMarquee,
    kTagMulticol,
    kTagNobr,
    kTagNoembed,
    kTagServer,
    kTagSpacer,
    kTagW,
    kTagButton,
    kTagK,
    kTagLabel,
    kTagFieldset,
    kTagLegend,
    kTagOptgroup,
    kTagObject,
    kTagLayer,
    kTagIlayer,
    kTagNolayer,
    kTagEm,
    kTagStrong,
    kTagCite,
    kTagV,
    kTagMsoDiv,
    kTagHtml = 7777,
    kTagCustom = 8888,
    kNotATag = 9999,
};

/// Ids below this one have a drop flag.
inline constexpr int kFlaggedTagIds = 200;

enum class HtmlTagKind : unsigned char { Start, End, Empty };

/// Recognises a cleaned tag, lower-casing its name in `tagText` and copying it to `name`. `kNotATag` when the text
/// does not run from '<' to '>' (the kind is then left alone).
int getTagId(std::string& tagText, HtmlTagKind& kind, std::string& name);

/// The start tag opens a level that later content nests in.
bool isContainerTag(int id);
/// The white space after the tag belongs to the text.
bool isInlineTag(int id);
/// b, i, font, br and the other tags that only format text.
bool isTextFormattingTag(int id);

}  // namespace vantrel

static_assert(vantrel::kTagA == 23 && vantrel::kTagBr == 66 && vantrel::kTagK == 85 && vantrel::kTagMsoDiv == 98);
