// The log that every operation writes to. It also carries what else travels with a call: the abort request, the
// caller's UncommonOptions and the structured results behind LastJsonData.
#pragma once

#include <atomic>
#include <concepts>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/bytes.h"
#include "core/ref_counted.h"

namespace vantrel {

/// What LogBase::fail returns. It converts to the failure value of the function that returns it.
struct Failure {
    template <std::same_as<bool> Bool>
    operator Bool() const {
        return false;
    }
    template <class T>
    operator T*() const {
        return nullptr;
    }
    template <class T>
    operator std::unique_ptr<T>() const {
        return nullptr;
    }
    template <class T>
    operator std::shared_ptr<T>() const {
        return nullptr;
    }
    template <class T>
    operator Ref<T>() const {
        return nullptr;
    }
    /// Not for optional<bool>, optional<Ref<T>> and the like, which would hold a failure value instead of nothing.
    template <class T>
    operator std::optional<T>() const {
        return std::nullopt;
    }
};

/// Results that a higher layer keeps with the log until the next call begins.
class LogAttachment {
public:
    virtual ~LogAttachment() = default;
};

class LogBase {
public:
    LogBase(const LogBase&) = delete;
    LogBase& operator=(const LogBase&) = delete;
    virtual ~LogBase() = default;

    virtual void LogError(std::string_view text);
    virtual void LogInfo(std::string_view text);
    /// A line that the XML rendering takes as it is.
    virtual void LogXml(std::string_view text);
    virtual void LogData(std::string_view tag, std::string_view value);
    virtual void EnterContext(std::string_view name);
    virtual void LeaveContext();
    /// Lines for the debug log file alone.
    virtual void LogToDebugFile(std::string_view text);
    virtual void LogDataToDebugFile(std::string_view tag, std::string_view value);

    /// Logs an error and gives the caller's failure value: `return log.fail("No key.");`
    Failure fail(std::string_view text) {
        LogError(text);
        return {};
    }

    template <std::integral Integer>
    void LogDataLong(std::string_view tag, Integer value) {
        LogData(tag, std::to_string(value));
    }
    void LogHex(std::string_view tag, uint32_t value);
    void LogDataBool(std::string_view tag, bool value);
    /// The number cut, not rounded, to 0 to 4 decimals.
    void LogDataDouble(std::string_view tag, double value, int decimals);
    void LogDataTrimmed(std::string_view tag, std::string_view value);
    /// At most `maxBytes` of the value, followed by "..." when there is more.
    void LogDataMax(std::string_view tag, std::string_view value, size_t maxBytes);
    void LogBracketed(std::string_view tag, std::string_view value);
    void LogDataHex(std::string_view tag, ByteView bytes);
    void LogDataHexGrouped(std::string_view tag, ByteView bytes);
    void LogDataBase64(std::string_view tag, ByteView bytes);
    /// The time of day in UTC.
    void LogTimestamp(std::string_view tag);
    void LogNumberedTimestamp(int number);
    void LogElapsedMs(std::string_view tag, uint64_t startTick);
    /// The text and the number of an errno value.
    void LogSystemError(int errorNumber);

    bool verbose() const { return verbose_; }
    void setVerbose(bool on) { verbose_ = on; }
    /// A silent log drops all it is given.
    bool silent() const { return silent_; }
    void setSilent(bool on) { silent_ = on; }
    /// Global.VerboseTls as it was when the log was made.
    bool verboseTls() const { return verboseTls_; }

    /// True from the moment another thread sets AbortCurrent until the running method returns.
    bool abortRequested() const { return caller_->abortRequested_.load(std::memory_order_relaxed); }
    void setAbortRequested(bool on) { caller_->abortRequested_.store(on, std::memory_order_relaxed); }

    const std::string& uncommonOptions() const { return caller_->uncommonOptions_; }
    void setUncommonOptions(std::string_view options) { uncommonOptions_ = options; }
    /// Whether the options contain the keyword, in any case.
    bool hasUncommonOption(std::string_view keyword) const;

    /// Empty until the JSON layer records something.
    std::unique_ptr<LogAttachment>& lastJsonData() { return lastJsonData_; }

protected:
    LogBase();
    /// Shares the abort request and the options of `caller`, which must outlive this log.
    explicit LogBase(LogBase* caller);

private:
    LogBase* caller_ = this;
    std::string uncommonOptions_;
    std::unique_ptr<LogAttachment> lastJsonData_;
    std::atomic<bool> abortRequested_ = false;
    bool verbose_ = false;
    bool silent_ = false;
    bool verboseTls_;
};

/// Discards everything.
class LogNull final : public LogBase {
public:
    LogNull() = default;
    /// For a step that should log nothing but must still see the caller's abort request and options.
    explicit LogNull(LogBase& caller) : LogBase(&caller) {}
    explicit LogNull(LogNull& caller) : LogBase(&caller) {}
};

/// Keeps a named context open until the end of the scope.
class LogContextExitor {
public:
    /// Pass log.verbose() as `enter` for a context that only verbose logs have.
    LogContextExitor(LogBase& log, std::string_view name, bool enter = true) : log_(enter ? &log : nullptr) {
        if (log_) log_->EnterContext(name);
    }
    LogContextExitor(const LogContextExitor&) = delete;
    ~LogContextExitor() {
        if (log_) log_->LeaveContext();
    }

private:
    LogBase* log_;
};

/// Sets a log's verbose flag until the end of the scope.
class ScopedVerbosity {
public:
    ScopedVerbosity(LogBase& log, bool verbose) : log_(log), previous_(log.verbose()) { log.setVerbose(verbose); }
    ScopedVerbosity(const ScopedVerbosity&) = delete;
    ~ScopedVerbosity() { log_.setVerbose(previous_); }

private:
    LogBase& log_;
    bool previous_;
};

/// Silences a log until the end of the scope.
class ScopedSilence {
public:
    explicit ScopedSilence(LogBase& log, bool silent = true) : log_(log), previous_(log.silent()) {
        log.setSilent(silent);
    }
    ScopedSilence(const ScopedSilence&) = delete;
    ~ScopedSilence() { log_.setSilent(previous_); }

private:
    LogBase& log_;
    bool previous_;
};

}  // namespace vantrel
