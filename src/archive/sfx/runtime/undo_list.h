// The files and directories that a run has made, so that they can be removed again.
#pragma once

#include <string>
#include <vector>

namespace vantrel {

class DiagnosticLog;

class UndoList {
public:
    void addFile(std::string path) { entries_.push_back({std::move(path), false}); }
    void addDirectories(const std::vector<std::string>& paths);

    /// Removes them, the newest first. A directory that is not empty stays.
    void process(DiagnosticLog& log, bool verbose);

private:
    struct Entry {
        std::string path;
        bool isDirectory;
    };

    std::vector<Entry> entries_;
};

}  // namespace vantrel
