#include "api/archive/cls_tar.h"
#include "api/runtime/task_members.h"
#include "api/text/cls_bin_data.h"
#include "frame/binding.h"

namespace vantrel {

const PythonType tarType = type<ClsTar>("Tar", "Writes, lists and extracts TAR archives, plain or compressed.", {logMembers(), heartbeatMembers(), percentDoneMembers(), taskCallerMembers<ClsTar>()}, {
    field<&ClsTar::filter, &TarFilter::mustMatch>("MustMatch", "A pattern with *, or a bare file name, that a path must match."),
    field<&ClsTar::filter, &TarFilter::mustMatch>("UntarMatchPattern", "The same setting as MustMatch."),
    field<&ClsTar::filter, &TarFilter::mustNotMatch>("MustNotMatch", "A pattern with *, or a bare file name, that excludes a path."),
    field<&ClsTar::filter, &TarFilter::caseSensitive>("MatchCaseSensitive", "Whether the patterns heed case."),
    field<&ClsTar::filter, &TarFilter::caseSensitive>("UntarCaseSensitive", "The same setting as MatchCaseSensitive."),

    property<&ClsTar::get_WriteFormat, &ClsTar::put_WriteFormat>("WriteFormat", "How long paths are written: gnu, pax or ustar."),
    property<&ClsTar::get_DirPrefix, &ClsTar::put_DirPrefix>("DirPrefix", "A directory put in front of the paths in the archive."),
    field<&ClsTar::contents, &TarContents::dirMode>("DirMode", "The mode written for directories."),
    field<&ClsTar::contents, &TarContents::fileMode>("FileMode", "The mode written for files."),
    field<&ClsTar::contents, &TarContents::scriptFileMode>("ScriptFileMode", "The mode written for shell scripts."),
    field<&ClsTar::contents, &TarContents::userId>("UserId", "The user id written for every member."),
    field<&ClsTar::contents, &TarContents::groupId>("GroupId", "The group id written for every member."),
    field<&ClsTar::contents, &TarContents::userName>("UserName", "The user name written for every member."),
    field<&ClsTar::contents, &TarContents::groupName>("GroupName", "The group name written for every member."),
    property<&ClsTar::get_NumDirRoots>("NumDirRoots", "The number of directories that were added."),
    action<&ClsTar::AddDirRoot>("AddDirRoot(dirPath)", "Adds all that is below a directory."),
    action<&ClsTar::AddDirRoot2>("AddDirRoot2(pathPrefix, dirPath)", "Adds all that is below a directory, under a prefix."),
    action<&ClsTar::AddFile>("AddFile(path)", "Adds a file under its own name."),
    action<&ClsTar::AddFile2>("AddFile2(path, pathWithinTar)", "Adds a file under another path."),
    action<&ClsTar::ClearDirRootsAndFiles>("ClearDirRootsAndFiles()", "Forgets all that was added."),
    action<&ClsTar::GetDirRoot>("GetDirRoot(index)", "A directory that was added."),
    action<&ClsTar::WriteTar>("WriteTar(path)", "Writes a .tar file."),
    action<&ClsTar::WriteTarBz2>("WriteTarBz2(path)", "Writes a .tar.bz2 file."),
    action<&ClsTar::WriteTarGz>("WriteTarGz(path)", "Writes a .tar.gz file."),
    action<&ClsTar::CreateDeb>("CreateDeb(controlPath, dataPath, debPath)", "Wraps a control and a data archive into a Debian package."),

    field<&ClsTar::untar, &UntarSettings::directory>("UntarFromDir", "The directory below which members are extracted."),
    field<&ClsTar::untar, &UntarSettings::charset>("Charset", "The charset of the names in archives that are read."),
    field<&ClsTar::untar, &UntarSettings::noAbsolutePaths>("NoAbsolutePaths", "Whether patterns see paths without leading slashes. Files always stay below UntarFromDir."),
    field<&ClsTar::untar, &UntarSettings::discardPaths>("UntarDiscardPaths", "Whether all files are extracted into one directory."),
    field<&ClsTar::untar, &UntarSettings::suppressOutput>("SuppressOutput", "Whether archives are only read, and nothing written."),
    field<&ClsTar::untar, &UntarSettings::debugLog>("UntarDebugLog", "Whether each member is logged."),
    field<&ClsTar::untar, &UntarSettings::maxCount>("UntarMaxCount", "The most members to extract from a plain archive; 0 for all."),
    field<&ClsTar::CaptureXmlListing>("CaptureXmlListing", "Whether extracting fills XmlListing."),
    field<&ClsTar::XmlListing>("XmlListing", "The members of the archive extracted last."),
    action<&ClsTar::Untar>("Untar(path)", "Extracts a .tar file and returns the number of members, or -1."),
    action<&ClsTar::UntarFromMemory>("UntarFromMemory(archive)", "Extracts an archive in memory and returns the number of members, or -1."),
    action<&ClsTar::UntarBz2>("UntarBz2(path)", "Extracts a .tar.bz2 file."),
    action<&ClsTar::UntarGz>("UntarGz(path)", "Extracts a .tar.gz file."),
    action<&ClsTar::UntarZ>("UntarZ(path)", "Extracts a .tar.Z file."),
    action<&ClsTar::UntarFirstMatchingToBd>("UntarFirstMatchingToBd(path, pattern, binData)", "Appends the data of the first matching member of a .tar file."),
    action<&ClsTar::UntarFirstMatchingToMemory>("UntarFirstMatchingToMemory(archive, pattern)", "The data of the first matching member of an archive in memory."),
    action<&ClsTar::VerifyTar>("VerifyTar(path)", "Whether a .tar file can be read to its end."),
    action<&ClsTar::ListXml>("ListXml(path)", "The headers of a .tar file as XML."),
});

}  // namespace vantrel
