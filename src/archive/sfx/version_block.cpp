#include "archive/sfx/version_block.h"

#include "archive/sfx/sfx_config.h"
#include "core/data_buffer.h"
#include "core/log_base.h"
#include "core/utf.h"

namespace vantrel {
namespace {

DataBuffer fittedUtf16(std::string_view text, size_t length) {
    std::u16string units = utf8ToUtf16(text);
    units.resize(length, u' ');
    if (isHighSurrogate(units.back())) units.back() = u' ';
    DataBuffer bytes;
    for (const char16_t unit : units) bytes.appendUint16_le(unit);
    return bytes;
}

bool fillPlaceholder(DataBuffer& image, std::string_view placeholder, std::string_view value) {
    const DataBuffer wanted = fittedUtf16(placeholder, placeholder.size());
    const DataBuffer filling = fittedUtf16(value, placeholder.size());
    const size_t first = image.text().find(wanted.text());
    for (size_t at = first; at != std::string_view::npos; at = image.text().find(wanted.text(), at + wanted.size())) {
        copyBytes(&image[at], filling);
    }
    return first != std::string_view::npos;
}

}  // namespace

bool customizeExeVersion(DataBuffer& image, const SfxConfig& config, LogBase& log) {
    LogContextExitor context(log, "customizeExeVersion");
    for (const VersionItem& item : kVersionItems) {
        const std::string value = config.getText(item.key);
        if (!fillPlaceholder(image, item.placeholder, value.empty() ? item.defaultValue : value)) {
            log.LogError("Failed to find version info item in EXE");
            log.LogData("key", item.key);
            return false;
        }
    }
    return true;
}

}  // namespace vantrel
