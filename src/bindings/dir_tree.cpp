/*
 * Builds the Python type that walks a directory tree. A script sets BaseDir and Recurse, calls
 * BeginIterate, reads the properties of the current entry and calls AdvancePosition until it
 * returns False. The entry properties describe the current position, so their values change with
 * each move.
 */
#include "api/fs/cls_dir_tree.h"
#include "frame/binding.h"

namespace vantrel {

// DoneIterating is also true before BeginIterate, so a loop on it alone would not run at all.
// FileSize32 reaches 2147483647; a file of 2147483648 bytes reads as 0, just like an empty one,
// and FileSize64 tells them apart.
const PythonType dirTreeType = type<ClsDirTree>("DirTree", "Walks a local directory tree, breadth-first, one entry at a time.", {logMembers()}, {
    action<&ClsDirTree::BeginIterate>("BeginIterate()", "Starts at BaseDir and moves to the first entry; False when there is none."),
    action<&ClsDirTree::AdvancePosition>("AdvancePosition()", "Moves to the next entry; False after the last."),
    property<&ClsDirTree::get_BaseDir, &ClsDirTree::put_BaseDir>("BaseDir", "The directory to walk, kept as an absolute path."),
    field<&ClsDirTree::walker, &DirTreeWalker::recurse>("Recurse", "Whether subdirectories are walked too."),
    property<&ClsDirTree::get_DoneIterating>("DoneIterating", "Whether the walk has ended, or not yet begun."),
    property<&ClsDirTree::get_IsDirectory>("IsDirectory", "Whether the entry is a directory, or a link to one."),
    property<&ClsDirTree::get_FileSize32>("FileSize32", "The entry's size, or 0 when that is 2 GiB or more."),
    property<&ClsDirTree::get_FileSize64>("FileSize64", "The entry's size."),
    property<&ClsDirTree::get_FileSizeStr>("FileSizeStr", "The entry's size as decimal text."),
    property<&ClsDirTree::get_FullPath>("FullPath", "The entry's absolute path."),
    property<&ClsDirTree::get_FullUncPath>("FullUncPath", "The same as FullPath on this system."),
    property<&ClsDirTree::get_RelativePath>("RelativePath", "The entry's path below BaseDir."),
});

}  // namespace vantrel
