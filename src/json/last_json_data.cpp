/*
 * Keeps one JSON report in the log's attachment slot: lastJsonData creates it on demand, while
 * getLastJsonDataText tests the slot first, so reading creates no report.
 */
#include "json/last_json_data.h"

namespace vantrel {
namespace {

struct JsonReport final : LogAttachment {
    JsonObject json;
};

}  // namespace

JsonObject& lastJsonData(LogBase& log) {
    std::unique_ptr<LogAttachment>& attachment = log.lastJsonData();
    if (!attachment) attachment = std::make_unique<JsonReport>();
    return static_cast<JsonReport&>(*attachment).json;
}

std::string getLastJsonDataText(LogBase& log) {
    return log.lastJsonData() ? lastJsonData(log).emit() : std::string();
}

}  // namespace vantrel
