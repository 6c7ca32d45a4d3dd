#include "api/archive/cls_zip.h"
#include "api/archive/cls_zip_entry.h"
#include "archive/pe/exe_image.h"
#include "archive/sfx/exe_writer.h"
#include "archive/sfx/payload_reader.h"
#include "core/output.h"
#include "frame/method_frame.h"
#include "fs/file_sys.h"

namespace vantrel {
namespace {

/// The version of the writer, which the runtime puts into its diagnostic log.
constexpr std::string_view kExeWriterVersion = "1.0.0";

}  // namespace

bool ClsZip::GetExeConfigParam(Text name, std::string& out) const {
    const std::optional<std::string> value = exeConfig.find(name);
    out = value.value_or("");
    return value.has_value();
}

bool ClsZip::WriteExe(Text exePath) {
    MethodFrame call(*this, "WriteExe");
    exeConfig.setText("VersionCreatedBy", kExeWriterVersion);
    return call.finish(writeExeToFile(model(), exeConfig, exePath, call.progress(), call.log()));
}

bool ClsZip::WriteExeToMemory(DataBuffer& out) {
    MethodFrame call(*this, "WriteExeToMemory");
    exeConfig.setText("VersionCreatedBy", kExeWriterVersion);
    OutputDataBuffer output(out);
    return call.finish(writeExeToOutput(model(), exeConfig, output, call.progress(), call.log()));
}

bool ClsZip::ExtractExe(Text exePath, Text directory) {
    MethodFrame call(*this, "ExtractExe");
    return call.finish(extractExe(exePath, directory, model().decryptPassword, call.progress(), call.log()));
}

bool ClsZip::AddEmbedded(Text exePath, Text name, Text zipPath) {
    MethodFrame call(*this, "AddEmbedded");
    const auto image = ExeImage::load(exePath, call.log());
    return call.finish(image && image->addNamedResource(name, zipPath, call.log()) &&
                       image->writeExe(exePath, call.log()));
}

bool ClsZip::ReplaceEmbedded(Text exePath, Text name, Text zipPath) {
    MethodFrame call(*this, "ReplaceEmbedded");
    if (!FileSys::fileExists(zipPath) || !FileSys::fileExists(exePath)) return false;
    const auto image = ExeImage::load(exePath, call.log());
    if (!image) return false;
    image->removeNamedResource(name);
    return image->addNamedResource(name, zipPath, call.log()) && image->writeExe(exePath, call.log());
}

bool ClsZip::RemoveEmbedded(Text exePath, Text name) {
    MethodFrame call(*this, "RemoveEmbedded");
    if (!FileSys::fileExists(exePath)) return false;
    const auto image = ExeImage::load(exePath, call.log());
    if (!image) return false;
    image->removeNamedResource(name);
    return image->writeExe(exePath, call.log());
}

bool ClsZip::OpenEmbedded(Text exePath, Text name) {
    MethodFrame call(*this, "OpenEmbedded");
    archive.zip64Seen = false;
    if (const auto image = ExeImage::load(exePath, call.log())) {
        return openResource(*image, name, "Resource not found within EXE");
    }
    call.log().LogError("Failed to open EXE");
    call.log().LogData("exeFile", exePath);
    return false;
}

bool ClsZip::OpenMyEmbedded(Text name) {
    MethodFrame call(*this, "OpenMyEmbedded");
    archive.zip64Seen = false;
    call.log().LogDataLong("oemCodePage", model().oemCodePage);
    const auto image = ExeImage::loadMyExe(call.log());
    if (!image) return call.log().fail("Failed to open my EXE");
    return openResource(*image, name, "Resource not found within my EXE");
}

bool ClsZip::openResource(const ExeImage& image, Text name, Text notFoundMessage) {
    if (const std::optional<ByteView> bytes = image.getNamedResource(name))
        return archive.openFromMemory(*bytes, log());
    log().LogError(notFoundMessage);
    log().LogData("resourceName", name);
    return false;
}

}  // namespace vantrel
