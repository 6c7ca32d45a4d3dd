#include "api/runtime/task_members.h"
#include "api/sftp/cls_scp.h"
#include "api/ssh/cls_ssh.h"
#include "api/text/cls_bin_data.h"
#include "frame/binding.h"
#include "frame/common_members.h"

namespace vantrel {

const PythonType scpType = type<ClsScp>("Scp", "Copies files, memory and trees with the remote copy program, over the connection of an Ssh object.", {
    logMembers(), optionMembers(), heartbeatMembers(), percentDoneMembers(), abortMembers(), taskCallerMembers<ClsScp>(),
}, {
    action<&ClsScp::UseSsh>("UseSsh(sshConnection)", "Lends the connection of a connected and logged-in Ssh object."),
    action<&ClsScp::DownloadFile>("DownloadFile(remotePath, localPath)", "Fetches a remote file into a local one."),
    action<&ClsScp::DownloadBinary>("DownloadBinary(remotePath)", "Fetches a remote file's bytes."),
    action<&ClsScp::DownloadBd>("DownloadBd(remotePath, bd)", "Fetches a remote file onto the end of a BinData."),
    action<&ClsScp::DownloadString>("DownloadString(remotePath, charset)", "Fetches a remote file as text in a charset."),
    action<&ClsScp::DownloadBinaryEncoded>("DownloadBinaryEncoded(remotePath, encoding)", "Fetches a remote file's bytes in an encoding such as \"base64\"."),
    action<&ClsScp::UploadFile>("UploadFile(localPath, remotePath)", "Stores a local file, with its permission bits and times."),
    action<&ClsScp::UploadBinary>("UploadBinary(remotePath, binData)", "Stores bytes as a remote file."),
    action<&ClsScp::UploadBd>("UploadBd(remotePath, bd)", "Stores the bytes of a BinData."),
    action<&ClsScp::UploadString>("UploadString(remotePath, textData, charset)", "Stores text in a charset."),
    action<&ClsScp::UploadBinaryEncoded>("UploadBinaryEncoded(remotePath, encodedData, encoding)", "Stores bytes given in an encoding such as \"base64\"."),
    action<&ClsScp::SyncTreeDownload>("SyncTreeDownload(remoteRoot, localRoot, mode, bRecurse)", "Fetches a remote tree. mode: 0 all, 1 missing, 2 missing or newer, 3 and 4 newer, 5 missing or of another size, 6 missing, newer or of another size."),
    action<&ClsScp::SyncTreeUpload>("SyncTreeUpload(localDirRoot, remoteDirRoot, mode, bRecurse)", "Stores a local tree in an existing remote directory. mode: 0 all, 1 missing, 2 missing or newer, 3 newer, 4 missing or of another size, 5 missing, newer or of another size."),
    field<&ClsScp::SendEnv>("SendEnv", "A JSON object whose members are sent as environment variables before each command."),
    property<&ClsScp::get_SyncedFiles, &ClsScp::put_SyncedFiles>("SyncedFiles", "The files that the last synchronisation moved, one a line."),
    property<&ClsScp::get_UnixPermOverride, &ClsScp::put_UnixPermOverride>("UnixPermOverride", "Octal permissions that every upload uses in place of the file's own; empty for none."),
    property<&ClsScp::get_SyncMustMatch, &ClsScp::put_SyncMustMatch>("SyncMustMatch", "File name patterns, ';'-separated, that a synchronisation takes."),
    property<&ClsScp::get_SyncMustNotMatch, &ClsScp::put_SyncMustNotMatch>("SyncMustNotMatch", "File name patterns that a synchronisation passes over."),
    property<&ClsScp::get_SyncMustMatchDir, &ClsScp::put_SyncMustMatchDir>("SyncMustMatchDir", "Directory name patterns that a synchronisation takes."),
    property<&ClsScp::get_SyncMustNotMatchDir, &ClsScp::put_SyncMustNotMatchDir>("SyncMustNotMatchDir", "Directory name patterns that a synchronisation passes over."),
});

}  // namespace vantrel
