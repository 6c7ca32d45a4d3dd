// Settings of the machine and the user that other programs keep for the library, as a tree of keys with named values.
//
// Each key is one UTF-8 file under "registry" in the per-user folder, and its subkeys lie in a folder of the same name:
// registry/HKEY_CURRENT_USER/Software/Example.key. A line is "Name=text" or, for bytes, "Name=hex:010203". Names of
// keys and values ignore ASCII case. The library reads, and makes only the keys of the few settings it keeps itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

class LogBase;

enum class RegistryRoot { CurrentUser, LocalMachine };

class RegistryKey {
public:
    /// Paths are names separated by '/'; empty names are skipped, and at least one must be left.
    static std::optional<RegistryKey> open(RegistryRoot root, std::string_view path);
    std::optional<RegistryKey> openSubKey(std::string_view path) const;
    /// Opens the key, first making whichever keys on the path are missing.
    static std::optional<RegistryKey> create(RegistryRoot root, std::string_view path);

    /// Sorted by name.
    std::vector<std::string> subKeyNames() const;
    /// Bytes are given as grouped hex ("0102 03").
    std::optional<std::string> queryValue(std::string_view name, LogBase& log) const;
    /// The file of the key's values, for the few settings that the library itself keeps there.
    std::string valuesFile() const { return location_ + ".key"; }

private:
    explicit RegistryKey(std::string location) : location_(std::move(location)) {}

    std::string location_;  ///< the folder of its subkeys, and without its extension the file of its values
};

std::optional<std::string> vnRegGetCurrentUserValue(std::string_view path, std::string_view name, LogBase& log);
std::optional<std::string> vnRegGetLocalMachineValue(std::string_view path, std::string_view name, LogBase& log);
/// A value of the key Software/<company>/<product> of the machine.
std::optional<std::string> vnRegGetProductValue(std::string_view company, std::string_view product,
                                                std::string_view name, LogBase& log);

struct ProxySetting {
    std::string proxy;  ///< "host:port"; empty when the scheme has none
    bool enabled = false;
};

/// The Internet proxy setting for a scheme such as "http": the user's, or else the machine's.
std::optional<ProxySetting> vnGetIeProxySettings(std::string_view scheme, LogBase& log);

}  // namespace vantrel
