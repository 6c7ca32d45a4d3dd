// The ordered header fields of a MIME entity, an e-mail or an HTTP message. For HTTP requests see mime/http_header.h.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mime/mime_field.h"

namespace vantrel {

struct _vnEmailAddress;

/// What the caller of loadMimeHeaderText already knows about the text.
struct HeaderHints {
    std::string_view terminator = "\r\n\r\n";
    int knownCodePage = 0;
    /// A charset to try when the header gives away none.
    std::string_view charsetClue = {};
};

/// A value: copy it freely. Names are compared without regard to case; a name may occur more than once.
class MimeHeader {
public:
    MimeHeader() = default;
    /// `MimeHeader({.raw = true})` makes an HTTP header.
    explicit MimeHeader(MimeControl settings) : control(settings) {}

    // Reading. Views and pointers last until the header changes.
    std::span<const MimeField> fields() const { return fields_; }
    size_t getNumFields() const { return fields_.size(); }
    const MimeField* getFieldAt(size_t index) const { return index < fields_.size() ? &fields_[index] : nullptr; }
    const MimeField* findField(std::string_view name) const;
    bool hasField(std::string_view name) const { return findField(name) != nullptr; }
    /// The value of the first field of that name.
    std::optional<std::string_view> getField(std::string_view name) const;
    /// The same, empty when there is none.
    std::string_view valueOf(std::string_view name) const { return getField(name).value_or(""); }
    /// '*' in the pattern matches any run of characters.
    bool hasFieldValue(std::string_view name, std::string_view pattern, bool caseSensitive) const;
    bool hasFieldValueNoCase(std::string_view name, std::string_view value) const;
    /// An attribute such as the charset of Content-Type, without its quotes.
    std::optional<std::string_view> getSubFieldUtf8(std::string_view fieldName, std::string_view attrName) const;
    /// The boundary of Content-Type, to which one is added if it is multipart and has none.
    std::optional<std::string> getAddBoundary(LogBase& log);
    size_t getEstimatedSize() const;

    // Changing
    /// Leaves one field of that name, where the first stood or else at the end; none for a blank value.
    void replaceOrAddField(std::string_view name, std::string_view value, LogBase& log);
    /// The same, but a new field may go first, and a blank value may be kept.
    void replaceOrAddFieldTrim(std::string_view name, std::string_view value, bool atFront, bool allowEmpty,
                               LogBase& log);
    void replaceOrAddFields(const MimeHeader& other, LogBase& log);
    /// Adds a field, even beside others of that name.
    void addFieldRaw(std::string_view name, std::string_view value, bool atFront, LogBase& log);
    void appendNewField(std::string_view name, std::string_view value, LogBase& log);
    void appendMimeField(MimeField field) { fields_.push_back(std::move(field)); }
    void prependMimeField(MimeField field) { fields_.insert(fields_.begin(), std::move(field)); }
    void removeField(std::string_view name, bool all = true);
    void removeFieldsByPrefix(std::string_view prefix);
    /// Keeps the fields that belong with the body and hands back the others.
    std::vector<MimeField> removeNonContentFields();
    void moveFieldToEnd(std::string_view name);
    /// Joins the values of all fields of that name, with commas, in the first.
    void collapseMultiple(std::string_view name, LogBase& log);
    void replaceInAllValues(std::string_view find, std::string_view replacement, LogBase& log);
    void setAllowEncodingAll(bool allow);
    void clearFields();
    /// Copies the fields and keeps the settings.
    void copyFrom(const MimeHeader& other) { fields_ = other.fields_; }

    // Text and XML. Code page 0 stands for the header's own, or else UTF-8.
    /// Replaces the fields by those of the header with which the text begins. Never fails.
    void loadMimeHeaderText(std::string_view text, LogBase& log, const HeaderHints& hints = {});
    /// The code page that the last load found; 0 for none.
    int headerCodePage() const { return headerCodePage_; }
    /// Appends the fields, with no line break after the last.
    void getMimeHeader(std::string& out, int codePage, LogBase& log, std::string_view skipPrefix = {},
                       bool onlyContentFields = false) const;
    /// Appends one field and CRLF.
    void emitField(const MimeField& field, std::string& out, int codePage, LogBase& log) const;
    /// The same for the first field of that name; false when there is none.
    bool emitNamedField(std::string_view name, std::string& out, int codePage, LogBase& log) const;
    /// Adds a "header" element.
    void mimeHeaderToXml(TreeNode& parent, int codePage, std::span<const _vnEmailAddress> bcc, LogBase& log) const;

    MimeControl control;
    /// When false, emitField folds nothing.
    bool allowFieldFolding = true;

private:
    std::vector<MimeField>::iterator firstNamed(std::string_view name);
    void addLoadedField(std::string line, LogBase& log);
    int effectiveCodePage(int codePage) const { return codePage != 0 ? codePage : headerCodePage_; }

    std::vector<MimeField> fields_;
    int headerCodePage_ = 0;
};

}  // namespace vantrel
