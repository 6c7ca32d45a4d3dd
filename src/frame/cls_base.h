// The base of every public class.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "core/crit_sec.h"
#include "core/data_buffer.h"
#include "core/logger.h"
#include "core/ref_counted.h"

namespace vantrel {

class ProgressEvent;

/// Holds the object's lock, the log of its last call and the properties that many types share.
///
/// The binding frame takes the lock around every method and property, so members rely on being called under it.
/// Native code that uses a public object which it neither made nor was passed takes an ObjectLocks first.
class ClsBase : public RefCountedObject {
public:
    VantrelCritSec& objectLock() const { return lock_; }
    /// The lock of a document that this object shares with others, such as an XML tree. It is taken together with the
    /// object's own. Called with the object's lock held, but not the document's.
    virtual std::shared_ptr<VantrelCritSec> documentLock() const { return nullptr; }

    bool checkObjectValidity() const { return tag_ == kLiveTag; }
    _vnLogger& log() const { return log_; }

    /// The object's data as text, for classes that have such a form.
    virtual bool toText(std::string& out);

    /// Where the object's methods fire their events. Null, unless a task is running one of them.
    ProgressEvent* eventSink = nullptr;

    std::atomic<bool> LastMethodSuccess = true;
    std::atomic<int> HeartbeatMs = 0;

    std::string get_LastErrorText() const { return log_.getText(); }
    std::string get_LastErrorXml() const { return log_.getXml(); }
    std::string get_LastErrorHtml() const { return log_.getHtml(); }
    std::string_view get_Version() const;
    bool get_VerboseLogging() const { return log_.verbose(); }
    virtual void put_VerboseLogging(bool on) { log_.setVerbose(on); }
    virtual std::string get_DebugLogFilePath() const { return log_.getDebugLogFilePath(); }
    virtual void put_DebugLogFilePath(std::string_view path) { log_.setDebugLogFilePath(path); }
    const std::string& get_UncommonOptions() const { return log_.uncommonOptions(); }
    virtual void put_UncommonOptions(std::string_view options);
    int get_PercentDoneScale() const { return percentDoneScale_; }
    void put_PercentDoneScale(int scale);
    bool get_AbortCurrent() const { return log_.abortRequested(); }
    /// Called without the lock, by a thread that wants to stop the running method.
    virtual void put_AbortCurrent(bool on) { log_.setAbortRequested(on); }

    /// True for a class whose destruction may close a connection and wait for the peer, so that the binding lets other
    /// threads run meanwhile.
    virtual bool waitsForPeersWhenFreed() const { return false; }

    bool SaveLastError(std::string_view path) const;
    void SleepMs(int milliseconds) const;

protected:
    ClsBase();
    ~ClsBase() override;

private:
    friend class MethodFrame;

    static constexpr uint32_t kLiveTag = 0x991144AA;

    uint32_t tag_ = kLiveTag;
    int openFrames_ = 0;
    std::atomic<int> percentDoneScale_ = 100;
    mutable VantrelCritSec lock_;
    mutable _vnLogger log_;
};

}  // namespace vantrel
