#include "api/fs/cls_dir_tree.h"

#include "frame/method_frame.h"

namespace vantrel {

constexpr auto kVersionOnly = MethodFrame::Header::VersionOnly;

bool ClsDirTree::BeginIterate() {
    MethodFrame call(*this, "BeginIterate", kVersionOnly);
    call.log().LogData("baseDir", walker.baseDir());
    return call.finish(walker.beginIterate(call.log()));
}

bool ClsDirTree::AdvancePosition() {
    MethodFrame call(*this, "AdvancePosition", kVersionOnly);
    return walker.advancePosition(call.log());
}

int ClsDirTree::get_FileSize32() const {
    const int64_t size = get_FileSize64();
    return size <= INT32_MAX ? static_cast<int>(size) : 0;
}

std::string ClsDirTree::get_FileSizeStr() {
    const MethodFrame call(*this, "FileSizeStr", kVersionOnly);
    return walker.doneIterating() ? "" : std::to_string(get_FileSize64());
}

std::string ClsDirTree::get_FullPath() {
    const MethodFrame call(*this, "FullPath", kVersionOnly);
    return walker.fullPath();
}

std::string ClsDirTree::get_FullUncPath() {
    const MethodFrame call(*this, "FullUncPath", kVersionOnly);
    return walker.fullPath();
}

std::string ClsDirTree::get_RelativePath() {
    const MethodFrame call(*this, "RelativePath", kVersionOnly);
    return walker.relativePath();
}

}  // namespace vantrel
