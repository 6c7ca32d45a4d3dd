// Email: the related items of an HTML body (images and style sheets that it refers to by Content-ID or location).
#include <atomic>

#include "api/mail/cls_email.h"
#include "api/text/cls_bin_data.h"
#include "core/hex.h"
#include "core/string_edit.h"
#include "core/string_replace.h"
#include "core/string_search.h"
#include "frame/method_frame.h"
#include "mail/email/email_attachments.h"
#include "mail/email/part_files.h"
#include "platform/clock.h"
#include "text/charset/code_pages.h"
#include "text/charset/text_conversion.h"

namespace vantrel {
namespace {

std::atomic<uint32_t> recoveryCounter{1};

std::string withoutAngles(std::string_view id) {
    std::string out(id);
    std::erase_if(out, [](char c) { return c == '<' || c == '>'; });
    return out;
}

/// A Content-ID whose UUID part came out empty gets the tick count and a counter in its place.
void repairContentId(Email2& part, LogBase& log) {
    std::string id = part.getContentId();
    if (!containsSubstring(id, "CID-@")) return;
    log.LogError("Invalid Content-ID generated!");
    log.LogData("InvalidContentID", id);
    const uint32_t ticks = static_cast<uint32_t>(tickCountMs());
    std::string replacement = "CID-";
    for (int i = 0; i < 4; ++i) {
        appendHexByte(replacement, static_cast<uint8_t>(ticks >> (8 * i)));
    }
    replacement += "-" + std::to_string(recoveryCounter.fetch_add(1));
    replaceFirstOccurance(id, "CID-", replacement);
    log.LogData("RecoveryContentID", id);
    part.setContentId(id, log);
}

bool textToBytes(std::string_view text, std::string_view charset, DataBuffer& out, LogBase& log) {
    return convertInputToCharset(_vnCharset(trimmed(charset)), text, out, true, false, log);
}

}  // namespace

Email2* ClsEmail::findRelatedItem(int index, LogBase& log) {
    Email2* part = root_ && index >= 0 ? getRelatedItem(*root_, static_cast<size_t>(index)) : nullptr;
    if (!part) log.LogDataLong("indexOutOfRange", index);
    return part;
}

bool ClsEmail::placeRelated(Email2Ptr part, std::string_view failure, std::string* contentId, LogBase& log) {
    if (!part) {
        log.LogError(failure);
        return false;
    }
    Email2* placed = part.get();
    addRelatedPart(*root_, std::move(part), log);
    if (contentId) {
        repairContentId(*placed, log);
        *contentId = withoutAngles(placed->getContentId());
    }
    return true;
}

bool ClsEmail::addRelatedData(Text name, DataBuffer bytes, std::string& contentId, LogBase& log) {
    if (!root_ || !root_->common()) return false;
    log.LogData("path", name);
    log.LogDataLong("numBytes", bytes.size());
    Email2Ptr part = createRelatedFromData(root_->common(), trimmed(name), {}, std::move(bytes), log);
    if (!placeRelated(std::move(part), "Failed to add related content", &contentId, log)) return false;
    log.LogData("contentId", contentId);
    return true;
}

bool ClsEmail::addRelatedData2(Text name, DataBuffer bytes, LogBase& log) {
    if (!root_ || !root_->common()) return false;
    Email2Ptr part = createRelatedFromData2(root_->common(), trimmed(name), std::move(bytes), log);
    return placeRelated(std::move(part), "Failed to add related content", nullptr, log);
}

bool ClsEmail::AddRelatedFile(Text path, std::string& out) {
    MethodFrame call(*this, "AddRelatedFile");
    LogBase& log = call.log();
    if (!checkTree(log)) return call.finish(false);
    Email2Ptr part = createRelatedFromFile(root_->common(), trimmed(path), {}, log);
    std::string id;
    if (!placeRelated(std::move(part), "Failed to add related file", &id, log)) return call.finish(false);
    log.LogData("ContentID", id);
    out = std::move(id);
    return call.finish(true);
}

bool ClsEmail::AddRelatedFile2(Text path, Text nameInHtml) {
    MethodFrame call(*this, "AddRelatedFile2");
    LogBase& log = call.log();
    if (!checkTree(log)) return call.finish(false);
    Email2Ptr part = createRelatedFromFile2(root_->common(), trimmed(path), trimmed(nameInHtml), log);
    return call.finish(placeRelated(std::move(part), "Failed to add related file", nullptr, log));
}

bool ClsEmail::AddRelatedData(Text name, ByteView bytes, std::string& out) {
    MethodFrame call(*this, "AddRelatedData");
    if (!checkTree(call.log())) return call.finish(false);
    return call.finish(addRelatedData(name, DataBuffer(bytes), out, call.log()));
}

void ClsEmail::AddRelatedData2(ByteView bytes, Text nameInHtml) {
    MethodFrame call(*this, "AddRelatedData2");
    if (!checkTree(call.log())) return;
    call.finish(addRelatedData2(nameInHtml, DataBuffer(bytes), call.log()));
}

bool ClsEmail::AddRelatedBd(Text name, ClsBinData& bd, std::string& out) {
    MethodFrame call(*this, "AddRelatedBd");
    if (!checkTree(call.log())) return call.finish(false);
    return call.finish(addRelatedData(name, DataBuffer(bd.data.view()), out, call.log()));
}

bool ClsEmail::AddRelatedBd2(ClsBinData& bd, Text nameInHtml) {
    MethodFrame call(*this, "AddRelatedBd2");
    if (!checkTree(call.log())) return call.finish(false);
    return call.finish(addRelatedData2(nameInHtml, DataBuffer(bd.data.view()), call.log()));
}

bool ClsEmail::AddRelatedString(Text nameInHtml, Text text, Text charset, std::string& out) {
    MethodFrame call(*this, "AddRelatedString");
    LogBase& log = call.log();
    if (!checkTree(log)) return call.finish(false);
    DataBuffer bytes;
    if (!textToBytes(text, charset, bytes, log)) return call.finish(false);
    Email2Ptr part = createRelatedFromData(root_->common(), trimmed(nameInHtml), {}, std::move(bytes), log);
    return call.finish(placeRelated(std::move(part), "Failed to add related content", &out, log));
}

void ClsEmail::AddRelatedString2(Text nameInHtml, Text text, Text charset) {
    MethodFrame call(*this, "AddRelatedString2");
    LogBase& log = call.log();
    if (!checkTree(log)) return;
    DataBuffer bytes;
    if (!textToBytes(text, charset, bytes, log)) return;
    addRelatedData2(nameInHtml, std::move(bytes), log);
}

int ClsEmail::get_NumRelatedItems() {
    if (!root_) return 0;
    const size_t count = numRelatedItems(*root_);
    LogNull quiet;
    quiet.LogDataLong("numRelatedItems", count);
    return static_cast<int>(count);
}

bool ClsEmail::GetRelatedFilename(int index, std::string& out) {
    MethodFrame call(*this, "GetRelatedFilename");
    if (!checkTree(call.log())) return false;
    Email2* part = findRelatedItem(index, call.log());
    if (!part) return call.finish(false);
    out = attachmentFilename(*part, call.log());
    return true;
}

bool ClsEmail::GetRelatedContentType(int index, std::string& out) {
    MethodFrame call(*this, "GetRelatedContentType");
    if (!checkTree(call.log())) return false;
    Email2* part = findRelatedItem(index, call.log());
    if (!part) return call.finish(false);
    out = part->getContentType();
    return true;
}

bool ClsEmail::GetRelatedContentID(int index, std::string& out) {
    MethodFrame call(*this, "GetRelatedContentID");
    if (!checkTree(call.log())) return false;
    Email2* part = findRelatedItem(index, call.log());
    if (!part) return call.finish(false);
    out.assign(part->bareContentId());
    return true;
}

bool ClsEmail::GetRelatedContentLocation(int index, std::string& out) {
    MethodFrame call(*this, "GetRelatedContentLocation");
    if (!checkTree(call.log())) return false;
    Email2* part = findRelatedItem(index, call.log());
    if (!part) return call.finish(false);
    out.assign(trimmed(part->headerValue("Content-Location")));
    return true;
}

bool ClsEmail::getRelatedData(int index, DataBuffer& out, LogBase& log) {
    if (!root_) {
        log.LogError("This is an empty email object.");
        return false;
    }
    Email2* part = findRelatedItem(index, log);
    if (!part) return false;
    out.append(part->body().view());
    return true;
}

bool ClsEmail::GetRelatedData(int index, DataBuffer& out) {
    MethodFrame call(*this, "GetRelatedData");
    if (!checkTree(call.log())) return call.finish(false);
    return call.finish(getRelatedData(index, out, call.log()));
}

bool ClsEmail::relatedString(std::string_view method, int index, Text charset, bool crlf, std::string& out) {
    MethodFrame call(*this, method);
    LogBase& log = call.log();
    if (!checkTree(log)) return call.finish(false);
    DataBuffer bytes;
    if (!getRelatedData(index, bytes, log)) return call.finish(false);
    std::string text;
    bytesToTextByCharsetName(charset, bytes.view(), text, log);
    if (crlf) toCRLF(text);
    out = std::move(text);
    return call.finish(true);
}

bool ClsEmail::partAttr(std::string_view method, PartFinder find, int index, Text fieldName, Text attrName,
                        std::string& out) {
    MethodFrame call(*this, method);
    LogBase& log = call.log();
    if (!checkTree(log)) return call.finish(false);
    Email2* part = (this->*find)(index, log);
    if (!part) return call.finish(false);
    const auto value = part->header().getSubFieldUtf8(fieldName, attrName);
    if (!value) {
        log.LogData("fieldName", fieldName);
        log.LogData("attrName", attrName);
        return call.finish(false);
    }
    out.assign(*value);
    return call.finish(true);
}

bool ClsEmail::GetRelatedAttr(int index, Text fieldName, Text attrName, std::string& out) {
    return partAttr("GetRelatedAttr", &ClsEmail::findRelatedItem, index, fieldName, attrName, out);
}

void ClsEmail::AddRelatedHeader(int index, Text name, Text value) {
    MethodFrame call(*this, "AddRelatedHeader");
    LogBase& log = call.log();
    if (!checkTree(log)) return;
    log.LogDataLong("index", index);
    Email2* part = index < 0 ? nullptr : getRelatedItem(*root_, static_cast<size_t>(index));
    if (!part) {
        log.LogError("Failed to find related sub-part.");
        call.finish(false);
        return;
    }
    part->setHeaderFieldEx(name, value, false, log);
    call.finish(true);
}

bool ClsEmail::setRelatedFilename(int index, Text name, LogBase& log) {
    LogContextExitor context(log, "setRelatedFilename");
    log.LogDataLong("index", index);
    log.LogData("filename", name);
    Email2* part = findRelatedItem(index, log);
    if (!part) return false;
    part->setFilename(name, log);
    return true;
}

bool ClsEmail::SetRelatedFilename(int index, Text path) {
    MethodFrame call(*this, "SetRelatedFilename");
    if (!checkTree(call.log())) return call.finish(false);
    return call.finish(setRelatedFilename(index, path, call.log()));
}

void ClsEmail::DropRelatedItem(int index) {
    MethodFrame call(*this, "DropRelatedItem");
    call.log().LogDataLong("index", index);
    if (root_ && index >= 0 && static_cast<size_t>(index) < numRelatedItems(*root_)) {
        dropRelatedItem(*root_, static_cast<size_t>(index));
    }
}

void ClsEmail::DropRelatedItems() {
    MethodFrame call(*this, "DropRelatedItems");
    if (root_) dropRelatedItems(*root_);
}

bool ClsEmail::SaveRelatedItem(int index, Text dirPath) {
    MethodFrame call(*this, "SaveRelatedItem");
    LogBase& log = call.log();
    if (!checkTree(log)) return false;
    Email2* part = findRelatedItem(index, log);
    if (!part) return call.finish(false);
    const std::string original = attachmentFilename(*part, log);
    log.LogData("filenameUtf8", original);
    std::string name = cleanPartFilename(original);
    if (!name.empty() && name != original) {
        log.LogData("modifiedFilename", name);
        part->setFilename(name, log);
    }
    if (name.empty()) {
        name = cleanPartFilename(part->getName());
        if (!name.empty()) log.LogData("filename2_utf8", name);
    }
    if (name.empty()) {
        name = cleanPartFilename(part->headerValue("content-location"));
        if (!name.empty()) log.LogData("filename3_utf8", name);
    }
    if (name.empty()) {
        name = "relatedItem" + std::to_string(index);
        log.LogData("filename4_utf8", name);
    }
    const bool overwrite = get_OverwriteExisting();
    log.LogDataLong("OverwriteExisting", overwrite ? 1 : 0);
    const auto saved = savePartFile(
        dirPath, name, part->body().view(),
        {.overwrite = overwrite, .uniqueNameError = "Failed to get temp filename for saving related item."}, log);
    if (!saved) return false;
    if (saved->name != name) part->setFilename(saved->name, log);
    return true;
}

}  // namespace vantrel
