// A record of the progress events of work that runs in the background.
#pragma once

#include <mutex>
#include <vector>

#include "core/param_set.h"
#include "core/progress_event.h"

namespace vantrel {

/// One thread may add while another reads.
class EventHistory {
public:
    void add(std::string_view name, std::string_view value);
    std::vector<StringPair> records() const;

private:
    mutable std::mutex mutex_;
    std::vector<StringPair> records_;
};

/// Passes the events of transfers on to a sink, if there is one, and can record those that report progress.
/// An exception of the sink is dropped.
class EventHistorian final : public ProgressEvent {
public:
    EventHistory history;
    bool records = false;
    /// The answer to abort questions while there is no sink.
    bool abortAnswer = false;
    ProgressEvent* sink = nullptr;
    uint32_t lastPercent = 0;

    bool PercentDone(uint32_t percent) override;
    bool AbortCheck() override { return sink ? forward(&ProgressEvent::AbortCheck) : abortAnswer; }
    void ProgressInfo(Text name, Text value) override;
    void SendRate(uint64_t byteCount, uint32_t bytesPerSecond) override;
    void ReceiveRate(uint64_t byteCount, uint32_t bytesPerSecond) override;
    void TaskCompleted(RefCountedObject& task) override { forward(&ProgressEvent::TaskCompleted, task); }
    void TextData(Text text) override { forward(&ProgressEvent::TextData, text); }

    bool BeginDownload(Text path) override { return forward(&ProgressEvent::BeginDownload, path); }
    void EndDownload(Text path, uint64_t size) override { forward(&ProgressEvent::EndDownload, path, size); }
    bool BeginDownloadDir(Text path) override { return forward(&ProgressEvent::BeginDownloadDir, path); }
    bool BeginUpload(Text path) override { return forward(&ProgressEvent::BeginUpload, path); }
    void EndUpload(Text path, uint64_t size) override { forward(&ProgressEvent::EndUpload, path, size); }
    bool BeginCreateRemoteDir(Text path) override { return forward(&ProgressEvent::BeginCreateRemoteDir, path); }
    bool BeginDeleteDir(Text name) override { return forward(&ProgressEvent::BeginDeleteDir, name); }
    bool BeginDeleteFile(Text name) override { return forward(&ProgressEvent::BeginDeleteFile, name); }

    void HttpChunked() override { forward(&ProgressEvent::HttpChunked); }
    void HttpBeginReceive() override { forward(&ProgressEvent::HttpBeginReceive); }
    void HttpEndReceive(bool success) override { forward(&ProgressEvent::HttpEndReceive, success); }
    void HttpBeginSend() override { forward(&ProgressEvent::HttpBeginSend); }
    void HttpEndSend(bool success) override { forward(&ProgressEvent::HttpEndSend, success); }
    bool HttpRedirect(Text from, Text to) override { return forward(&ProgressEvent::HttpRedirect, from, to); }

private:
    void record(Text name, Text value);

    template <class Answer, class... Parameters>
    Answer forward(Answer (ProgressEvent::*event)(Parameters...), std::type_identity_t<Parameters>... arguments) {
        try {
            return sink ? (sink->*event)(arguments...) : Answer();
        } catch (...) {
            return Answer();
        }
    }
};

/// The state of a class whose work may run in the background: a mixin that stands beside ClsBase.
struct _clsBgTask {
    EventHistorian historian;
};

}  // namespace vantrel
