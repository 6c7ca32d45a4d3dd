#include "api/sftp/cls_sftp_dir.h"
#include "api/text/cls_date_time.h"
#include "frame/binding.h"

namespace vantrel {

const PythonType sftpFileType = type<ClsSFtpFile>("SFtpFile", "One entry of a remote directory listing, with its attributes.", {}, {
    property<&ClsSFtpFile::get_Filename>("Filename", "The name, in UTF-8."),
    property<&ClsSFtpFile::get_FileType>("FileType", "\"regular\", \"directory\", \"symLink\", \"special\", \"unknown\", \"socket\", \"charDevice\", \"blockDevice\" or \"fifo\"."),
    property<&ClsSFtpFile::get_IsRegular>("IsRegular", "Whether it is a regular file."),
    property<&ClsSFtpFile::get_IsDirectory>("IsDirectory", "Whether it is a directory."),
    property<&ClsSFtpFile::get_IsSymLink>("IsSymLink", "Whether it is a symbolic link."),
    property<&ClsSFtpFile::get_Size64>("Size64", "The size in bytes."),
    property<&ClsSFtpFile::get_Size32>("Size32", "The size in bytes; -1 from 4 GiB up."),
    property<&ClsSFtpFile::get_SizeStr>("SizeStr", "The size as decimal text."),
    property<&ClsSFtpFile::get_Uid>("Uid", "The owner's number (protocol version 3)."),
    property<&ClsSFtpFile::get_Gid>("Gid", "The group's number (protocol version 3)."),
    property<&ClsSFtpFile::get_Permissions>("Permissions", "The mode bits, the file type's included."),
    property<&ClsSFtpFile::get_Owner>("Owner", "The owner's name (protocol versions 4 to 6)."),
    property<&ClsSFtpFile::get_Group>("Group", "The group's name (protocol versions 4 to 6)."),
    property<&ClsSFtpFile::get_IsReadOnly>("IsReadOnly", "The read-only attribute bit (versions 5 and 6)."),
    property<&ClsSFtpFile::get_IsSystem>("IsSystem", "The system attribute bit (versions 5 and 6)."),
    property<&ClsSFtpFile::get_IsHidden>("IsHidden", "The hidden attribute bit (versions 5 and 6)."),
    property<&ClsSFtpFile::get_IsCaseInsensitive>("IsCaseInsensitive", "The case-insensitive attribute bit (versions 5 and 6)."),
    property<&ClsSFtpFile::get_IsArchive>("IsArchive", "The archive attribute bit (versions 5 and 6)."),
    property<&ClsSFtpFile::get_IsEncrypted>("IsEncrypted", "The encrypted attribute bit (versions 5 and 6)."),
    property<&ClsSFtpFile::get_IsCompressed>("IsCompressed", "The compressed attribute bit (versions 5 and 6)."),
    property<&ClsSFtpFile::get_IsSparse>("IsSparse", "The sparse attribute bit (versions 5 and 6)."),
    property<&ClsSFtpFile::get_IsAppendOnly>("IsAppendOnly", "The append-only attribute bit (versions 5 and 6)."),
    property<&ClsSFtpFile::get_IsImmutable>("IsImmutable", "The immutable attribute bit (versions 5 and 6)."),
    property<&ClsSFtpFile::get_IsSync>("IsSync", "The synchronous attribute bit (versions 5 and 6)."),
    property<&ClsSFtpFile::get_LastAccessTimeStr>("LastAccessTimeStr", "The last access, in local time, as RFC 822 text."),
    property<&ClsSFtpFile::get_LastModifiedTimeStr>("LastModifiedTimeStr", "The last change, in local time, as RFC 822 text."),
    property<&ClsSFtpFile::get_CreateTimeStr>("CreateTimeStr", "The creation, in local time, as RFC 822 text."),
    action<&ClsSFtpFile::GetLastAccessDt>("GetLastAccessDt()", "The last access."),
    action<&ClsSFtpFile::GetLastModifiedDt>("GetLastModifiedDt()", "The last change."),
    action<&ClsSFtpFile::GetCreateDt>("GetCreateDt()", "The creation; the last change for protocol version 3."),
});

}  // namespace vantrel
