#include "xml/xml_path.h"

#include <algorithm>
#include <charconv>

#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_number.h"
#include "xml/tree_search.h"

namespace vantrel {
namespace {

constexpr size_t kNone = std::string_view::npos;

/// Takes the text before the first `separator`, or all of it, off the front.
std::string_view takeField(std::string_view& text, char separator) {
    const std::string_view field = text.substr(0, text.find(separator));
    text.remove_prefix(std::min(field.size() + 1, text.size()));
    return field;
}

/// The lines that only a verbose log gets.
class Trace {
public:
    explicit Trace(LogBase* log) : log_(log && log->verbose() ? log : nullptr) {}
    Trace(LogBase* log, std::string_view contextName) : Trace(log) {
        if (log_) context_.emplace(*log_, contextName);
    }

    void data(std::string_view tag, std::string_view value) const {
        if (log_) log_->LogData(tag, value);
    }
    void info(std::string_view text) const {
        if (log_) log_->LogInfo(text);
    }
    Failure fail(std::string_view text) const { return log_ ? log_->fail(text) : Failure{}; }

private:
    LogBase* log_;
    std::optional<LogContextExitor> context_;
};

class PathWalk {
public:
    PathWalk(const XmlPathContext& context, bool create)
        : context_(context), trace_(context.log, "navigatePath"), create_(create) {}

    /// With `returnCommand`, the text after the last "|" is stored there and not walked.
    TreeNode* walk(TreeNode& start, std::string_view path, std::string_view* returnCommand = nullptr) {
        trace_.data("path", path);
        TreeNode* node = &start;
        while (node && !path.empty()) {
            if (returnCommand && path.find('|') == kNone) {
                *returnCommand = path;
                break;
            }
            const std::string_view step = takeField(path, '|');
            trace_.data("cmd", step);
            if (!step.empty()) node = take(*node, step);
        }
        return node;
    }

private:
    TreeNode* take(TreeNode& node, std::string_view step) {
        if (step == "..") return found(node.getParent(), "no parent element.");
        if (step == "++") return found(node.getNextSibling(), "no next sibling.");
        if (step == "--") return found(node.getPrevSibling(), "no previous sibling.");
        if (step.starts_with("/T/")) {
            return found(searchForTag(node, nullptr, step.substr(3)), "No descendent with this tag.");
        }
        if (step.starts_with("/C/")) return takeContentSearch(node, step.substr(3));
        if (step.starts_with("/A/")) return takeAttributeSearch(node, step);
        if (step.find('[') != kNone) return takeIndexed(node, step);
        if (step.find('{') != kNone) return takeByContent(node, step);
        if (isDigit(step.front())) return node.getChild(intValue(step));
        return foundOrCreated(node.getChildWithTag(step), node, step);
    }

    TreeNode* takeContentSearch(TreeNode& node, std::string_view arguments) {
        const std::string_view tag = arguments.find(',') == kNone ? "" : takeField(arguments, ',');
        content_ = arguments;
        if (TreeNode* match = searchForContent(node, nullptr, tag, content_)) return match;
        trace_.data("tag", tag);
        trace_.data("content", content_);
        return trace_.fail("No descendent with this tag and content.");
    }

    TreeNode* takeAttributeSearch(TreeNode& node, std::string_view step) {
        if (std::count(step.begin(), step.end(), ',') < 2) {
            if (context_.log) context_.log->LogData("InvalidCmd", step);
            return nullptr;
        }
        std::string_view value = step.substr(3);
        const std::string_view tag = takeField(value, ',');
        const std::string_view name = takeField(value, ',');
        if (TreeNode* match = searchForAttribute(node, nullptr, tag, name, true, value)) return match;
        trace_.data("tag", tag);
        trace_.data("attrName", name);
        trace_.data("attrValue", value);
        return trace_.fail("No descendent with this tag and attribute + value.");
    }

