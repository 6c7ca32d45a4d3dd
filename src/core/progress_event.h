// The events that a long operation fires.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

namespace vantrel {

class RefCountedObject;

/// A sink for events, all ignored unless overridden. Calls from Python have no sink; tasks and background work do.
/// A bool result asks to abort the operation, or to skip the item that is about to be handled.
class ProgressEvent {
public:
    using Text = std::string_view;

    struct ZipEntryInfo {
        Text path;
        uint64_t compressedSize = 0;
        uint64_t size = 0;
        bool isDirectory = false;
    };

    struct EmailInfo {
        Text subject, fromAddress, fromName, returnPath, date, uidl;
        int size = 0;
    };

    virtual ~ProgressEvent() = default;

    /// Whether the sink belongs to a task on the thread pool.
    virtual bool isAsync() const { return false; }

    virtual bool PercentDone(uint32_t /*percent*/) { return false; }
    virtual bool AbortCheck() { return false; }
    virtual void ProgressInfo(Text /*name*/, Text /*value*/) {}
    virtual void TaskCompleted(RefCountedObject& /*task*/) {}
    virtual void TextData(Text /*text*/) {}
    virtual void SendRate(uint64_t /*byteCount*/, uint32_t /*bytesPerSecond*/) {}
    virtual void ReceiveRate(uint64_t /*byteCount*/, uint32_t /*bytesPerSecond*/) {}

    virtual bool BeginDownload(Text /*path*/) { return false; }
    virtual void EndDownload(Text /*path*/, uint64_t /*byteCount*/) {}
    virtual bool BeginDownloadDir(Text /*path*/) { return false; }
    virtual bool BeginUpload(Text /*path*/) { return false; }
    virtual void EndUpload(Text /*path*/, uint64_t /*byteCount*/) {}
    virtual bool BeginCreateRemoteDir(Text /*path*/) { return false; }
    virtual bool BeginDeleteDir(Text /*name*/) { return false; }
    virtual bool BeginDeleteFile(Text /*name*/) { return false; }

    virtual void HttpChunked() {}
    virtual void HttpBeginReceive() {}
    virtual void HttpEndReceive(bool /*success*/) {}
    virtual void HttpBeginSend() {}
    virtual void HttpEndSend(bool /*success*/) {}
    virtual bool HttpRedirect(Text /*fromUrl*/, Text /*toUrl*/) { return false; }

    virtual bool TarAddFile(Text /*path*/, uint64_t /*size*/, bool /*isDirectory*/) { return false; }
    virtual void EmailReceived(const EmailInfo&) {}

    virtual bool ZipToBeAdded(Text /*path*/, uint64_t /*size*/) { return false; }
    virtual bool ZipDirToBeAdded(Text /*path*/) { return false; }
    virtual bool ZipFileAdded(Text /*path*/, uint64_t /*size*/) { return false; }
    virtual bool ZipToBeWritten(Text /*path*/, uint64_t /*size*/) { return false; }
    virtual bool ZipFileZipped(const ZipEntryInfo&) { return false; }
    virtual bool ZipToBeUnzipped(const ZipEntryInfo&) { return false; }
    virtual void ZipSkippedForUnzip(const ZipEntryInfo&) {}
    virtual bool ZipFileUnzipped(const ZipEntryInfo&) { return false; }
    virtual void ZipAddFilesBegin() {}
    virtual void ZipAddFilesEnd() {}
    virtual void ZipWriteBegin() {}
    virtual void ZipWriteEnd() {}
    virtual void UnzipBegin() {}
    virtual void UnzipEnd() {}

    /// Set from any thread to stop the operation that fires into this sink.
    std::atomic<bool> abortRequested = false;
};

}  // namespace vantrel
