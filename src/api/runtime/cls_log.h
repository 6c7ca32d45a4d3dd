// Log: lets a program write a log of the library's own kind.
#pragma once

#include "frame/cls_base.h"

namespace vantrel {

/// Its methods open no frame, so each call adds to what the log already holds.
class ClsLog final : public ClsBase {
public:
    /// Lines past a full context are dropped, errors too.
    ClsLog() { log().setErrorReserve(false); }
    void Clear(std::string_view initialTag);
    void EnterContext(std::string_view tag) { log().EnterContext(tag); }
    void LeaveContext() { log().LeaveContext(); }
    void LogError(std::string_view message) { log().LogError(message); }
    void LogInfo(std::string_view message) { log().LogInfo(message); }
    void LogData(std::string_view tag, std::string_view message) { log().LogData(tag, message); }
    void LogDataMax(std::string_view tag, std::string_view message, int maxBytes);
    void LogDataHex(std::string_view tag, ByteView data) { log().LogDataHex(tag, data); }
    void LogDataBase64(std::string_view tag, ByteView data) { log().LogDataBase64(tag, data); }
    void LogInt(std::string_view tag, int value) { log().LogDataLong(tag, value); }
    void LogInt64(std::string_view tag, int64_t value) { log().LogDataLong(tag, value); }
    void LogDateTime(std::string_view tag, bool gmt);
    void LogTimestamp(std::string_view tag) { log().LogTimestamp(tag); }
};

}  // namespace vantrel
