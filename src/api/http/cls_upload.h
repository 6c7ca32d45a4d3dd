// Upload: posts form fields and files, on the caller's thread or in the background.
#pragma once

#include <mutex>

#include "frame/cls_base.h"
#include "net/connection/socket2.h"
#include "net/http/form_upload.h"
#include "net/tls/cls_tls.h"

namespace vantrel {

/// A background upload holds the object's lock throughout, so whatever may be used meanwhile is atomic.
class ClsUpload final : public ClsBase, public _clsTls {
public:
    /// Its connection is closed on the way out.
    bool waitsForPeersWhenFreed() const override { return true; }

    using Text = std::string_view;

    /// The settings that need the lock. Those below replace the port, TLS and Expect of each upload's copy.
    UploadForm form;
    std::atomic<int> Port = HttpTarget::kHttpPort;
    std::atomic<int> ProxyPort = HttpTarget::kHttpPort;
    std::atomic<bool> Ssl = false;
    std::atomic<bool> Expect100Continue = true;
    std::atomic<int> IdleTimeoutMs = 30000;

    Text get_Hostname() const { return form.target.host; }
    void put_Hostname(Text name);
    int get_ChunkSize() const { return chunkSize_; }
    void put_ChunkSize(int size);
    int uploadLimit() const { return uploadLimit_; }
    /// Also for the upload that is under way.
    void put_BandwidthThrottleUp(int limit) override;

    void AddParam(Text name, Text value);
    void AddFileReference(Text name, Text path);
    void AddCustomHeader(Text name, Text value);
    void ClearParams() { form.params.clear(); }
    void ClearFileReferences() { form.files.clear(); }

    bool BlockingUpload();
    bool BeginUpload();
    void AbortUpload();
    bool UploadToMemory(DataBuffer& request);

    // The progress and the outcome of the last upload
    UploadProgress progress;
    std::atomic<bool> UploadSuccess = false;
    std::atomic<int> ResponseStatus = 0;

    bool get_UploadInProgress() const { return blocking_ || inBackground_ > 0; }
    uint32_t get_PercentUploaded() const;
    std::string get_CurrentFilename() const { return progress.currentFilename.getString(); }
    std::string get_ResponseHeader() const;
    ByteView get_ResponseBody() const { return answer_.body; }
    std::string get_ResponseBodyStr() const;

private:
    static constexpr int kDefaultChunkSize = 65535;

    UploadForm currentForm() const;
    void forgetAnswer();
    void forgetLastUpload();
    Ref<Socket2> connect(ProgressMonitor& monitor, LogBase& log);
    void setConnection(Ref<Socket2> connection);
    bool upload(const UploadForm& request, const Ref<Socket2>& connection, ProgressMonitor& monitor, LogBase& log);
    void uploadInBackground(const UploadForm& request, const Ref<Socket2>& connection);

    std::atomic<int> chunkSize_ = kDefaultChunkSize;
    std::atomic<int> uploadLimit_ = 0;
    std::atomic<bool> blocking_ = false;
    /// A second upload may be begun before the thread of the first has the lock.
    std::atomic<int> inBackground_ = 0;
    _vnLogger backgroundLog_;
    UploadAnswer answer_;

    std::mutex connectionMutex_;
    Ref<Socket2> connection_;
};

}  // namespace vantrel
