// The frame around the body of a public method.
#pragma once

#include "core/progress_monitor.h"
#include "frame/cls_base.h"

namespace vantrel {

/// Locks the object, starts a fresh log with the method's context and header, and offers the call's progress monitor.
/// An abort request lasts until the frame ends. When one method of an object calls another, the inner frame only adds
/// a context.
///
///     bool ClsGzip::CompressFile(std::string_view inPath, std::string_view outPath) {
///         MethodFrame call(*this, "CompressFile");
///         return call.finish(gzipFile(inPath, outPath, header_, call.log()));
///     }
class MethodFrame {
public:
    /// Methods that are called in tight loops write a shorter header, or none.
    enum class Header { Full, VersionOnly, None };

    MethodFrame(ClsBase& object, std::string_view name, Header header = Header::Full);
    MethodFrame(const MethodFrame&) = delete;
    ~MethodFrame();

    LogBase& log() { return object_.log(); }
    ProgressMonitor& progress() { return progress_; }

    /// Logs "Success." or "Failed." and passes the outcome on.
    bool finish(bool success);
    template <class T>
    Ref<T> finish(Ref<T> result) {
        finish(static_cast<bool>(result));
        return result;
    }
    /// Logs the reason and "Failed.", and gives the method's failure value.
    Failure fail(std::string_view reason);

private:
    ClsBase& object_;
    CritSecExitor lock_;
    ProgressMonitor progress_;
};

}  // namespace vantrel