    TreeNode* takeIndexed(TreeNode& node, std::string_view step) {
        const std::string_view tag = trimmed(takeField(step, '['));
        const std::optional<int> index = indexOf(trimmed(takeField(step, ']')));
        if (!index) return nullptr;
        trace_.data("cmdWithoutIndex", tag);
        trace_.data("idx", std::to_string(*index));

        const auto position = static_cast<size_t>(*index);
        if (position >= node.getNumChildren() && !create_) return nullptr;
        if (tag.empty()) return found(node.getChild(position), "No child with this tag.");
        return foundOrCreated(node.getNthChildWithTag(position, tag), node, tag);
    }

    std::optional<int> indexOf(std::string_view text) const {
        if (text == "i" || text == "I") return context_.i;
        if (text == "j" || text == "J") return context_.j;
        if (text == "k" || text == "K") return context_.k;
        if (text == "*") return create_ ? std::optional(0) : std::nullopt;
        if (text.starts_with('+')) text.remove_prefix(1);
        int index = 0;
        if (std::from_chars(text.data(), text.data() + text.size(), index).ec == std::errc{}) return index;
        return trace_.fail("Invalid array index.");
    }

    TreeNode* takeByContent(TreeNode& node, std::string_view step) {
        trace_.data("cmdWithoutContent", takeField(step, '{'));
        if (step.find('}') != kNone) content_ = takeField(step, '}');
        trace_.data("cmdContent", content_);
        return found(node.getChildWithContent(content_), "No child with this content.");
    }

    TreeNode* found(TreeNode* node, std::string_view complaint) const {
        if (!node) trace_.fail(complaint);
        return node;
    }

    TreeNode* foundOrCreated(TreeNode* child, TreeNode& parent, std::string_view tag) const {
        if (!child && create_) return &parent.newChildWithContent(tag, "");
        return found(child, "No child with this tag.");
    }

    const XmlPathContext& context_;
    const Trace trace_;
    const bool create_;
    /// The content that was last looked for, which a step without a closing brace uses again.
    std::string_view content_;
};

/// "tag", or "tag[n]" when a sibling has the same tag.
std::string stepTo(const TreeNode& node) {
    size_t namesakes = 0;
    size_t position = 0;
    for (const TreeNode* sibling : node.getParent()->children()) {
        if (sibling == &node) position = namesakes;
        if (sibling->tagEquals(node.getTag())) ++namesakes;
    }
    return namesakes > 1 ? node.getTag() + '[' + std::to_string(position) + ']' : node.getTag();
}

}  // namespace

TreeNode* navigatePath(TreeNode& start, std::string_view path, const XmlPathContext& context) {
    return PathWalk(context, false).walk(start, path);
}

TreeNode* createPath(TreeNode& start, std::string_view path, const XmlPathContext& context) {
    return PathWalk(context, true).walk(start, path);
}

TreeNode* resolvePath(TreeNode& start, std::string_view tagPath, const XmlPathContext& context) {
    const bool isPlainTag = tagPath.find_first_of("|[") == kNone;
    return isPlainTag ? start.getChildWithTag(tagPath) : navigatePath(start, tagPath, context);
}

XmlSplitPath splitTagPath(TreeNode& start, std::string_view tagPath, const XmlPathContext& context) {
    if (trimmed(tagPath).ends_with(']')) return {.node = navigatePath(start, tagPath, context), .whole = true};
    const size_t lastBar = tagPath.rfind('|');
    if (lastBar == kNone) return {&start, tagPath};
    return {navigatePath(start, tagPath.substr(0, lastBar), context), tagPath.substr(lastBar + 1)};
}

std::optional<XmlPathResult> vantrelPath(TreeNode& start, std::string_view path, const XmlPathContext& context) {
    const Trace trace(context.log, "vantrelPath");
    std::string_view command;
    TreeNode* node = PathWalk(context, false).walk(start, path, &command);
    if (!node) return std::nullopt;

    if (command.empty()) return XmlPathResult{};
    if (command == "*") {
        trace.info("Return content.");
        return XmlPathResult{node->getContent()};
    }
    if (command == "$") {
        trace.info("Navigate.");
        return XmlPathResult{.destination = node};
    }
    if (!command.starts_with('(')) return trace.fail("Invalid return command in Vantrel XML path.");

    command.remove_prefix(1);
    const std::string_view name = takeField(command, ')');
    trace.data("ReturnAttribute", name);
    if (const std::string* value = node->getAttributeValueByName(name)) return XmlPathResult{*value};
    trace.fail("Attribute not found");
    trace.data("attrName", name);
    return std::nullopt;
}

std::string tagPathOf(const TreeNode& node) {
    std::vector<std::string> steps;
    for (const TreeNode* below = &node; below->getParent(); below = below->getParent()) steps.push_back(stepTo(*below));
    std::string path;
    for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
        if (step != steps.rbegin()) path += '|';
        path += *step;
    }
    return path;
}

