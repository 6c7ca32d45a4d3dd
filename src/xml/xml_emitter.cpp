#include "xml/xml_emitter.h"

#include <algorithm>

#include "xml/tree_node.h"
#include "xml/xml_text.h"

namespace vantrel {
namespace {

constexpr size_t kIndentWidth = 4;
constexpr size_t kDeepestIndent = 50;

class Emitter {
public:
    Emitter(std::string& out, bool compact) : out_(out), compact_(compact) {}

    void emitProlog(TreeInfo& document, bool omitDecl) {
        if (!omitDecl) emitDeclaration(document.declaration);
        for (const std::string& styleSheet : document.styleSheets) out_.append(styleSheet).append("\r\n");
        for (const std::string* text : {&document.docType, &document.processingInstructions}) {
            if (text->empty()) continue;
            out_ += *text;
            endLine();
        }
    }

    void emitTree(const TreeNode& top) {
        const TreeNode* node = &top;
        size_t level = 0;
        while (true) {
            emitStart(*node, level);
            if (node->getNumChildren() > 0) {
                endLine();
                node = node->getFirstChild();
                ++level;
                continue;
            }
            while (level > 0 && !node->getNextSibling()) {
                node = node->getParent();
                indent(--level);
                emitEndTag(*node);
            }
            if (level == 0) return;
            node = node->getNextSibling();
        }
    }

    void endLine() {
        if (compact_) return;
        out_ += '\r';
        out_ += '\n';
    }

private:
    void emitDeclaration(AttributeSet& declaration) {
        // XML requires standalone to come last.
        if (const std::string* stored = declaration.getAttributeValueByName("standalone")) {
            std::string standalone = *stored;
            declaration.removeAttribute("standalone");
            declaration.addAttribute("standalone", std::move(standalone));
        }
        out_ += "<?xml";
        declaration.emitAttributes(out_);
        out_ += "?>\r\n";
    }

    /// Writes all that precedes the node's children, and so the whole of a node that has none.
    void emitStart(const TreeNode& node, size_t level) {
        indent(level);
        out_ += '<';
        out_ += nameOf(node);
        node.attributes().emitAttributes(out_);
        if (!node.hasContent() && node.getNumChildren() == 0) {
            out_ += "/>";
            endLine();
            return;
        }
        out_ += '>';
        emitContent(node);
        if (node.getNumChildren() == 0) emitEndTag(node);
    }

    void emitContent(const TreeNode& node) {
        std::string_view content = node.getRawContent();
        if (!node.getCdataFlag() || content.empty()) {
            out_ += content;
            return;
        }
        // A "]]>" in the content is split over two sections.
        for (size_t end = content.find(kCdataEnd); end != content.npos; end = content.find(kCdataEnd)) {
            out_.append(kCdataStart).append(content.substr(0, end + 2)).append(kCdataEnd);
            content.remove_prefix(end + 2);
        }
        out_.append(kCdataStart).append(content).append(kCdataEnd);
    }

    void emitEndTag(const TreeNode& node) {
        out_ += '<';
        out_ += '/';
        out_ += nameOf(node);
        out_ += '>';
        endLine();
    }

    void indent(size_t level) {
        if (!compact_) out_.append(std::min(level, kDeepestIndent) * kIndentWidth, ' ');
    }

    static std::string_view nameOf(const TreeNode& node) {
        return node.getTag().empty() ? "nothing" : std::string_view(node.getTag());
    }

    std::string& out_;
    const bool compact_;
};

}  // namespace

void emitXmlDoc(const TreeNode& top, std::string& out, XmlEmitOptions options) {
    Emitter emitter(out, options.compact);
    if (top.getParent()) {
        emitter.endLine();
    } else {
        emitter.emitProlog(top.document(), options.omitDecl);
    }
    emitter.emitTree(top);
}

std::string getXmlUtf8(const TreeNode& top, XmlEmitOptions options) {
    if (!top.getParent()) top.document().setDocEncodingIfAbsent("utf-8");
    std::string text;
    emitXmlDoc(top, text, options);
    return text;
}

}  // namespace vantrel
