#include "api/archive/cls_zip.h"

#include "api/archive/cls_zip_entry.h"
#include "api/text/cls_bin_data.h"
#include "archive/zip/quick_append.h"
#include "archive/zip/unzip.h"
#include "core/string_edit.h"
#include "frame/method_frame.h"

namespace vantrel {

int ClsZip::get_Encryption() const {
    return get_PasswordProtect() ? 0 : static_cast<int>(model().encryption);
}

void ClsZip::put_Encryption(int kind) {
    // A comment that begins like this describes an earlier encryption.
    constexpr std::string_view kMarkerComment = ";*.AZ-\r\n-#_#;";
    model().encryption = ZipEncryption{kind};
    exeConfig.setBool("Encryption", kind != 0);
    if (archive.comment.starts_with(kMarkerComment)) archive.comment.clear();
}

void ClsZip::put_EncryptKeyLength(int bits) {
    model().keyLength = bits;
    exeConfig.setInt("KeyLength", bits);
}

void ClsZip::put_PasswordProtect(bool on) {
    if (on != get_PasswordProtect()) model().encryption = on ? ZipEncryption::traditional : ZipEncryption::none;
}

void ClsZip::put_PathPrefix(Text prefix) {
    model().pathPrefix = trimmedLeft(prefix, "/\\");
}

void ClsZip::SetPassword(Text password) {
    model().decryptPassword.setFromUtf8(password);
    model().encryptPassword.setFromUtf8(password);
}

void ClsZip::SetCompressionLevel(int level) {
    MethodFrame call(*this, "SetCompressionLevel");
    call.log().LogDataLong("level", level);
    model().setCompressionLevel(level);
}

FileSharing ClsZip::archiveSharing() const {
    return log().hasUncommonOption("ExclusiveZipAccess") ? FileSharing::exclusive : FileSharing::shared;
}

bool ClsZip::NewZip(Text path) {
    MethodFrame call(*this, "NewZip");
    archive.newZip(path);
    return true;
}

bool ClsZip::OpenZip(Text path) {
    MethodFrame call(*this, "OpenZip");
    if (path.ends_with(".gz")) {
        call.log().LogError(
            "Warning: The .gz file extension indicates a GZip file format.  This is not the same format as a .zip "
            "archive.  Gzip compressed files should be decompressed using vantrel2.Gzip");
    }
    return call.finish(archive.openZip(path, call.log(), archiveSharing()));
}

bool ClsZip::openBytes(Text methodName, ByteView bytes) {
    MethodFrame call(*this, methodName);
    return call.finish(archive.openFromMemory(bytes, call.log()));
}

bool ClsZip::OpenBd(ClsBinData& binData) {
    return openBytes("OpenBd", binData.data);
}

void ClsZip::CloseZip() {
    MethodFrame call(*this, "CloseZip");
    archive.clearZip();
}

bool ClsZip::WriteZip() {
    MethodFrame call(*this, "WriteZip");
    return call.finish(archive.writeZipToFile(call.progress(), call.log()) &&
                       archive.reopen(archiveSharing(), call.log()));
}

bool ClsZip::WriteZipAndClose() {
    MethodFrame call(*this, "WriteZipAndClose");
    const bool written = archive.writeZipToFile(call.progress(), call.log());
    if (written) archive.clearZip();
    return call.finish(written);
}

bool ClsZip::WriteBd(ClsBinData& binData) {
    MethodFrame call(*this, "WriteBd");
    return call.finish(archive.writeZipToDb(binData.data, call.progress(), call.log()));
}

bool ClsZip::WriteToMemory(DataBuffer& out) {
    MethodFrame call(*this, "WriteToMemory");
    return call.finish(archive.writeZipToDb(out, call.progress(), call.log()));
}

bool ClsZip::QuickAppend(Text zipPath) {
    MethodFrame call(*this, "QuickAppend");
    return call.finish(quickAppend(model(), zipPath, call.progress(), call.log()));
}

int ClsZip::unzipCommon(Text methodName, const UnzipOptions& options) {
    MethodFrame call(*this, methodName);
    const std::optional<int> count = unzipEntries(model(), options, call.progress(), call.log());
    call.finish(count.has_value());
    return count.value_or(-1);
}

int ClsZip::Unzip(Text directory) {
    return unzipCommon("Unzip", {directory});
}

int ClsZip::UnzipInto(Text directory) {
    return unzipCommon("UnzipInto", {.directory = directory, .ignoreDirectories = true});
}

int ClsZip::UnzipNewer(Text directory) {
    return unzipCommon("UnzipNewer", {.directory = directory, .onlyNewer = true});
}

int ClsZip::UnzipMatching(Text directory, Text pattern, int) {
    return unzipCommon("UnzipMatching", {directory, pattern});
}

int ClsZip::UnzipMatchingInto(Text directory, Text pattern, int) {
    return unzipCommon("UnzipMatchingInto", {.directory = directory, .pattern = pattern, .ignoreDirectories = true});
}

bool ClsZip::Extract(Text directory) {
    return unzipCommon("Extract", {directory}) >= 0;
}

bool ClsZip::ExtractInto(Text directory) {
    return unzipCommon("ExtractInto", {.directory = directory, .ignoreDirectories = true}) >= 0;
}

bool ClsZip::ExtractNewer(Text directory) {
    return unzipCommon("ExtractNewer", {.directory = directory, .onlyNewer = true}) >= 0;
}

bool ClsZip::ExtractMatching(Text directory, Text pattern) {
    return unzipCommon("ExtractMatching", {directory, pattern}) >= 0;
}

bool ClsZip::ExtractOne(ClsZipEntry& entry, Text directory) {
    MethodFrame call(*this, "ExtractOne");
    return call.finish(entry.inflateToBaseDir(directory, false, call));
}

}  // namespace vantrel
