#include "api/runtime/task_members.h"
#include "api/sftp/cls_sftp_dir.h"
#include "frame/binding.h"

namespace vantrel {

const PythonType sftpDirType = type<ClsSFtpDir>("SFtpDir", "The entries of a remote directory, as SFtp.ReadDir read them.", {taskResultMembers<ClsSFtpDir>()}, {
    property<&ClsSFtpDir::get_NumFilesAndDirs>("NumFilesAndDirs", "How many entries there are."),
    property<&ClsSFtpDir::get_OriginalPath>("OriginalPath", "The remote directory that was read."),
    action<&ClsSFtpDir::GetFilename>("GetFilename(index)", "The name of an entry."),
    action<&ClsSFtpDir::GetFileObject>("GetFileObject(index)", "An entry with its attributes; None past the end."),
    query<&ClsSFtpDir::Sort>("Sort(field, ascending)", "Sorts by \"filename\", \"filenameNoCase\", \"size\", \"lastModifiedTime\", \"lastAccessTime\" or \"createTime\"."),
});

}  // namespace vantrel
