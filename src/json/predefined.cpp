/*
 * Keeps named texts in one process-wide map behind a mutex; storing under a name already in use
 * replaces the earlier text.
 */
#include "json/predefined.h"

#include <map>
#include <mutex>

namespace vantrel {
namespace {

struct PredefinedTable {
    std::mutex mutex;
    std::map<std::string, std::string, std::less<>> texts;
};

PredefinedTable& table() {
    static PredefinedTable instance;
    return instance;
}

}  // namespace

void vnJsonPredefinedStore(std::string_view name, std::string text) {
    const std::lock_guard lock(table().mutex);
    table().texts.insert_or_assign(std::string(name), std::move(text));
}

std::optional<std::string> vnJsonPredefinedLookup(std::string_view name) {
    const std::lock_guard lock(table().mutex);
    const auto found = table().texts.find(name);
    if (found == table().texts.end()) return std::nullopt;
    // Copied while the lock is still held, so a later store cannot change the caller's text.
    return found->second;
}

}  // namespace vantrel
