#include "xml/tree_search.h"

#include <algorithm>

#include "core/base64.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_split.h"
#include "xml/tree_walk.h"
#include "xml/xml_text.h"

namespace vantrel {
namespace {

/// Longer content is never an index of external data.
constexpr size_t kLongestExternalIndex = 7;

template <class Predicate>
TreeNode* search(TreeNode& top, const TreeNode* after, Predicate matches) {
    return walkBreadthFirst(top, [&](const TreeNode& node) {
        if (!after) return matches(node) ? WalkStep::kStop : WalkStep::kContinue;
        if (&node == after) after = nullptr;
        return WalkStep::kContinue;
    });
}

class ContentAccumulator {
public:
    ContentAccumulator(std::string_view tag, std::string_view skipTags, std::string_view separator)
        : tag_(trimmed(tag)), skipTags_(split(skipTags, '|')), separator_(separator) {}

    /// Takes the node's content if it is wanted, and tells whether to go on below the node.
    bool visit(const TreeNode& node) {
        if (node.hasContent() && (tag_.empty() || tag_ == "*" || node.tagEquals(tag_))) {
            if (!text.empty()) text += separator_;
            node.appendDecodedContent(text);
        }
        return std::find(skipTags_.begin(), skipTags_.end(), node.getTag()) == skipTags_.end();
    }

    std::string text;

private:
    std::string_view tag_;
    std::vector<std::string_view> skipTags_;
    std::string_view separator_;
};

bool hasSignaturePart(const TreeNode& signature, const std::string& name) {
    const std::string& tag = signature.getTag();
    if (xmlLocalNameOf(tag) == "AuthSignature") return signature.getChildWithTag("*:" + name);
    return signature.getChildWithTag(name) || signature.getChildWithTag(tag.substr(0, tag.find(':') + 1) + name);
}

}  // namespace

TreeNode* searchForTag(TreeNode& top, const TreeNode* after, std::string_view tag) {
    return search(top, after, [&](const TreeNode& node) { return node.tagMatches(tag); });
}

TreeNode* searchForAttribute(TreeNode& top, const TreeNode* after, std::optional<std::string_view> tag,
                             std::string_view attrName, bool caseSensitive, std::string_view valuePattern) {
    return search(top, after, [&](const TreeNode& node) {
        return (!tag || node.tagMatches(*tag)) &&
               node.attributes().hasAttrMatching(attrName, caseSensitive, valuePattern);
    });
}

TreeNode* searchForContent(TreeNode& top, const TreeNode* after, std::string_view tag, std::string_view pattern) {
    return search(top, after,
                  [&](const TreeNode& node) { return node.tagEquals(tag) && node.contentMatches(pattern); });
}

TreeNode* searchAllForContent(TreeNode& top, const TreeNode* after, std::string_view pattern) {
    return search(top, after, [&](const TreeNode& node) { return node.contentMatches(pattern); });
}

std::string accumulateTagContentDepthFirst(TreeNode& top, std::string_view tag, std::string_view skipTags,
                                           std::string_view separator) {
    ContentAccumulator accumulator(tag, skipTags, separator);
    for (const TreeNode* node = &top; node;) {
        node = accumulator.visit(*node) ? nextInDocumentOrder(*node, top) : nextAfterSubtree(*node, top);
    }
    return std::move(accumulator.text);
}

std::string accumulateTagContentBreadthFirst(TreeNode& top, std::string_view tag, std::string_view skipTags) {
    ContentAccumulator accumulator(tag, skipTags, " ");
    walkBreadthFirst(top, [&](const TreeNode& node) {
        return accumulator.visit(node) ? WalkStep::kContinue : WalkStep::kSkipChildren;
    });
    return std::move(accumulator.text);
}

bool collectBase64Content(TreeNode& top, DataBuffer& out, std::span<const DataBuffer> externals) {
    return !walkBreadthFirst(top, [&](const TreeNode& node) {
        if (!node.hasContent()) return WalkStep::kContinue;
        const bool isShort = node.getRawContent().size() <= kLongestExternalIndex;
        if (isShort && !externals.empty() && node.attributes().hasAttrWithValue("src", "ext")) {
            const size_t index = node.getContentInt();
            if (index < externals.size()) out.append(externals[index]);
        } else if (isShort && !isBase64(node.getRawContent())) {
            return WalkStep::kStop;
        } else {
            appendBase64Decoded(node.getRawContent(), out);
        }
        return WalkStep::kContinue;
    });
}

bool isSignatureNode(const TreeNode& node) {
    const std::string_view name = xmlLocalNameOf(node.getTag());
    return (name == "Signature" || name == "AuthSignature") && hasSignaturePart(node, "SignedInfo") &&
           hasSignaturePart(node, "SignatureValue");
}

std::vector<TreeNode*> findSignatures(TreeNode& top, LogBase& log) {
    LogContextExitor context(log, "findSignatures");
    std::vector<TreeNode*> signatures;
    walkBreadthFirst(top, [&](TreeNode& node) {
        if (isSignatureNode(node)) signatures.push_back(&node);
        return WalkStep::kContinue;
    });
    log.LogDataLong("numSignaturesFound", signatures.size());
    return signatures;
}

}  // namespace vantrel
