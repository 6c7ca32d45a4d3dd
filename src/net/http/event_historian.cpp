#include "net/http/event_historian.h"

namespace vantrel {

void EventHistory::add(std::string_view name, std::string_view value) {
    const std::lock_guard lock(mutex_);
    records_.push_back({std::string(name), std::string(value)});
}

std::vector<StringPair> EventHistory::records() const {
    const std::lock_guard lock(mutex_);
    return records_;
}

void EventHistorian::record(Text name, Text value) {
    if (records) history.add(name, value);
}

bool EventHistorian::PercentDone(uint32_t percent) {
    record("PercentDone", std::to_string(percent));
    lastPercent = percent;
    return sink ? forward(&ProgressEvent::PercentDone, percent) : abortAnswer;
}

void EventHistorian::ProgressInfo(Text name, Text value) {
    record(name, value);
    forward(&ProgressEvent::ProgressInfo, name, value);
}

void EventHistorian::SendRate(uint64_t byteCount, uint32_t bytesPerSecond) {
    record("SendByteCount", std::to_string(byteCount));
    record("SendBytesPerSec", std::to_string(bytesPerSecond));
    forward(&ProgressEvent::SendRate, byteCount, bytesPerSecond);
}

void EventHistorian::ReceiveRate(uint64_t byteCount, uint32_t bytesPerSecond) {
    record("RecvByteCount", std::to_string(byteCount));
    record("RecvBytesPerSec", std::to_string(bytesPerSecond));
    forward(&ProgressEvent::ReceiveRate, byteCount, bytesPerSecond);
}

}  // namespace vantrel
