// What JsonObject and JsonArray have in common.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "json/json_emitter.h"
#include "json/json_node.h"

namespace vantrel {

/// The default for operations whose log lines are of no interest.
LogBase& discardingLog();

/// A handle on one node of a document. It keeps the document alive but not the node: once that is deleted through
/// another handle this one is orphaned, reads as empty and cannot be edited. A new handle is unattached, reads as
/// empty too, and gets a document of its own with its first load or edit. Copies of a handle share the node.
template <class Node>
class JsonHandle {
public:
    bool emitCompact = true;
    bool emitCrLf = true;

    JsonHandle() = default;
    JsonHandle(std::shared_ptr<_vnJsonDoc> document, Node& node)
        : document_(std::move(document)), node_(node.weak_from_this()) {}

    /// Null when unattached.
    const std::shared_ptr<_vnJsonDoc>& document() const { return document_; }
    /// Null when unattached or orphaned. It is good until the next edit of the document.
    Node* node() const { return node_.lock().get(); }

    int size() const {
        const Node* container = node();
        return container ? container->size() : 0;
    }

    JsonType typeAt(int index) const {
        const _vnJsonValue* value = valueAt(index);
        return value ? value->getJsonType() : JsonType::Unknown;
    }
    /// A string decoded, a bare token as it is, an object or array as compact JSON.
    std::optional<std::string> stringAt(int index) const {
        const _vnJsonValue* value = valueAt(index);
        return value ? std::optional(value->getValueText()) : std::nullopt;
    }
    int intAt(int index) const;
    bool boolAt(int index) const;
    bool isNullAt(int index) const;

    /// A copy of the node, to be inserted anywhere, even into itself. Empty when there is no node.
    _vnJsonValue copyValue() const {
        const Node* container = node();
        return container ? container->copy(JsonSpelling::Reescaped) : std::make_shared<Node>();
    }

protected:
    _vnJsonValue* valueAt(int index) const {
        Node* container = node();
        return container ? container->getValueAt(index) : nullptr;
    }
    _vnJsonEmitParams emitParams() const { return {.compact = emitCompact, .crlf = emitCrLf}; }

    std::shared_ptr<_vnJsonDoc> document_;
    std::weak_ptr<Node> node_;
};

/// How the text of a value reads, whether it is a string or bare: "TRUE" is true and "12.7" is 12.
int jsonTextToInt(const std::optional<std::string>& text);
bool jsonTextIsTrue(const std::optional<std::string>& text);
bool jsonTextIsNull(const std::optional<std::string>& text);

template <class Node>
int JsonHandle<Node>::intAt(int index) const {
    return jsonTextToInt(stringAt(index));
}

template <class Node>
bool JsonHandle<Node>::boolAt(int index) const {
    return jsonTextIsTrue(stringAt(index));
}

template <class Node>
bool JsonHandle<Node>::isNullAt(int index) const {
    return jsonTextIsNull(stringAt(index));
}

}  // namespace vantrel
