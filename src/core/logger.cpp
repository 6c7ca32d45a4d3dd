/*
 * Puts a mutex around a log tree and copies what is logged to a debug file when a path is set. The
 * methods that feed the tree return early when the log is silent, prepare their input, and then
 * take the lock for tree and file together, so that both receive lines in the same order.
 * `writeDebugLine` relies on its caller holding the lock, which is not recursive. The file's
 * indentation is tracked by `debugDepth_`, independently of the tree.
 */
#include "core/logger.h"

#include <algorithm>

#include "core/file_io.h"
#include "core/string_edit.h"

namespace vantrel {
namespace {

using Kind = _vnErrorLog::Kind;

/// Tags become XML element names, which cannot hold spaces.
std::string normalisedTag(std::string_view tag) {
    // Trimming comes first, so that only inner spaces turn into underscores: " Key Size " gives
    // "Key_Size".
    std::string name(trimmed(tag));
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
}

/// A zero byte from outside would end the text of the whole log.
std::string_view beforeZeroByte(std::string_view text) {
    return text.substr(0, text.find('\0'));
}

}  // namespace

void _vnLogger::LogError(std::string_view text) {
    addLine(Kind::Error, text);
}

void _vnLogger::LogInfo(std::string_view text) {
    addLine(Kind::Info, text);
}

void _vnLogger::LogXml(std::string_view text) {
    addLine(Kind::Raw, text);
}

void _vnLogger::LogData(std::string_view tag, std::string_view value) {
    if (silent()) return;
    const std::string name = normalisedTag(tag);
    // A line whose tag is blank is dropped together with its value.
    if (name.empty()) return;
    value = beforeZeroByte(value);
    const std::lock_guard lock(mutex_);
    tree_.add(Kind::Data, name, value);
    writeDebugLine(debugDepth_, {name, ": ", value, "\r"});
}

void _vnLogger::EnterContext(std::string_view name) {
    if (silent()) return;
    const std::lock_guard lock(mutex_);
    tree_.enterContext(name, verbose());
    // The name is written at the outer depth, and the increment then moves what follows one level
    // in. This happens even when the tree refuses the context for being full.
    writeDebugLine(debugDepth_++, {name, ":"});
}

void _vnLogger::LeaveContext() {
    if (silent()) return;
    const std::lock_guard lock(mutex_);
    // The tree's context is left by the call in this condition. A result of 0 stands for untimed,
    // refused and under a millisecond alike, so no time is shown for any of them.
    if (const uint64_t elapsedMs = tree_.leaveContext(verbose())) {
        writeDebugLine(debugDepth_, {"(leaveContext ", std::to_string(elapsedMs), "ms)"});
    } else {
        writeDebugLine(debugDepth_, {"(leaveContext)"});
    }
    // Lowered after the line is written, which keeps that line level with the context's content.
    // The test stops a surplus call from wrapping the unsigned depth.
    if (debugDepth_ > 0) --debugDepth_;
}

// Goes to the file alone, without indentation, even when the log is silent.
void _vnLogger::LogToDebugFile(std::string_view text) {
    const std::lock_guard lock(mutex_);
    writeDebugLine(0, {text});
}

void _vnLogger::LogDataToDebugFile(std::string_view tag, std::string_view value) {
    const std::string name = normalisedTag(tag);
    const std::lock_guard lock(mutex_);
    if (!name.empty()) writeDebugLine(0, {name, ": ", value, "\r"});
}

void _vnLogger::Clear() {
    const std::lock_guard lock(mutex_);
    tree_.clear();
    debugDepth_ = 0;
}

void _vnLogger::setRootName(std::string_view name) {
    const std::lock_guard lock(mutex_);
    tree_.setRootName(name);
}

void _vnLogger::setErrorReserve(bool on) {
    const std::lock_guard lock(mutex_);
    tree_.setErrorReserve(on);
}

void _vnLogger::logMethodHeader() {
    if (silent()) return;
    const std::lock_guard lock(mutex_);
    tree_.addMethodHeader(verbose());
    // The tree has its single header entry by now; the lines are spelled out only if there is a
    // file to take them.
    if (debugPath_.empty()) return;
    for (const auto& [tag, value] : _vnErrorLog::methodHeader(verbose())) {
        writeDebugLine(debugDepth_, {tag, ": ", value, "\r"});
    }
}

void _vnLogger::takeEntries(_vnLogger& other) {
    // `scoped_lock` acquires both locks without deadlock, even if two threads transfer in opposite
    // directions. `other` must be a different logger, or the same mutex would be locked twice.
    const std::scoped_lock lock(mutex_, other.mutex_);
    // The root name and error reserve travel with the tree, and `other` falls back to the
    // defaults. Debug path and depth stay with their loggers.
    tree_ = std::exchange(other.tree_, {});
}

std::string _vnLogger::getDebugLogFilePath() const {
    const std::lock_guard lock(mutex_);
    return debugPath_;
}

void _vnLogger::setDebugLogFilePath(std::string_view path) {
    const std::lock_guard lock(mutex_);
    debugPath_ = path;
}

void _vnLogger::addLine(Kind kind, std::string_view text) {
    if (silent()) return;
    text = beforeZeroByte(text);
    const std::lock_guard lock(mutex_);
    tree_.add(kind, {}, text);
    // Raw XML is kept in the tree only.
    if (kind != Kind::Raw) writeDebugLine(debugDepth_, {text});
}

// The file is opened for each line, so that it is complete however the process ends.
void _vnLogger::writeDebugLine(size_t depth, std::initializer_list<std::string_view> pieces) const {
    if (debugPath_.empty()) return;
    std::string line(4 * depth, ' ');
    for (const std::string_view piece : pieces) line += piece;
    appendLogLine(debugPath_, line);
}

std::string _vnLogger::render(_vnErrorLog::Format format) const {
    const std::lock_guard lock(mutex_);
    return tree_.render(format);
}

}  // namespace vantrel
