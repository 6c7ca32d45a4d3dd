#include "core/registry.h"

#include <algorithm>
#include <cerrno>

#include "core/data_buffer.h"
#include "core/file_io.h"
#include "core/hex.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "core/string_search.h"
#include "core/string_split.h"
#include "platform/directory_reader.h"
#include "platform/file_operations.h"
#include "platform/system_info.h"

namespace vantrel {
namespace {

constexpr std::string_view kKeyExtension = ".key";
constexpr std::string_view kBytesPrefix = "hex:";
constexpr std::string_view kInternetSettings = "/Software/Microsoft/Windows/CurrentVersion/Internet Settings";

std::string rootName(RegistryRoot root) {
    return root == RegistryRoot::CurrentUser ? "CURRENT_USER" : "LOCAL_MACHINE";
}

std::string valueText(std::string_view stored) {
    if (!stored.starts_with(kBytesPrefix)) return std::string(stored);
    std::string text;
    appendHexGrouped(text, fromHex(stored.substr(kBytesPrefix.size())));
    return text;
}

Failure failQuery(std::string_view name, LogBase& log) {
    log.LogData("RegistryQueryError", systemErrorText(ENOENT));
    log.LogData("ValueName", name);
    return {};
}

std::optional<std::string> readInternetSetting(RegistryRoot root, std::string_view name, LogBase& log) {
    const auto read = root == RegistryRoot::CurrentUser ? vnRegGetCurrentUserValue : vnRegGetLocalMachineValue;
    return read(kInternetSettings, name, log);
}

Failure failInternetSetting(RegistryRoot root, std::string_view name, LogBase& log) {
    return log.fail(("Failed to read registry: " + rootName(root)).append(kInternetSettings).append("/").append(name));
}

/// Makes the folder and those above it that are missing; the ones made hold this user's settings only.
bool makeFolders(const std::string& path) {
    for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const FileError error = os::makeDirectory(path.substr(0, end), 0700);
        if (error && error.code() != FileErrorCode::fileExists) return false;
        if (end == std::string::npos) return true;
    }
}

}  // namespace

std::optional<RegistryKey> RegistryKey::open(RegistryRoot root, std::string_view path) {
    const std::string folder = perUserFolder();
    if (folder.empty()) return std::nullopt;
    return RegistryKey(folder + "/registry/HKEY_" + rootName(root)).openSubKey(path);
}

std::optional<RegistryKey> RegistryKey::openSubKey(std::string_view path) const {
    const auto parts = splitOnString(path, "/");
    if (parts.empty()) return std::nullopt;
    RegistryKey key = *this;
    for (const std::string_view part : parts) {
        // Only names from the listing enter the location, so ".." cannot lead out of the tree.
        const auto names = key.subKeyNames();
        const auto found =
            std::ranges::find_if(names, [&](const std::string& name) { return equalsIgnoreCase(name, part); });
        if (found == names.end()) return std::nullopt;
        key.location_ += '/' + *found;
    }
    return key;
}

std::optional<RegistryKey> RegistryKey::create(RegistryRoot root, std::string_view path) {
    const std::string folder = perUserFolder();
    const auto parts = splitOnString(path, "/");
    if (folder.empty() || parts.empty()) return std::nullopt;
    RegistryKey key(folder + "/registry/HKEY_" + rootName(root));
    if (!makeFolders(key.location_)) return std::nullopt;
    for (const std::string_view part : parts) {
        if (auto existing = key.openSubKey(part)) {
            key = *existing;
            continue;
        }
        // The names come from the library's own constants, never from outside.
        key.location_ += '/';
        key.location_ += part;
        if (!makeFolders(key.location_)) return std::nullopt;
    }
    return key;
}

std::vector<std::string> RegistryKey::subKeyNames() const {
    std::vector<std::string> names;
    DirectoryReader folder;
    if (folder.open(location_)) return names;
    while (folder.next()) {
        std::string_view name = folder.entryName();
        if (name.starts_with('.')) continue;
        if (name.ends_with(kKeyExtension)) {
            name.remove_suffix(kKeyExtension.size());
        } else if (folder.entryKind() == FileKind::regular) {
            continue;
        }
        names.emplace_back(name);
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

std::optional<std::string> RegistryKey::queryValue(std::string_view name, LogBase& log) const {
    LogNull quiet;
    std::string text;
    if (!loadFromFile(text, std::string(location_).append(kKeyExtension), quiet)) return failQuery(name, log);
    for (const std::string_view line : splitIntoLines(text)) {
        const auto entry = splitAtChar(line, '=');
        if (entry && equalsIgnoreCase(trimmed(entry->first), name)) return valueText(trimmed(entry->second));
    }
    return failQuery(name, log);
}

std::optional<std::string> vnRegGetCurrentUserValue(std::string_view path, std::string_view name, LogBase& log) {
    const auto key = RegistryKey::open(RegistryRoot::CurrentUser, path);
    if (!key) {
        log.LogError("Failed to open CURRENT USER key");
        log.LogData("path", path);
        return std::nullopt;
    }
    auto value = key->queryValue(name, log);
    if (!value) {
        log.LogError("Failed to get key value");
        log.LogData("valueName", name);
    }
    return value;
}

std::optional<std::string> vnRegGetLocalMachineValue(std::string_view path, std::string_view name, LogBase& log) {
    const auto key = RegistryKey::open(RegistryRoot::LocalMachine, path);
    return key ? key->queryValue(name, log) : std::nullopt;
}

std::optional<std::string> vnRegGetProductValue(std::string_view company, std::string_view product,
                                                std::string_view name, LogBase& log) {
    const std::string path = std::string("Software/").append(company).append("/").append(product);
    const auto key = RegistryKey::open(RegistryRoot::LocalMachine, path);
    if (!key) return failQuery(name, log);
    return key->queryValue(name, log);
}

std::optional<ProxySetting> vnGetIeProxySettings(std::string_view scheme, LogBase& log) {
    RegistryRoot root = RegistryRoot::CurrentUser;
    auto servers = readInternetSetting(root, "ProxyServer", log);
    if (!servers) {
        failInternetSetting(root, "ProxyServer", log);
        log.LogInfo("Retry with LOCAL_MACHINE...");
        root = RegistryRoot::LocalMachine;
        servers = readInternetSetting(root, "ProxyServer", log);
        if (!servers) return log.fail("Retry with LOCAL_MACHINE failed.");
    }
    const auto enabled = readInternetSetting(root, "ProxyEnable", log);
    if (!enabled) return failInternetSetting(root, "ProxyEnable", log);

    const bool perScheme = containsChar(*servers, '=');
    return ProxySetting{perScheme ? std::string(getParamValue(*servers, scheme).value_or("")) : *servers,
                        *enabled == "1"};
}

}  // namespace vantrel
