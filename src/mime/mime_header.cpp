#include "mime/mime_header.h"

#include <algorithm>
#include <map>

#include "core/ascii.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "core/string_split.h"
#include "mime/boundary.h"
#include "mime/email_address.h"
#include "xml/tree_node.h"

namespace vantrel {
namespace {

auto named(std::string_view name) {
    return [name](const MimeField& field) { return !name.empty() && field.nameEquals(name); };
}

}  // namespace

std::vector<MimeField>::iterator MimeHeader::firstNamed(std::string_view name) {
    return std::ranges::find_if(fields_, named(name));
}

const MimeField* MimeHeader::findField(std::string_view name) const {
    const auto field = std::ranges::find_if(fields_, named(name));
    return field == fields_.end() ? nullptr : &*field;
}

std::optional<std::string_view> MimeHeader::getField(std::string_view name) const {
    if (const MimeField* field = findField(name)) return field->value();
    return std::nullopt;
}

bool MimeHeader::hasFieldValue(std::string_view name, std::string_view pattern, bool caseSensitive) const {
    return std::ranges::any_of(fields_, [&](const MimeField& field) {
        return field.nameEquals(name) && vnMatchesWildcard(field.value(), pattern, caseSensitive);
    });
}

bool MimeHeader::hasFieldValueNoCase(std::string_view name, std::string_view value) const {
    return std::ranges::any_of(fields_, [&](const MimeField& field) {
        return field.nameEquals(name) && equalsIgnoreCase(field.value(), value);
    });
}

std::optional<std::string_view> MimeHeader::getSubFieldUtf8(std::string_view fieldName,
                                                            std::string_view attrName) const {
    if (attrName.empty()) return std::nullopt;
    for (const std::string_view piece : split(valueOf(fieldName), ';', {.quotes = true, .escapes = true})) {
        const auto [name, value] = splitAtEquals(piece, true);
        if (containsChar(piece, '=') && equalsIgnoreCase(name, attrName)) return value;
    }
    return std::nullopt;
}

std::optional<std::string> MimeHeader::getAddBoundary(LogBase& log) {
    if (const auto boundary = getSubFieldUtf8("Content-Type", "boundary")) return std::string(*boundary);
    const std::string contentType(valueOf("Content-Type"));
    if (!beginsWithIgnoreCase(contentType, "multipart")) return std::nullopt;
    std::string boundary = generateMimeBoundary();
    replaceOrAddField("Content-Type", contentType + "; boundary=" + boundary, log);
    return boundary;
}

size_t MimeHeader::getEstimatedSize() const {
    size_t size = 0;
    for (const MimeField& field : fields_) size += field.getEstimatedSize();
    return size;
}

void MimeHeader::replaceOrAddField(std::string_view name, std::string_view value, LogBase& log) {
    replaceOrAddFieldTrim(name, value, false, false, log);
}

void MimeHeader::replaceOrAddFieldTrim(std::string_view name, std::string_view value, bool atFront, bool allowEmpty,
                                       LogBase& log) {
    const bool remove = !allowEmpty && isAllWhitespace(value);
    MimeField field(name, value, control, log);
    if (field.name().empty()) return;
    const auto first = firstNamed(field.name());
    if (remove) {
        removeField(field.name());
    } else if (first == fields_.end()) {
        fields_.insert(atFront ? fields_.begin() : fields_.end(), std::move(field));
    } else {
        fields_.erase(std::remove_if(first + 1, fields_.end(), named(field.name())), fields_.end());
        *first = std::move(field);
    }
}

// One pass, since both headers may be a sender's, and of any size.
void MimeHeader::replaceOrAddFields(const MimeHeader& other, LogBase& log) {
    std::map<std::string, const MimeField*> replacements;  // null once it has been placed
    for (const MimeField& field : other.fields_) replacements[lowerAscii(field.name())] = &field;

    std::vector<MimeField> merged;
    const auto place = [&](const MimeField& field) {
        const auto entry = replacements.find(lowerAscii(field.name()));
        if (entry == replacements.end()) return merged.push_back(field);
        const MimeField* last = std::exchange(entry->second, nullptr);
        if (last && !last->value().empty()) merged.emplace_back(last->name(), last->value(), control, log);
    };
    std::ranges::for_each(fields_, place);
    std::ranges::for_each(other.fields_, place);
    fields_ = std::move(merged);
}

void MimeHeader::addFieldRaw(std::string_view name, std::string_view value, bool atFront, LogBase& log) {
    MimeField field(name, value, control, log);
    if (!field.name().empty()) fields_.insert(atFront ? fields_.begin() : fields_.end(), std::move(field));
}

void MimeHeader::appendNewField(std::string_view name, std::string_view value, LogBase& log) {
    addFieldRaw(name, value, false, log);
}

void MimeHeader::removeField(std::string_view name, bool all) {
    const auto first = firstNamed(name);
    if (first == fields_.end()) return;
    if (all) {
        const std::string ownName(name);  // the view may be of a field that goes
        std::erase_if(fields_, named(ownName));
    } else {
        fields_.erase(first);
    }
}

void MimeHeader::removeFieldsByPrefix(std::string_view prefix) {
    if (prefix.empty()) return;
    std::erase_if(fields_, [prefix](const MimeField& field) { return beginsWithIgnoreCase(field.name(), prefix); });
}

std::vector<MimeField> MimeHeader::removeNonContentFields() {
    std::vector<MimeField> others;
    for (MimeField& field : std::exchange(fields_, {})) {
        (field.isContentField() ? fields_ : others).push_back(std::move(field));
    }
    return others;
}

void MimeHeader::moveFieldToEnd(std::string_view name) {
    if (const auto field = firstNamed(name); field != fields_.end()) std::rotate(field, field + 1, fields_.end());
}

void MimeHeader::collapseMultiple(std::string_view name, LogBase& log) {
    std::vector<std::string> values;
    for (const MimeField& field : fields_) {
        if (field.nameEquals(name)) values.push_back(field.value());
    }
    if (values.size() < 2) return;
    if (log.verbose()) log.LogInfo("Updating MIME field...");
    replaceOrAddField(firstNamed(name)->name(), join(values, ","), log);
}

void MimeHeader::replaceInAllValues(std::string_view find, std::string_view replacement, LogBase& log) {
    for (MimeField& field : fields_) {
        if (field.replaceInValue(find, replacement) != 0 && log.verbose()) {
            log.LogInfo("updated " + field.name() + " to [" + field.value() + "]");
        }
    }
}

void MimeHeader::setAllowEncodingAll(bool allow) {
    for (MimeField& field : fields_) field.allowEncoding = allow;
}

void MimeHeader::clearFields() {
    fields_.clear();
    headerCodePage_ = 0;
}

void MimeHeader::getMimeHeader(std::string& out, int codePage, LogBase& log, std::string_view skipPrefix,
                               bool onlyContentFields) const {
    std::string_view separator;
    for (const MimeField& field : fields_) {
        if (onlyContentFields && !field.isContentField()) continue;
        if (!skipPrefix.empty() && beginsWithIgnoreCase(field.name(), skipPrefix)) continue;
        out.append(std::exchange(separator, "\r\n")).append(field.emitMfEncoded(effectiveCodePage(codePage), log));
    }
}

void MimeHeader::emitField(const MimeField& field, std::string& out, int codePage, LogBase& log) const {
    if (!field.allowEncoding && !field.allowFolding && is7bit(field.value())) {
        out.append(field.name()).append(": ").append(field.value());
    } else {
        MimeField adjusted = field;
        adjusted.allowFolding = field.allowFolding && allowFieldFolding;
        out += adjusted.emitMfEncoded(effectiveCodePage(codePage), log);
    }
    out += "\r\n";
}

bool MimeHeader::emitNamedField(std::string_view name, std::string& out, int codePage, LogBase& log) const {
    const MimeField* field = findField(name);
    if (field) emitField(*field, out, codePage, log);
    return field != nullptr;
}

void MimeHeader::mimeHeaderToXml(TreeNode& parent, int codePage, std::span<const _vnEmailAddress> bcc,
                                 LogBase& log) const {
    TreeNode& header = parent.newChild("header");
    for (const MimeField& field : fields_) field.mimeFieldToXml(header, effectiveCodePage(codePage), log);
    if (bcc.empty()) return;
    TreeNode& list = header.newChild("bcc");
    for (const _vnEmailAddress& address : bcc) address.addToXml(list);
}

}  // namespace vantrel
