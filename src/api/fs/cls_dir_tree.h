#pragma once

#include "frame/cls_base.h"
#include "fs/dir_tree.h"

namespace vantrel {

/// Walks a local directory tree one entry at a time.
class ClsDirTree final : public ClsBase {
public:
    bool BeginIterate();
    bool AdvancePosition();

    const std::string& get_BaseDir() const { return walker.baseDir(); }
    void put_BaseDir(std::string_view directory) { walker.setBaseDir(directory); }
    bool get_DoneIterating() const { return walker.doneIterating(); }
    bool get_IsDirectory() const { return walker.entry().isDirectory(); }
    int get_FileSize32() const;
    int64_t get_FileSize64() const { return static_cast<int64_t>(walker.entry().status().size); }
    std::string get_FileSizeStr();
    std::string get_FullPath();
    std::string get_FullUncPath();
    std::string get_RelativePath();

    DirTreeWalker walker;
};

}  // namespace vantrel
