#include "core/log_base.h"

#include <cstdio>
#include <system_error>

#include "core/ascii.h"
#include "core/base64.h"
#include "core/hex.h"
#include "core/process_settings.h"
#include "core/string_edit.h"
#include "core/string_number.h"
#include "platform/clock.h"

namespace vantrel {

LogBase::LogBase() : verboseTls_(processSettings.verboseTls) {}

LogBase::LogBase(LogBase* caller) : LogBase() {
    caller_ = caller->caller_;
}

void LogBase::LogError(std::string_view) {}
void LogBase::LogInfo(std::string_view) {}
void LogBase::LogXml(std::string_view) {}
void LogBase::LogData(std::string_view, std::string_view) {}
void LogBase::EnterContext(std::string_view) {}
void LogBase::LeaveContext() {}
void LogBase::LogToDebugFile(std::string_view) {}
void LogBase::LogDataToDebugFile(std::string_view, std::string_view) {}

void LogBase::LogHex(std::string_view tag, uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    LogData(tag, text);
}

void LogBase::LogDataBool(std::string_view tag, bool value) {
    LogData(tag, value ? "True" : "False");
}

void LogBase::LogDataMax(std::string_view tag, std::string_view value, size_t maxBytes) {
    if (value.size() <= maxBytes) return LogData(tag, value);
    LogData(tag, std::string(value.substr(0, maxBytes)) + "...");
}

void LogBase::LogBracketed(std::string_view tag, std::string_view value) {
    LogData(tag, "[" + std::string(value) + "]");
}

void LogBase::LogDataDouble(std::string_view tag, double value, int decimals) {
    std::string text;
    vnAppendDouble(text, value, decimals);
    LogData(tag, text);
}

void LogBase::LogDataTrimmed(std::string_view tag, std::string_view value) {
    LogData(tag, trimmed(value));
}

void LogBase::LogDataHex(std::string_view tag, ByteView bytes) {
    LogData(tag, bytes.empty() ? "(empty)" : toHex(bytes));
}

void LogBase::LogDataHexGrouped(std::string_view tag, ByteView bytes) {
    if (bytes.empty()) return LogError("No binary data to log");
    std::string text;
    appendHexGrouped(text, bytes);
    LogData(tag, text);
}

void LogBase::LogDataBase64(std::string_view tag, ByteView bytes) {
    LogData(tag, toBase64(bytes));
}

void LogBase::LogTimestamp(std::string_view tag) {
    constexpr int64_t kMsPerDay = 86'400'000;
    const int ms = static_cast<int>(unixTimeMs() % kMsPerDay);
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d:%02d.%03d", ms / 3'600'000, ms / 60'000 % 60, ms / 1000 % 60, ms % 1000);
    LogData(tag, text);
}

void LogBase::LogNumberedTimestamp(int number) {
    LogTimestamp("Timestamp-" + std::to_string(number));
}

void LogBase::LogElapsedMs(std::string_view tag, uint64_t startTick) {
    const uint64_t now = tickCountMs();
    if (now >= startTick) LogData(tag, "Elapsed time: " + std::to_string(now - startTick) + " millisec");
}

void LogBase::LogSystemError(int errorNumber) {
    LogData("WindowsError", std::generic_category().message(errorNumber));
    LogHex("WindowsErrorCode", static_cast<uint32_t>(errorNumber));
}

bool LogBase::hasUncommonOption(std::string_view keyword) const {
    return containsSubstringNoCase(uncommonOptions(), keyword);
}

}  // namespace vantrel
