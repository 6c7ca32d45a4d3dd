#include "archive/sfx/runtime/diagnostic_log.h"

#include "core/log_base.h"

namespace vantrel {

void DiagnosticLog::open(std::string_view path) {
    LogNull quiet;
    if (!file_.createFile(path, quiet, FileSharing::shared)) file_.closeOutputFile(quiet);
}

void DiagnosticLog::write(std::string_view text) {
    LogNull quiet;
    if (file_.isOpen() && !file_.writeBytes(asBytes(text), quiet)) file_.closeOutputFile(quiet);
}

void DiagnosticLog::bracketed(std::string_view label, std::string_view value) {
    line(std::string(label) + " [" + std::string(value) + "]");
}

}  // namespace vantrel
