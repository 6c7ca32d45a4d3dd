// The log inside every public object.
#pragma once

#include <mutex>

#include "core/log_base.h"
#include "core/log_tree.h"

namespace vantrel {

/// Builds the log tree and mirrors each line into the debug log file, if there is one. It has a lock of its own,
/// because a Stream's log is written by threads that do not hold the object.
class _vnLogger final : public LogBase {
public:
    void LogError(std::string_view text) override;
    void LogInfo(std::string_view text) override;
    void LogXml(std::string_view text) override;
    void LogData(std::string_view tag, std::string_view value) override;
    void EnterContext(std::string_view name) override;
    void LeaveContext() override;
    void LogToDebugFile(std::string_view text) override;
    void LogDataToDebugFile(std::string_view tag, std::string_view value) override;

    void Clear();
    void setRootName(std::string_view name);
    void setErrorReserve(bool on);
    /// The lines that open the log of a method call: date, version, architecture, language and verbosity.
    void logMethodHeader();
    /// Replaces this log's tree by that of `other`, which is left empty.
    void takeEntries(_vnLogger& other);

    std::string getText() const { return render(_vnErrorLog::Format::Text); }
    std::string getXml() const { return render(_vnErrorLog::Format::Xml); }
    std::string getHtml() const { return render(_vnErrorLog::Format::Html); }

    std::string getDebugLogFilePath() const;
    /// An empty path stops the mirroring.
    void setDebugLogFilePath(std::string_view path);

private:
    void addLine(_vnErrorLog::Kind kind, std::string_view text);
    void writeDebugLine(size_t depth, std::initializer_list<std::string_view> pieces) const;
    std::string render(_vnErrorLog::Format format) const;

    mutable std::mutex mutex_;
    _vnErrorLog tree_;
    std::string debugPath_;
    size_t debugDepth_ = 0;
};

}  // namespace vantrel
