#include "platform/system_info.h"

#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <system_error>

namespace vantrel {
namespace {

std::string userRecordField(char* passwd::*field) {
    passwd record;
    passwd* found = nullptr;
    char storage[16 * 1024];
    getpwuid_r(geteuid(), &record, storage, sizeof storage, &found);
    return found ? found->*field : "";
}

std::string hostName() {
    char name[HOST_NAME_MAX + 1] = {};
    return gethostname(name, sizeof name - 1) == 0 ? name : "localhost";
}

}  // namespace

// The cached names are never destroyed, because threads may still use them while the process exits.
const std::string& getUserName() {
    static const auto& name = *new std::string(userRecordField(&passwd::pw_name));
    return name;
}

const std::string& getComputerName() {
    static const auto& name = *new std::string(hostName());
    return name;
}

std::optional<std::string> vnGetEnv(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    return value;
}

std::string currentDirectory() {
    char path[PATH_MAX];
    return getcwd(path, sizeof path) ? path : "";
}

std::string getModuleFileName() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : "";
}

std::string perUserFolder() {
    const std::string dataHome = vnGetEnv("XDG_DATA_HOME").value_or("");
    if (dataHome.starts_with('/')) return dataHome + "/vantrel";
    std::string home = vnGetEnv("HOME").value_or("");
    if (home.empty()) home = userRecordField(&passwd::pw_dir);
    return home.empty() ? "" : home + "/.local/share/vantrel";
}

std::string systemErrorText(int errorNumber) {
    return std::generic_category().message(errorNumber);
}

int currentProcessId() {
    return ::getpid();
}

}  // namespace vantrel
