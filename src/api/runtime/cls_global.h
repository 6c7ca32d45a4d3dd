// Global: the settings that hold for the whole process.
#pragma once

#include "core/process_settings.h"
#include "frame/cls_base.h"

namespace vantrel {

/// Has no state of its own: all objects show the same values.
class ClsGlobal final : public ClsBase {
public:
    template <auto setting>
    auto get() const {
        return (processSettings.*setting).load();
    }
    template <auto setting>
    void put(decltype((processSettings.*setting).load()) value) {
        processSettings.*setting = value;
    }

    int get_AnsiCodePage() const;
    void put_AnsiCodePage(int /*ignored*/) {}
    void put_MaxThreads(int limit);
    std::string get_ThreadPoolLogPath() const;
    void put_ThreadPoolLogPath(std::string_view path);

    bool DnsClearCache();
    bool FinalizeThreadPool();
    bool ThreadPoolLogLine(std::string_view line);
};

}  // namespace vantrel
