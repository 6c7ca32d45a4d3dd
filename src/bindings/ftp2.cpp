#include "api/fs/cls_stream.h"
#include "api/ftp/cls_ftp2.h"
#include "api/net/connection_members.h"
#include "api/net/tls_members.h"
#include "api/pki/cls_cert.h"
#include "api/runtime/task_members.h"
#include "api/text/cls_bin_data.h"
#include "api/text/cls_date_time.h"
#include "api/text/cls_secure_string.h"
#include "api/text/cls_string_builder.h"
#include "frame/binding.h"

namespace vantrel {
namespace {

template <auto member>
Member setting(std::string_view name, std::string_view summary) {
    return field<&ClsFtp2::engine, &_vnFtp2::settings, member>(name, summary);
}

template <auto member>
Member state(std::string_view name, std::string_view summary) {
    return readOnlyField<&ClsFtp2::engine, member>(name, summary);
}

}  // namespace

// clang-format off
const PythonType ftp2Type = type<ClsFtp2>("Ftp2", "An FTP and FTPS client: files, data and text both ways, listings, and whole trees.", {
    logMembers(), optionMembers(), heartbeatMembers(), abortMembers(), percentDoneMembers(), sleepMembers(), taskCallerMembers<ClsFtp2>(),
    tlsProtocolMembers(), tlsResultMembers(), tlsVerifyMembers(), tlsClientCertMembers(), tlsRequirementMembers(),
    socksMembers(), httpProxyMembers(), socketBufferMembers(),
}, {
    connectTimeoutMember(), preferIpv6Member(), bandwidthThrottleUpMember(), bandwidthThrottleDownMember(), clientIpAddressMember(), connectFailReasonMember(),

    property<&ClsFtp2::get_Hostname, &ClsFtp2::put_Hostname>("Hostname", "The server."),
    property<&ClsFtp2::get_Port, &ClsFtp2::put_Port>("Port", "The server's port; 0 is ignored."),
    property<&ClsFtp2::get_Username, &ClsFtp2::put_Username>("Username", "The login; empty to skip the login, \"site-auth\" to log in with SITE AUTH."),
    property<&ClsFtp2::get_Password, &ClsFtp2::put_Password>("Password", "The password, kept encrypted in memory."),
    property<&ClsFtp2::get_Account, &ClsFtp2::put_Account>("Account", "The account that ACCT sends when the server asks for one."),
    setting<&FtpSettings::Ssl>("Ssl", "Implicit TLS: the connection is TLS from its first byte."),
    setting<&FtpSettings::AuthTls>("AuthTls", "Explicit TLS with AUTH TLS after the greeting."),
    setting<&FtpSettings::AuthSsl>("AuthSsl", "Explicit TLS with AUTH SSL after the greeting."),
    field<&ClsFtp2::AutoFix>("AutoFix", "Whether port 990 makes TLS implicit and port 21 explicit."),
    property<&ClsFtp2::get_DataProtection, &ClsFtp2::put_DataProtection>("DataProtection", "\"control\" (as the control connection), \"clear\" or \"private\" (TLS or nothing)."),
    property<&ClsFtp2::get_CommandCharset, &ClsFtp2::put_CommandCharset>("CommandCharset", "The charset of commands and paths; \"ansi\" or \"utf-8\" or another."),
    setting<&FtpSettings::DirListingCharset>("DirListingCharset", "The charset of listings."),
    setting<&FtpSettings::IdleTimeoutMs>("IdleTimeoutMs", "The milliseconds to wait for the server on the control connection."),
    property<&ClsFtp2::get_ReadTimeout, &ClsFtp2::put_ReadTimeout>("ReadTimeout", "The seconds to wait for data on a data connection."),
    setting<&FtpSettings::KeepSessionLog>("KeepSessionLog", "Whether SessionLog records the commands and replies."),
    property<&ClsFtp2::get_SessionLog>("SessionLog", "The commands and replies, with passwords masked."),
    property<&ClsFtp2::get_LastReply>("LastReply", "The last line of the last reply."),
    property<&ClsFtp2::get_Greeting>("Greeting", "The server's greeting."),
    field<&ClsFtp2::AutoSyst>("AutoSyst", "Whether a connect sends SYST after the login."),
    field<&ClsFtp2::AutoFeat>("AutoFeat", "Whether a connect sends FEAT after the login."),
    field<&ClsFtp2::AutoOptsUtf8>("AutoOptsUtf8", "Whether a connect sends OPTS UTF8 ON when the server offers UTF8."),
    setting<&FtpSettings::AutoSetUseEpsv>("AutoSetUseEpsv", "Whether FEAT turns UseEpsv on when the server offers EPSV."),
    state<&_vnFtp2::hasModeZ>("HasModeZ", "Whether the server offers MODE Z."),
    state<&_vnFtp2::connectVerified>("ConnectVerified", "Whether the last connect got a good greeting."),
    state<&_vnFtp2::loginVerified>("LoginVerified", "Whether the last login succeeded."),
    property<&ClsFtp2::get_IsConnected>("IsConnected", "Whether the control connection is alive; nothing is sent."),
    property<&ClsFtp2::get_SslServerCertVerified>("SslServerCertVerified", "Whether the server's certificate was verified."),

    field<&ClsFtp2::ProxyMethod>("ProxyMethod", "The login sequence of an FTP proxy, 1 to 9; 0 for none."),
    property<&ClsFtp2::get_ProxyHostname, &ClsFtp2::put_ProxyHostname>("ProxyHostname", "The FTP proxy."),
    field<&ClsFtp2::ProxyPort>("ProxyPort", "The FTP proxy's port."),
    field<&ClsFtp2::ProxyUsername>("ProxyUsername", "The login at the FTP proxy."),
    property<&ClsFtp2::get_ProxyPassword, &ClsFtp2::put_ProxyPassword>("ProxyPassword", "The password at the FTP proxy, kept encrypted in memory."),

    setting<&FtpSettings::Passive>("Passive", "Passive data connections (PASV or EPSV); else active (PORT or EPRT)."),
    setting<&FtpSettings::PassiveUseHostAddr>("PassiveUseHostAddr", "Whether passive data connections go to the control connection's address."),
    property<&ClsFtp2::get_UseEpsv, &ClsFtp2::put_UseEpsv>("UseEpsv", "EPSV in place of PASV."),
    setting<&FtpSettings::ActivePortRangeStart>("ActivePortRangeStart", "The lowest local port of active data connections; 0 for any."),
    setting<&FtpSettings::ActivePortRangeEnd>("ActivePortRangeEnd", "The highest local port of active data connections."),
    property<&ClsFtp2::get_ForcePortIpAddress, &ClsFtp2::put_ForcePortIpAddress>("ForcePortIpAddress", "The address that PORT announces; \"control\", or \"bind-\" before an address to listen there too."),

    setting<&FtpSettings::RestartNext>("RestartNext", "Resume the next transfer."),
    setting<&FtpSettings::AllocateSize>("AllocateSize", "A size for ALLO before the next upload; 0 for none."),
    setting<&FtpSettings::AutoXcrc>("AutoXcrc", "Whether uploads are checked with XCRC."),
    field<&ClsFtp2::AutoGetSizeForProgress>("AutoGetSizeForProgress", "Whether downloads ask for the size first."),
    property<&ClsFtp2::get_CrlfMode, &ClsFtp2::put_CrlfMode>("CrlfMode", "Line ends of ASCII downloads: 0 as sent, 1 CRLF, 2 LF, 3 CR."),
    setting<&FtpSettings::LargeFileMeasures>("LargeFileMeasures", "Whether long transfers keep the control connection alive with NOOP."),
    state<&_vnFtp2::partialTransfer>("PartialTransfer", "Whether the last download ended short."),
    property<&ClsFtp2::get_ProgressMonSize, &ClsFtp2::put_ProgressMonSize>("ProgressMonSize", "The size that percent done counts towards; -1 when it is too large."),
    setting<&FtpSettings::ProgressMonSize64>("ProgressMonSize64", "The size that percent done counts towards."),
    property<&ClsFtp2::get_UploadTransferRate>("UploadTransferRate", "Bytes per second of the last upload.").withoutLock(),
    property<&ClsFtp2::get_DownloadTransferRate>("DownloadTransferRate", "Bytes per second of the last download.").withoutLock(),
    property<&ClsFtp2::get_AsyncBytesSent>("AsyncBytesSent", "Bytes sent by the current or last upload.").withoutLock(),
    property<&ClsFtp2::get_AsyncBytesSent64>("AsyncBytesSent64", "Bytes sent by the current or last upload.").withoutLock(),
    property<&ClsFtp2::get_AsyncBytesReceived>("AsyncBytesReceived", "Bytes received by the current or last download.").withoutLock(),
    property<&ClsFtp2::get_AsyncBytesReceived64>("AsyncBytesReceived64", "Bytes received by the current or last download.").withoutLock(),

    property<&ClsFtp2::get_ListPattern, &ClsFtp2::put_ListPattern>("ListPattern", "The pattern of the cached listing."),
    field<&ClsFtp2::AllowMlsd>("AllowMlsd", "Whether listings may use MLSD."),
    setting<&FtpSettings::PreferNlst>("PreferNlst", "NLST in place of LIST."),
    property<&ClsFtp2::get_NumFilesAndDirs>("NumFilesAndDirs", "The entries of the cached listing; -1 without a connection."),

    property<&ClsFtp2::get_SyncMustMatch, &ClsFtp2::put_SyncMustMatch>("SyncMustMatch", "Patterns, separated by ';', that a file must match."),
    property<&ClsFtp2::get_SyncMustNotMatch, &ClsFtp2::put_SyncMustNotMatch>("SyncMustNotMatch", "Patterns that exclude a file."),
    property<&ClsFtp2::get_SyncMustMatchDir, &ClsFtp2::put_SyncMustMatchDir>("SyncMustMatchDir", "Patterns that a directory must match."),
    property<&ClsFtp2::get_SyncMustNotMatchDir, &ClsFtp2::put_SyncMustNotMatchDir>("SyncMustNotMatchDir", "Patterns that exclude a directory."),
    field<&ClsFtp2::SyncCreateAllLocalDirs>("SyncCreateAllLocalDirs", "Whether tree downloads create every local directory, also empty ones."),
    field<&ClsFtp2::SyncPreview>("SyncPreview", "The files that a preview would upload, one a line."),
    property<&ClsFtp2::get_SyncedFiles, &ClsFtp2::put_SyncedFiles>("SyncedFiles", "The files that the last synchronisation moved, one a line."),

    action<&ClsFtp2::Connect>("Connect()", "Connects, logs in, and sends SYST, FEAT and OPTS UTF8 as the settings ask."),
    action<&ClsFtp2::ConnectOnly>("ConnectOnly()", "Connects without logging in."),
    action<&ClsFtp2::LoginAfterConnectOnly>("LoginAfterConnectOnly()", "Logs in over the connection of ConnectOnly."),
    action<&ClsFtp2::Disconnect>("Disconnect()", "Sends QUIT and closes the connection."),
    action<&ClsFtp2::CheckConnection>("CheckConnection()", "Whether the control connection is alive; nothing is sent."),
    action<&ClsFtp2::ConvertToTls>("ConvertToTls()", "Starts explicit TLS on the open connection."),
    action<&ClsFtp2::ClearControlChannel>("ClearControlChannel()", "CCC: the control connection goes back to plain text."),
    action<&ClsFtp2::Noop>("Noop()", "Sends NOOP."),
    action<&ClsFtp2::SetModeZ>("SetModeZ()", "MODE Z: transfers and listings are compressed."),
    action<&ClsFtp2::SetTypeAscii>("SetTypeAscii()", "TYPE A for the following transfers."),
    action<&ClsFtp2::SetTypeBinary>("SetTypeBinary()", "TYPE I for the following transfers."),
    action<&ClsFtp2::Feat>("Feat()", "The FEAT reply; the features it names take effect."),
    action<&ClsFtp2::Syst>("Syst()", "The SYST reply, without its code."),
    action<&ClsFtp2::Stat>("Stat()", "The STAT reply."),
    action<&ClsFtp2::GetCurrentRemoteDir>("GetCurrentRemoteDir()", "The current remote directory."),
    action<&ClsFtp2::Quote>("Quote(command)", "Sends a command line; a 2xx reply is a success."),
    action<&ClsFtp2::Site>("Site(parameters)", "Sends SITE."),
    action<&ClsFtp2::SendCommand>("SendCommand(command)", "Sends a command line and gives the reply, also when it is an error."),
    action<&ClsFtp2::SetPassword>("SetPassword(password)", "Sets the password from a SecureString."),
    action<&ClsFtp2::SetSecurePassword>("SetSecurePassword(password)", "Sets the password from a SecureString."),
    action<&ClsFtp2::GetSslServerCert>("GetSslServerCert()", "The server's certificate; None without TLS."),
    query<&ClsFtp2::ClearSessionLog>("ClearSessionLog()", "Empties SessionLog."),
    query<&ClsFtp2::ClearDirCache>("ClearDirCache()", "Makes the next query fetch the listing again."),
    action<&ClsFtp2::SetOption>("SetOption(option)", "\"Microsoft-TLS-1.2-Workaround\" or \"No-Microsoft-TLS-1.2-Workaround\"."),

    action<&ClsFtp2::GetFilename>("GetFilename(index)", "The name of an entry of the listing."),
    action<&ClsFtp2::GetGroup>("GetGroup(index)", "The group of an entry."),
    action<&ClsFtp2::GetOwner>("GetOwner(index)", "The owner of an entry."),
    action<&ClsFtp2::GetPermissions>("GetPermissions(index)", "The permissions of an entry."),
    action<&ClsFtp2::GetPermType>("GetPermType(index)", "\"unix\", \"mlsd\" or another kind of permissions."),
    query<&ClsFtp2::GetIsDirectory>("GetIsDirectory(index)", "Whether an entry is a directory; the server is asked when the listing does not tell."),
    query<&ClsFtp2::GetIsSymbolicLink>("GetIsSymbolicLink(index)", "Whether an entry is a symbolic link."),
    query<&ClsFtp2::GetSize>("GetSize(index)", "The size of an entry; -1 when it does not fit."),
    query<&ClsFtp2::GetSize64>("GetSize64(index)", "The size of an entry."),
    action<&ClsFtp2::GetSizeStr>("GetSizeStr(index)", "The size of an entry, in decimal."),
    action<&ClsFtp2::GetLastModifiedTimeStr>("GetLastModifiedTimeStr(index)", "The modification time of an entry, as an RFC 822 date in local time."),
    action<&ClsFtp2::GetCreateTimeStr>("GetCreateTimeStr(index)", "The creation time of an entry."),
    action<&ClsFtp2::GetLastModDt>("GetLastModDt(index)", "The modification time of an entry."),
    action<&ClsFtp2::GetCreateDt>("GetCreateDt(index)", "The creation time of an entry."),
    query<&ClsFtp2::GetSizeByName>("GetSizeByName(filename)", "The size of a file, from the listing or SIZE; -1 when not known."),
    query<&ClsFtp2::GetSizeByName64>("GetSizeByName64(filename)", "The size of a file."),
    action<&ClsFtp2::GetSizeStrByName>("GetSizeStrByName(filename)", "The size of a file, in decimal."),
    action<&ClsFtp2::GetLastModifiedTimeByNameStr>("GetLastModifiedTimeByNameStr(filename)", "The modification time of a file, by MDTM or the listing."),
    action<&ClsFtp2::GetCreateTimeByNameStr>("GetCreateTimeByNameStr(filename)", "The creation time of a file, from the listing."),
    action<&ClsFtp2::GetLastModDtByName>("GetLastModDtByName(filename)", "The modification time of a file."),
    action<&ClsFtp2::GetCreateDtByName>("GetCreateDtByName(filename)", "The creation time of a file."),
    action<&ClsFtp2::SetRemoteFileDt>("SetRemoteFileDt(dt, remoteFilename)", "Sets a remote file's modification time."),
    action<&ClsFtp2::SetRemoteFileDateTimeStr>("SetRemoteFileDateTimeStr(dateTimeStr, remoteFilename)", "Sets a remote file's modification time from an RFC 822 date."),
    query<&ClsFtp2::SetOldestDateStr>("SetOldestDateStr(oldestDateTimeStr)", "Files older than this are left out of synchronisations."),
    query<&ClsFtp2::GetDirCount>("GetDirCount()", "The entries of the listing; -1 when it cannot be had."),

    action<&ClsFtp2::GetFile>("GetFile(remoteFilePath, localFilePath)", "Downloads a file; an existing local file is replaced only by a whole download."),
    action<&ClsFtp2::PutFile>("PutFile(localFilePath, remoteFilePath)", "Uploads a file."),
    action<&ClsFtp2::AppendFile>("AppendFile(localFilePath, remoteFilePath)", "Appends a local file to a remote one."),
    action<&ClsFtp2::LargeFileUpload>("LargeFileUpload(localPath, remotePath, chunkSize)", "Uploads a file as a series of transfers of chunkSize bytes."),
    action<&ClsFtp2::GetFileBd>("GetFileBd(remoteFilePath, binData)", "Downloads a file onto the end of a BinData."),
    action<&ClsFtp2::GetFileSb>("GetFileSb(remoteFilePath, charset, sb)", "Downloads a text file onto the end of a StringBuilder."),
    action<&ClsFtp2::GetFileToStream>("GetFileToStream(remoteFilePath, toStream)", "Downloads a file into a Stream."),
    action<&ClsFtp2::PutFileBd>("PutFileBd(binData, remoteFilePath)", "Uploads the bytes of a BinData."),
    action<&ClsFtp2::PutFileSb>("PutFileSb(sb, charset, includeBom, remoteFilePath)", "Uploads the text of a StringBuilder in a charset."),
    action<&ClsFtp2::PutFileFromBinaryData>("PutFileFromBinaryData(remoteFilename, content)", "Uploads bytes."),
    action<&ClsFtp2::PutFileFromTextData>("PutFileFromTextData(remoteFilename, textData, charset)", "Uploads text in a charset."),
    action<&ClsFtp2::AppendFileFromBinaryData>("AppendFileFromBinaryData(remoteFilename, content)", "Appends bytes to a remote file."),
    action<&ClsFtp2::AppendFileFromTextData>("AppendFileFromTextData(remoteFilename, textData, charset)", "Appends text to a remote file."),
    action<&ClsFtp2::GetRemoteFileBinaryData>("GetRemoteFileBinaryData(remoteFilename)", "Downloads a file into memory."),
    action<&ClsFtp2::GetRemoteFileTextData>("GetRemoteFileTextData(remoteFilename)", "Downloads a text file in the system's ANSI charset."),
    action<&ClsFtp2::GetRemoteFileTextC>("GetRemoteFileTextC(remoteFilename, charset)", "Downloads a text file in a charset."),

    action<&ClsFtp2::ChangeRemoteDir>("ChangeRemoteDir(remoteDirPath)", "CWD."),
    action<&ClsFtp2::CreateRemoteDir>("CreateRemoteDir(remoteDirPath)", "MKD; a directory that exists already is a success."),
    action<&ClsFtp2::RemoveRemoteDir>("RemoveRemoteDir(remoteDirPath)", "RMD."),
    action<&ClsFtp2::DeleteRemoteFile>("DeleteRemoteFile(remoteFilePath)", "DELE."),
    action<&ClsFtp2::RenameRemoteFile>("RenameRemoteFile(existingRemoteFilePath, newRemoteFilePath)", "RNFR and RNTO."),
    action<&ClsFtp2::GetTextDirListing>("GetTextDirListing(pattern)", "The LIST (or NLST) text."),
    action<&ClsFtp2::GetXmlDirListing>("GetXmlDirListing(pattern)", "The listing as a <remoteDir> document."),
    action<&ClsFtp2::NlstXml>("NlstXml(remoteDirPattern)", "The NLST names as an <nlst> document."),
    query<&ClsFtp2::DeleteMatching>("DeleteMatching(remotePattern)", "Deletes the files that match; their number, or -1."),
    query<&ClsFtp2::MGetFiles>("MGetFiles(remotePattern, localDirPath)", "Downloads the files that match; their number, or -1."),
    query<&ClsFtp2::MPutFiles>("MPutFiles(pattern)", "Uploads the local files that match; their number, or -1."),

    action<&ClsFtp2::PutTree>("PutTree(localDir)", "Uploads a local tree below the current remote directory."),
    action<&ClsFtp2::SyncRemoteTree>("SyncRemoteTree(localRoot, mode)", "Uploads what a mode chooses: 0 all, 1 missing, 2 missing or newer, 3 newer, 4 missing or other size, 5 any of those."),
    action<&ClsFtp2::SyncRemoteTree2>("SyncRemoteTree2(localDirPath, mode, bDescend, bPreviewOnly)", "SyncRemoteTree, with or without subdirectories, or only a preview."),
    action<&ClsFtp2::CreatePlan>("CreatePlan(localDir)", "The upload plan of a local tree."),
    action<&ClsFtp2::PutPlan>("PutPlan(plan, alreadyDoneFilename)", "Carries out an upload plan, skipping the lines the file records as done."),
    action<&ClsFtp2::DownloadTree>("DownloadTree(localRoot)", "Downloads the remote tree below the current directory."),
    action<&ClsFtp2::SyncLocalTree>("SyncLocalTree(localRoot, mode)", "Downloads what a mode chooses: 0 all, 1 missing, 2 missing or newer, 3 newer, 5 missing or other size, 6 any of those."),
    action<&ClsFtp2::SyncLocalDir>("SyncLocalDir(localRoot, mode)", "SyncLocalTree for the current directory alone."),
    action<&ClsFtp2::SyncDeleteRemote>("SyncDeleteRemote(localRoot)", "Deletes the remote files that have no local counterpart."),
    action<&ClsFtp2::DirTreeXml>("DirTreeXml()", "The remote tree as a <dirTree> document."),
    action<&ClsFtp2::DeleteTree>("DeleteTree()", "Deletes everything below the current remote directory."),

    action<&ClsFtp2::DetermineSettings>("DetermineSettings()", "Tries the usual combinations of TLS and data connection, and reports which work."),
    query<&ClsFtp2::DetermineProxyMethod>("DetermineProxyMethod()", "The first FTP proxy login sequence that works; 0 for none, -1 on error."),
});
// clang-format on

}  // namespace vantrel
