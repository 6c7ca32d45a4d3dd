#include "pki/store/store_files.h"

#include "core/file_access.h"
#include "core/url_encode.h"
#include "fs/dir_auto_create.h"
#include "fs/temp_file.h"
#include "platform/file_operations.h"
#include "platform/system_info.h"

namespace vantrel {
namespace {

constexpr std::string_view kSectionTitle = "Bag Attributes";
constexpr uint32_t kOwnerOnlyFolder = 0700;

std::string_view locationName(bool machine) {
    return machine ? "machine" : "user";
}

}  // namespace

std::optional<std::string> dataFolder(std::string_view kind, bool machine, LogBase& log) {
    std::string folder = perUserFolder();
    if (folder.empty()) return log.fail("The user has no home folder in which to keep certificates and keys.");
    return folder.append("/").append(kind).append("/").append(locationName(machine));
}

bool ensurePrivateFolder(const std::string& path, LogBase& log) {
    std::vector<std::string> created;
    if (!DirAutoCreate::ensureDir(path, log, &created)) return false;
    for (const std::string& folder : created) {
        if (!succeeded(os::setPermissions(folder, kOwnerOnlyFolder), log)) return false;
    }
    return true;
}

bool publishPrivateFile(const std::string& folder, std::string_view name, ByteView content, bool overwrite,
                        LogBase& log) {
    TemporaryFile file;
    if (!ensurePrivateFolder(folder, log) || !file.create(folder, "new", log)) return false;
    if (!file.writeBytes(content, log) || !file.closeOutputFile(log)) return false;
    const auto existing = overwrite ? os::ExistingTarget::replace : os::ExistingTarget::keep;
    bool otherFileSystem = false;
    if (!succeeded(os::rename(file.path(), (folder + '/').append(name), existing, otherFileSystem), log)) return false;
    file.keep();
    return true;
}

void appendAttribute(std::string_view name, std::string_view value, std::string& out) {
    // With only letters and digits left, no value can end the section or begin a block.
    out.append("    ").append(name).append(": ");
    appendPercentEncoded(out, value, ByteSet::alphanumeric());
    out += "\r\n";
}

void appendKeyRecord(const KeyContainerInfo& container, std::string& out) {
    out.append(kSectionTitle).append("\r\n");
    appendAttribute("keyContainer", container.keyName, out);
    appendAttribute("storageProvider", container.storageProvider, out);
    appendAttribute("keySet", locationName(container.machineKeyset), out);
}

std::optional<std::string> readAttribute(const PemBlock& block, std::string_view name) {
    const std::optional<PemSection> section = readPemSection(block.bagAttributes, kSectionTitle);
    if (!section) return std::nullopt;
    for (const PemAttribute& attribute : section->attributes()) {
        if (attribute.name != name) continue;
        std::string value;
        appendPercentDecoded(value, attribute.value, false);
        return value;
    }
    return std::nullopt;
}

std::optional<KeyContainerInfo> readKeyRecord(const PemBlock& block) {
    std::optional<std::string> keyName = readAttribute(block, "keyContainer");
    if (!keyName) return std::nullopt;
    return KeyContainerInfo{.storageProvider = readAttribute(block, "storageProvider").value_or(""),
                            .keyName = std::move(*keyName),
                            .machineKeyset = readAttribute(block, "keySet") == locationName(true)};
}

}  // namespace vantrel
