// Email: saving attachments into a folder, and packing them into or unpacking them from a ZIP attachment.
#include "api/mail/cls_email.h"
#include "archive/zip/basic_zip.h"
#include "core/ascii.h"
#include "core/string_edit.h"
#include "core/string_replace.h"
#include "frame/method_frame.h"
#include "mail/email/attachment_rules.h"
#include "mail/email/email_attachments.h"
#include "mail/email/email_bodies.h"
#include "mail/email/part_files.h"

namespace vantrel {
namespace {

constexpr size_t kMostAttachmentsSaved = 50000;

bool isZipName(std::string_view name) {
    return endsWithIgnoreCase(trimmed(name), ".zip");
}

}  // namespace

bool ClsEmail::saveAttachedFile(int index, Text dir, LogBase& log) {
    Email2* part = attachmentAt(index, log);
    if (!part) return false;
    log.LogData("dir", trimmed(dir));

    DataBuffer decoded;
    const DataBuffer* body = attachmentContent(*part, decoded, log);
    if (!body) return false;
    if (body == &decoded) log.LogInfo("Was UU encoded...");
    const ByteView content = body->view();

    const auto generated = [] { return uniqueVariantOf("attachment.dat"); };
    std::string original = attachmentFilename(*part, log);
    if (beginsWithIgnoreCase(original, "http://") || beginsWithIgnoreCase(original, "https://")) {
        log.LogInfo("Filename is a URL, trying name attribute of content-type instead..");
        if (!part->getName().empty()) {
            log.LogInfo("Using name attribute of content-type.");
            original = part->getName();
        } else {
            log.LogInfo("No name attribute exists, generating generic filename with some random letters.");
            original = generated();
        }
    }
    log.LogData("filenameUtf8", original);
    std::string name = cleanPartFilename(original);
    if (name.empty()) name = generated();
    if (name != original) {
        log.LogData("modifiedFilenameUtf8", name);
        part->setFilename(name, log);
    }
    const bool overwrite = get_OverwriteExisting();
    log.LogDataLong("OverwriteExisting", overwrite ? 1 : 0);
    const auto saved = savePartFile(dir, name, content, {.overwrite = overwrite, .acceptIdentical = true}, log);
    if (!saved) return false;
    if (saved->name != name) part->setFilename(saved->name, log);
    return true;
}

bool ClsEmail::SaveAttachedFile(int index, Text dirPath) {
    MethodFrame call(*this, "SaveAttachedFile");
    if (!checkTree(call.log())) return call.finish(false);
    return call.finish(saveAttachedFile(index, dirPath, call.log()));
}

bool ClsEmail::SaveAllAttachments(Text dirPath) {
    MethodFrame call(*this, "SaveAllAttachments");
    LogBase& log = call.log();
    if (!checkTree(log)) return call.finish(false);
    const size_t count = collectAttachments(*root_, log).size();
    if (count == 0) {
        log.LogInfo("No attachments to save.");
        return true;
    }
    if (count > kMostAttachmentsSaved) {
        log.LogInfo("Invalid number of attachments");
        log.LogDataLong("NumAttach", count);
        return false;
    }
    size_t saved = 0;
    for (size_t i = 0; i < count; ++i) {
        LogContextExitor context(log, "saveAttachedFile");
        if (saveAttachedFile(static_cast<int>(i), dirPath, log)) ++saved;
    }
    log.LogDataLong("numAttachments", count);
    log.LogDataLong("numSaved", saved);
    return call.finish(saved == count);
}

bool ClsEmail::ZipAttachments(Text zipFilename) {
    MethodFrame call(*this, "ZipAttachments");
    LogBase& log = call.log();
    if (!checkTree(log)) return false;
    const std::vector<Email2*> attachments = collectAttachments(*root_, log);
    if (attachments.empty()) return true;
    log.LogData("ZipFilename", zipFilename);
    log.LogDataLong("NumAttachments", attachments.size());
    std::string name(trimmed(zipFilename));
    if (name.empty()) name = "attach.zip";

    BasicZip zip;
    for (Email2* part : attachments) {
        std::string entry = attachmentFilename(*part, log);
        replaceChar(entry, '\\', '/');
        const DataBuffer* body = findBodyData(*part);
        if (body && zip.appendData(entry, body->view(), log)) {
            log.LogData("zippingAttachment", entry);
        } else {
            log.LogError("Failed to add file to Zip archive");
            log.LogData("failed_filename", entry);
        }
    }
    // The attachments go only once the archive that replaces them exists.
    DataBuffer archive;
    if (!zip.writeToMemory(archive, call.progress(), log)) {
        log.LogError("Failed to write Zip to memory");
        return false;
    }
    dropAttachments(*root_, log);
    if (!addDataAttachment(*root_, name, {}, 0, std::move(archive), nullptr, log)) {
        log.LogError("Failed to set Zip as an attachment");
        return false;
    }
    return true;
}

bool ClsEmail::UnzipAttachments() {
    MethodFrame call(*this, "UnzipAttachments");
    LogBase& log = call.log();
    if (!checkTree(log)) return false;
    const std::vector<Email2*> attachments = collectAttachments(*root_, log);
    if (attachments.empty()) return true;
    if (!root_->isMultipartMixed()) convertToMultipartX(*root_, "multipart/mixed", log);

    bool result = true;
    std::vector<Email2*> unpacked;
    for (Email2* part : attachments) {
        if (!isZipName(attachmentFilename(*part, log))) continue;
        const DataBuffer* body = findBodyData(*part);
        BasicZip zip;
        if (!body || body->empty() || !zip.openFromMemory(body->view(), log)) {
            result = false;
            continue;
        }
        bool complete = true;
        std::vector<std::pair<std::string, DataBuffer>> files;
        for (size_t i = 0; i < zip.getNumEntries(); ++i) {
            if (zip.isDirectory(i)) continue;
            const std::string entry = zip.getEntryFilename(i).value_or("");
            if (log.verbose()) log.LogData("zipEntryName", entry);
            DataBuffer data;
            if (!zip.inflateEntryToDb(i, data, call.progress(), log)) {
                complete = false;
                continue;
            }
            if (!data.empty()) files.emplace_back(entry, std::move(data));
        }
        // An archive that could not be read whole stays, so that nothing of it is lost.
        if (!complete) {
            result = false;
            continue;
        }
        for (auto& [entry, data] : files) addDataAttachment(*root_, entry, {}, 0, std::move(data), nullptr, log);
        unpacked.push_back(part);
    }
    for (Email2* part : unpacked) {
        const std::vector<Email2*> now = collectAttachments(*root_, log);
        for (size_t i = 0; i < now.size(); ++i) {
            if (now[i] == part) {
                dropSingleAttachment(*root_, i, log);
                break;
            }
        }
    }
    return result;
}

}  // namespace vantrel