std::optional<std::string> getChildContentUtf8(TreeNode& start, std::string_view path, const XmlPathContext& context) {
    const TreeNode* node = navigatePath(start, path, context);
    return node ? std::optional(node->getContent()) : std::nullopt;
}

int getChildIntValueUtf8(TreeNode& start, std::string_view path, const XmlPathContext& context) {
    const TreeNode* node = navigatePath(start, path, context);
    return node ? node->getContentInt() : 0;
}

bool getChildBoolValueUtf8(TreeNode& start, std::string_view path, const XmlPathContext& context) {
    const TreeNode* node = navigatePath(start, path, context);
    return node && (equalsIgnoreCase(node->getRawContent(), "true") || node->getContentInt() != 0);
}

std::optional<std::string> getChildAttrUtf8(TreeNode& start, std::string_view path, std::string_view attrName,
                                            const XmlPathContext& context) {
    const TreeNode* node = navigatePath(start, path, context);
    const std::string* value = node ? node->getAttributeValueByName(attrName) : nullptr;
    return value ? std::optional(*value) : std::nullopt;
}

std::string withBlanksReplaced(std::string_view tagPath) {
    std::string path(trimmed(tagPath));
    std::replace(path.begin(), path.end(), ' ', '_');
    return path;
}

TreeNode* newChildUtf8(TreeNode& start, std::string_view tagPath, std::string_view content,
                       const XmlPathContext& context) {
    const std::string stored = withBlanksReplaced(tagPath);
    const std::string_view path = stored;
    const size_t lastBar = path.rfind('|');
    if (lastBar == kNone) return &start.newChildWithContent(path, content);
    TreeNode* parent = createPath(start, path.substr(0, lastBar), context);
    return parent ? &parent->newChildWithContent(path.substr(lastBar + 1), content) : nullptr;
}

bool updateChildContentUtf8(TreeNode& start, std::string_view path, std::string_view content,
                            const XmlPathContext& context) {
    TreeNode* node = createPath(start, path, context);
    if (node) node->setContent(content);
    return node != nullptr;
}

bool addAttributeAtPath(TreeNode& start, std::string_view path, bool create, std::string_view name,
                        std::string_view value, const XmlPathContext& context) {
    TreeNode* node = PathWalk(context, create).walk(start, path);
    if (node) node->addAttribute(name, value);
    return node != nullptr;
}

bool removeAtPath(TreeNode& start, std::string_view tagPath, const XmlPathContext& context) {
    const XmlSplitPath split = splitTagPath(start, tagPath, context);
    if (!split.node) return false;
    if (split.whole) {
        split.node->detachFromTree();
        return true;
    }
    if (!split.node->getChildWithTag(split.lastStep)) return false;
    split.node->removeChildrenWithTag(split.lastStep);
    return true;
}

}  // namespace vantrel
