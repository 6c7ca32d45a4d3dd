// Where PKCS#11 modules are installed on this system, and which of them work.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

class JsonObject;
class LogBase;

/// The folders searched for a module given by its bare file name, in order.
const std::vector<std::string>& pkcs11ModuleFolders();

/// The path of the first regular file of that name in the module folders; empty when there is none.
std::string locatePkcs11Module(std::string_view fileName);

/// The modules that the system's configuration names (the "module:" lines of /etc/pkcs11/modules and
/// /usr/share/p11-kit/modules), each once, in the order of the configuration files' names. They stand for the installed
/// card providers.
std::vector<std::string> installedPkcs11Modules(LogBase& log);

/// Tries every module of the vendor list and of the system's configuration in an object of its own, and writes those
/// that initialise as "pkcs11[i].descrip", "pkcs11[i].csp" and "pkcs11[i].dll". Succeeds whatever it finds.
bool scanPkcs11Modules(JsonObject& out, LogBase& log);

}  // namespace vantrel
