/*
 * Finds PKCS#11 modules by well-known file names and by the system's configuration files, and
 * tests them by loading and initialising them. Bare names become paths through locatePkcs11Module,
 * which looks only in the fixed module folders. installedPkcs11Modules stops at listing the
 * configured paths, while scanPkcs11Modules passes each candidate to one Scan object, which
 * remembers the file names already reported. The order of the passes therefore decides which
 * description or provider a module is reported with.
 */
#include "pki/card/pkcs11_discovery.h"

#include <algorithm>
#include <set>

#include "core/data_buffer.h"
#include "core/file_io.h"
#include "core/log_base.h"
#include "core/string_edit.h"
#include "json/json_object.h"
#include "pki/card/pkcs11_module.h"
#include "platform/directory_reader.h"
#include "platform/file_status.h"

namespace vantrel {
namespace {

// The description only goes to the log and the result; the file name alone decides what is tried.
struct VendorModule {
    std::string_view description;
    std::string_view fileName;
};

// Modules that vendors install under these names, tried in this order; a name met again is skipped.
constexpr VendorModule kVendorModules[] = {
    {"various", "pkcs11.so"},
    {"various", "cryptoki.so"},
    {"OpenSC", "opensc-pkcs11.so"},
    {"Cryptware SmartOS CK", "smaoscki.so"},
    {"Bit4ID", "bit4opki.so"},
    {"Bit4ID", "bit4ipki.so"},
    {"ACS ACOS5 smartcards", "acospkcs11.so"},
    {"Aladdin eToken PRO, eToken R2", "etpkcs11.so"},
    {" Algorithmic Research MiniKey", "sadaptor.so"},
    {"Aloaha Smart Card Connector", "aloaha_pkcs11.so"},
    {"A-Sign", "psepkcs11.so"},
    {"A-Trust a-sign", "asignp11.so"},
    {"Chrysalis", "cryst32.so"},
    {"LUNA", "cryst201.so"},
    {"Dallas Semiconductors iButton", "dspkcs.so"},
    {"Eutron Crypto Identity", "sadaptor.so"},
    {"ePass 3003", "ShuttleCsp11_3003.so"},
    {"ePass 1000", "EP1PK111.so"},
    {"ePass 2000", "ep2pk11.so"},
    {"ePass 2000_FT11", "ngp11v211.so"},
    {"ePass 3000", "ngp11v211.so"},
    {"Gemplus", "gclib.so"},
    {"Gemplus", "pk2priv.so"},
    {"GemPlus/GemSoft GemPlus/GemSoft Smartcard", "w32pk2ig.so"},
    {"GemSafe (old)", "gclib.so"},
    {"GemSafe", "pk2priv.so"},
    {"IBM Digital Signature for the Internet (DSI) for MFC cards", "CccSigIT.so"},
    {"IBM Embededded Security Subsystem", "csspkcs11.so"},
    {"IBM Netfinity PSG Chip1", "ibmpkcss.so"},
    {"IBM SecureWay Smartcard", "w32pk2ig.so"},
    {"IBM SecureWay Smartcard ID2", "id2cbox.so"},
    {"Mozilla/Netscape Mozilla or Netscape crypto module", "softokn3.so"},
    {"nShield", "cknfast.so"},
    {"Nexus", "nxpkcs11.so"},
    {"Orga Micardo", "micardoPKCS11.so"},
    {"Rainbow CryptoSwift Accelerator, Ikey 1000", "Cryptoki22.so"},
    {"CryptoSwift HSM", "iveacryptoki.so"},
    {"iKey 1000/1032", "k1pk112.so"},
    {"iKey 2000 series and for DataKey cards", "dkck201.so"},
    {"iKey 2000/2032", "dkck232.so"},
    {"Safelayer HSM", "p11card.so"},
    {"Schlumberger Cryptoflex", "acpkcs.so"},
    {"Schlumberger Technology", "slbck.so"},
    {"SeTec SeTokI", "SetTokI.so"},
    {"Siemens HiPath SIcurity Card", "siecap11.so"},
    {"Siemens Card OS", "eTpkcs11.so"},
    {"SmartTrust", "smartp11.so"},
    {"Spyrus", "SpyPK11.so"},
    {"Utimaco Cryptoki for SafeGuard", "pkcs201n.so"},
    {"ActivCard", "acpkcs.so"},
    {"Datakey", "dkck201.so"},
    {"Entrust Datakey", "pkcs201n.so"},
    {"Datakey CIP", "dkck201.so"},
    {"Datakey/iKey", "dkck232.so"},
    {"201 Fortezza Module", "fort32.so"},
    {"Oberthur AuthentIC", "AuCryptoki2-0.so"},
    {"SCW PKCS 3GI 3-G International", "3gp11csp.so"},
    {"SmartKey", "FortanixKmsPkcs11.so"},
    {"ATOS CardOS API", "cardos11.so"},
    {"Charismathics Smart Security Interface", "cmP11.so"},
    {"T-Systems NetKey 3.0", "P11TCOS3NetKey.so"},
    {"ID Go 800", "idprimepkcs11.so"},
    {"CryptoTech", "graphitep11.so"},
    {"Technotrade uaToken", "utPKCS11.so"},
};

// Tried after the modules that the system's configuration names.
constexpr VendorModule kClosingModules[] = {
    {"AET Cryptographic Token Interface", "aetpkss1.so"},
    {"Entrust Cryptoki Wrapper", "aetpksse.so"},
    {"Athena Smartcard System ASE Card", "asepkcs.so"},
    {"ActivClient", "acpkcs211.so"},
};

// Later folders hold the same names as the earlier ones would: the earlier configuration wins.
constexpr std::string_view kConfigFolders[] = {"/etc/pkcs11/modules", "/usr/share/p11-kit/modules"};
// At most 65536 bytes of a configuration file are asked for; a "module:" line beyond that is not
// seen.
constexpr size_t kMaxConfigSize = 64 * 1024;

struct ConfiguredModule {
    std::string name;  ///< of the configuration file, without ".module"
    std::string path;
};

// Links are followed, so a link to a versioned library counts as a file. A path whose status
// cannot be read counts as none.
bool isRegularFile(const std::string& path) {
    FileStatus status;
    return !os::queryStatus(path, Links::follow, status) && status.isRegular();
}

// "/usr/lib/a.so" gives "a.so"; a path without a slash is returned whole.
std::string_view fileNamePart(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Sorted, since a directory yields its entries in no fixed order and the results should not vary
// between runs.
std::vector<std::string> configFiles(const std::string& folder) {
    std::vector<std::string> names;
    DirectoryReader reader;
    // A folder that cannot be opened, such as one that does not exist, simply has no files.
    if (reader.open(folder)) return names;
    while (reader.next()) {
        if (reader.entryName().ends_with(".module")) names.emplace_back(reader.entryName());
    }
    std::ranges::sort(names);
    return names;
}

// The value of the file's "module:" line.
std::optional<std::string> moduleLine(const std::string& path, LogBase& log) {
    // An unreadable file is passed over without a log entry, as the errors go to a null log.
    DataBuffer content;
    LogNull quiet(log);
    if (!loadFileChunk(path, 0, kMaxConfigSize, content, quiet)) return std::nullopt;
    std::string_view text = content.text();
    while (!text.empty()) {
        // Without a final newline the end is the text's size, and the smaller of the two values
        // below keeps the removal inside the text: for "ab", min(3, 2) = 2 leaves it empty and
        // ends the loop.
        const size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = trimmed(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
        // The key must stand at the start of the trimmed line, so "# module:" and "module :" are
        // not matched.
        if (!line.starts_with("module:")) continue;
        const std::string_view value = trimmed(line.substr(7));
        // An empty value does not end the search; a later "module:" line may still give one.
        if (!value.empty()) return std::string(value);
    }
    return std::nullopt;
}

std::vector<ConfiguredModule> configuredModules(LogBase& log) {
    std::vector<ConfiguredModule> modules;
    std::set<std::string, std::less<>> seen;
    for (const std::string_view folder : kConfigFolders) {
        for (const std::string& file : configFiles(std::string(folder))) {
            // The name is marked before the file is read, so a file in the first folder hides its
            // namesake in the second even if it names no module.
            if (!seen.insert(file).second) continue;
            const std::optional<std::string> module = moduleLine(std::string(folder) + '/' + file, log);
            if (!module) continue;
            std::string path = *module;
            // Only a bare name is looked up in the module folders; a value with a slash is taken
            // as it stands, and whether the file exists is not checked here.
            if (path.find('/') == std::string::npos) path = locatePkcs11Module(path);
            // Drops the 7 characters of ".module", which configFiles ensures are there:
            // "opensc.module" gives "opensc".
            if (!path.empty()) modules.push_back({file.substr(0, file.size() - 7), path});
        }
    }
    return modules;
}

/// One module tried by path; each file name is reported once.
class Scan {
public:
    explicit Scan(JsonObject& out) : out_(out) { out_.i = 0; }

    // Vendor entries come with a description and no provider, configured ones the other way round,
    // and the empty one is left out of log and result.
    void tryModule(std::string_view provider, std::string_view description, const std::string& path, LogBase& log) {
        const std::string fileName(fileNamePart(path));
        // An empty path means that the name was not found in the folders; it returns before the
        // log context opens, so the many absent vendor modules leave no trace.
        if (reported_.contains(fileName) || path.empty()) return;
        LogContextExitor context(log, "checkDll");
        if (!isRegularFile(path)) {
            // Only a configured module is logged as missing, as somebody named it on this system.
            if (!provider.empty()) log.LogData("dllNotExist", path);
            return;
        }
        if (!provider.empty()) log.LogData("csp", provider);
        if (!description.empty()) log.LogData("descrip", description);
        log.LogData("dllName", path);
        // Runs the module's own code in this process, so a scan costs as much as starting each
        // module found.
        if (!initialises(path)) {
            log.LogInfo("Unavailable");
            return;
        }
        log.LogInfo("Available");
        if (!description.empty()) out_.updateString("pkcs11[i].descrip", description);
        if (!provider.empty()) out_.updateString("pkcs11[i].csp", provider);
        out_.updateString("pkcs11[i].dll", fileName);
        // Marked only after success, so a file that failed can be tried again from another path or
        // under another description.
        reported_.insert(fileName);
        ++out_.i;
    }

private:
    // The path that was tested is the one loaded: no falling back to its bare name, which the system's library
    // search could find elsewhere.
    static bool initialises(const std::string& path) {
        Pkcs11Module module;
        module.setSharedLibPath(path);
        LogNull quiet;
        // The module's own messages are dropped; tryModule logs just the outcome. Initialising is
        // tried only after a successful load.
        return module.loadModule(false, quiet) && module.initialize(quiet);
    }

    // Borrowed, so the object must outlive the scan.
    JsonObject& out_;
    std::set<std::string, std::less<>> reported_;
};

}  // namespace

// Built at the first call and kept for the life of the program, so the reference stays valid.
const std::vector<std::string>& pkcs11ModuleFolders() {
    static const std::vector<std::string> folders = {"/usr/lib/x86_64-linux-gnu", "/usr/lib/x86_64-linux-gnu/pkcs11"};
    return folders;
}

std::string locatePkcs11Module(std::string_view fileName) {
    // A name with a slash is refused, so the search cannot leave the module folders: "../x.so"
    // gives an empty path.
    if (fileName.empty() || fileName.find('/') != std::string_view::npos) return {};
    for (const std::string& folder : pkcs11ModuleFolders()) {
        std::string path = folder + '/' + std::string(fileName);
        if (isRegularFile(path)) return path;
    }
    return {};
}

// A linear search keeps the configuration's order, which a sorted set would lose. Paths are
// compared as text, so two links to one library both stay.
std::vector<std::string> installedPkcs11Modules(LogBase& log) {
    std::vector<std::string> paths;
    for (ConfiguredModule& module : configuredModules(log)) {
        if (std::ranges::find(paths, module.path) == paths.end()) paths.push_back(std::move(module.path));
    }
    return paths;
}

// The first success fixes how a file is reported: "gclib.so" is listed as "Gemplus" and later as
// "GemSafe (old)", and the second is tried only if the first did not initialise.
bool scanPkcs11Modules(JsonObject& out, LogBase& log) {
    LogContextExitor context(log, "scan");
    Scan scan(out);
    for (const VendorModule& vendor : kVendorModules) {
        scan.tryModule({}, vendor.description, locatePkcs11Module(vendor.fileName), log);
    }
    {
        LogContextExitor configured(log, "configuredModules");
        // A configured module whose file name a vendor entry already reported is skipped, and so
        // keeps the description and gets no provider.
        for (const ConfiguredModule& module : configuredModules(log)) {
            log.LogData("provider", module.name);
            scan.tryModule(module.name, {}, module.path, log);
        }
    }
    for (const VendorModule& vendor : kClosingModules) {
        scan.tryModule({}, vendor.description, locatePkcs11Module(vendor.fileName), log);
    }
    return true;
}

}  // namespace vantrel
