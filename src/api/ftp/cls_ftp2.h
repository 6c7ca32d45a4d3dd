// Ftp2: an FTP and FTPS client that moves files, data and text both ways, reads remote directories, and copies and
// synchronises whole trees.
#pragma once

#include <optional>
#include <string>

#include "frame/cls_base.h"
#include "fs/file_matching.h"
#include "net/ftp/ftp2.h"
#include "net/tls/cls_tls.h"

namespace vantrel {

class ClsBinData;
class ClsCert;
class ClsDateTime;
class ClsSecureString;
class ClsStream;
class ClsStringBuilder;
class MethodFrame;
struct SocketParams;

class ClsFtp2 final : public ClsBase, public _clsTls {
public:
    using Text = std::string_view;

    /// An open session is closed on the way out.
    bool waitsForPeersWhenFreed() const override { return true; }

    _vnFtp2 engine;

    // Settings that are not the engine's.
    bool AutoFix = true;
    bool AllowMlsd = true;
    bool AutoGetSizeForProgress = false;
    bool AutoSyst = true;
    bool AutoFeat = true;
    bool AutoOptsUtf8 = true;
    int ProxyMethod = 0;
    int ProxyPort = 21;
    std::string ProxyHostname;
    std::string ProxyUsername;
    vnSecureString proxyPassword;
    FileMatchingSpec matching;
    bool SyncCreateAllLocalDirs = true;
    std::string syncedFiles;
    std::string SyncPreview;
    std::optional<VantrelSysTime> oldestDate;

    // Properties (cls_ftp2.cpp)
    Text get_Hostname() const { return engine.settings.Hostname; }
    void put_Hostname(Text host);
    Text get_Username() const { return engine.settings.Username; }
    void put_Username(Text user);
    std::string get_Password() const;
    void put_Password(Text password);
    Text get_Account() const { return engine.settings.Account; }
    void put_Account(Text account);
    int get_Port() const { return engine.settings.Port; }
    void put_Port(int port);
    bool get_UseEpsv() const { return engine.settings.UseEpsv; }
    void put_UseEpsv(bool on);
    int get_ReadTimeout() const { return engine.settings.readTimeoutMs / 1000; }
    void put_ReadTimeout(int seconds) { engine.settings.readTimeoutMs = seconds * 1000; }
    Text get_CommandCharset() const { return engine.settings.CommandCharset; }
    void put_CommandCharset(Text charset);
    Text get_DataProtection() const { return engine.settings.DataProtection; }
    void put_DataProtection(Text value);
    Text get_ForcePortIpAddress() const { return engine.settings.ForcePortIpAddress; }
    void put_ForcePortIpAddress(Text address);
    int get_CrlfMode() const { return engine.settings.CrlfMode; }
    void put_CrlfMode(int mode) { engine.settings.CrlfMode = mode >= 0 && mode <= 3 ? mode : 0; }
    int get_ProgressMonSize() const;
    void put_ProgressMonSize(int size) { engine.settings.ProgressMonSize64 = size; }
    Text get_ListPattern() const { return engine.listPattern(); }
    void put_ListPattern(Text pattern) { engine.setListPattern(pattern); }
    void put_ProxyMethod(int method);
    Text get_ProxyHostname() const { return ProxyHostname; }
    void put_ProxyHostname(Text host);
    std::string get_ProxyPassword() const;
    void put_ProxyPassword(Text password);
    std::string get_SyncedFiles();
    void put_SyncedFiles(Text text) { syncedFiles = std::string(text); }
    Text get_SyncMustMatch() const { return matching.mustMatch.text(); }
    void put_SyncMustMatch(Text text) { matching.mustMatch = text; }
    Text get_SyncMustNotMatch() const { return matching.mustNotMatch.text(); }
    void put_SyncMustNotMatch(Text text) { matching.mustNotMatch = text; }
    Text get_SyncMustMatchDir() const { return matching.mustMatchDir.text(); }
    void put_SyncMustMatchDir(Text text) { matching.mustMatchDir = text; }
    Text get_SyncMustNotMatchDir() const { return matching.mustNotMatchDir.text(); }
    void put_SyncMustNotMatchDir(Text text) { matching.mustNotMatchDir = text; }
    std::string get_Greeting() const;
    std::string get_LastReply() const { return engine.lastReply.getString(); }
    std::string get_SessionLog() const { return engine.sessionLog.getString(); }
    bool get_IsConnected();
    bool get_SslServerCertVerified() const { return engine.isServerCertVerified(); }
    int get_NumFilesAndDirs();
    int get_DownloadTransferRate() const { return static_cast<int>(engine.downloadCounters.bytesPerSecond.load()); }
    int get_UploadTransferRate() const { return static_cast<int>(engine.uploadCounters.bytesPerSecond.load()); }
    uint32_t get_AsyncBytesReceived() const { return static_cast<uint32_t>(engine.downloadCounters.byteCount.load()); }
    uint32_t get_AsyncBytesSent() const { return static_cast<uint32_t>(engine.uploadCounters.byteCount.load()); }
    int64_t get_AsyncBytesReceived64() const { return static_cast<int64_t>(engine.downloadCounters.byteCount.load()); }
    int64_t get_AsyncBytesSent64() const { return static_cast<int64_t>(engine.uploadCounters.byteCount.load()); }

    // Connecting and single commands (cls_ftp2.cpp)
    bool Connect();
    bool ConnectOnly();
    bool LoginAfterConnectOnly();
    bool Disconnect();
    bool CheckConnection();
    bool ConvertToTls();
    bool ClearControlChannel();
    bool Noop();
    bool SetModeZ();
    bool SetTypeAscii();
    bool SetTypeBinary();
    bool Feat(std::string& out);
    bool Syst(std::string& out);
    bool Stat(std::string& out);
    bool GetCurrentRemoteDir(std::string& out);
    bool Quote(Text command);
    bool Site(Text argument);
    bool SendCommand(Text command, std::string& out);
    bool SetPassword(ClsSecureString& password);
    bool SetSecurePassword(ClsSecureString& password) { return SetPassword(password); }
    Ref<ClsCert> GetSslServerCert();
    void ClearSessionLog() { engine.clearSessionLog(); }
    void ClearDirCache() { engine.markListingStale(); }
    bool SetOption(Text option);

    // File information (cls_ftp2_info.cpp)
    bool GetFilename(int index, std::string& out);
    bool GetGroup(int index, std::string& out);
    bool GetOwner(int index, std::string& out);
    bool GetPermissions(int index, std::string& out);
    bool GetPermType(int index, std::string& out);
    bool GetIsDirectory(int index);
    bool GetIsSymbolicLink(int index);
    int GetSize(int index);
    int64_t GetSize64(int index);
    bool GetSizeStr(int index, std::string& out);
    bool GetLastModifiedTimeStr(int index, std::string& out);
    bool GetCreateTimeStr(int index, std::string& out);
    Ref<ClsDateTime> GetLastModDt(int index);
    Ref<ClsDateTime> GetCreateDt(int index);
    int GetSizeByName(Text name);
    int64_t GetSizeByName64(Text name);
    bool GetSizeStrByName(Text name, std::string& out);
    bool GetLastModifiedTimeByNameStr(Text name, std::string& out);
    bool GetCreateTimeByNameStr(Text name, std::string& out);
    Ref<ClsDateTime> GetLastModDtByName(Text name);
    Ref<ClsDateTime> GetCreateDtByName(Text name);
    bool SetRemoteFileDt(ClsDateTime& time, Text path);
    bool SetRemoteFileDateTimeStr(Text time, Text path);
    void SetOldestDateStr(Text date);
    int GetDirCount();

    // Single files (cls_ftp2_files.cpp)
    bool GetFile(Text remotePath, Text localPath);
    bool PutFile(Text localPath, Text remotePath);
    bool AppendFile(Text localPath, Text remotePath);
    bool LargeFileUpload(Text localPath, Text remotePath, int chunkSize);
    bool GetFileBd(Text remotePath, ClsBinData& bd);
    bool GetFileSb(Text remotePath, Text charset, ClsStringBuilder& sb);
    bool GetFileToStream(Text remotePath, ClsStream& stream);
    bool PutFileBd(ClsBinData& bd, Text remotePath);
    bool PutFileSb(ClsStringBuilder& sb, Text charset, bool includeBom, Text remotePath);
    bool PutFileFromBinaryData(Text remotePath, ByteView data);
    bool PutFileFromTextData(Text remotePath, Text text, Text charset);
    bool AppendFileFromBinaryData(Text remotePath, ByteView data);
    bool AppendFileFromTextData(Text remotePath, Text text, Text charset);
    bool GetRemoteFileBinaryData(Text remotePath, DataBuffer& out);
    bool GetRemoteFileTextData(Text remotePath, std::string& out);
    bool GetRemoteFileTextC(Text remotePath, Text charset, std::string& out);

    // Remote directories and many files (cls_ftp2_dirs.cpp)
    bool ChangeRemoteDir(Text path);
    bool CreateRemoteDir(Text path);
    bool RemoveRemoteDir(Text path);
    bool DeleteRemoteFile(Text path);
    bool RenameRemoteFile(Text from, Text to);
    bool GetTextDirListing(Text pattern, std::string& out);
    bool GetXmlDirListing(Text pattern, std::string& out);
    bool NlstXml(Text pattern, std::string& out);
    int DeleteMatching(Text pattern);
    int MGetFiles(Text remotePattern, Text localDir);
    int MPutFiles(Text pattern);

    // Trees (cls_ftp2_tree_upload.cpp, cls_ftp2_tree_download.cpp)
    bool PutTree(Text localDir);
    bool SyncRemoteTree(Text localDir, int mode);
    bool SyncRemoteTree2(Text localDir, int mode, bool descend, bool previewOnly);
    bool CreatePlan(Text localDir, std::string& out);
    bool PutPlan(Text plan, Text alreadyDoneFile);
    bool DownloadTree(Text localRoot);
    bool SyncLocalTree(Text localRoot, int mode);
    bool SyncLocalDir(Text localRoot, int mode);
    bool SyncDeleteRemote(Text localRoot);
    bool DirTreeXml(std::string& out);
    bool DeleteTree();

    // Finding settings that work (cls_ftp2_discover.cpp)
    bool DetermineSettings(std::string& out);
    int DetermineProxyMethod();

    // Shared by the parts of the class.
    void forcePassiveIfHttpProxy(LogBase& log);
    void logProgressMonitoring(LogBase& log);
    void ftpServerInfo(LogBase& log);
    bool cacheListing(SocketParams& params, LogBase& log);
    int64_t getSize64ByName(Text name, SocketParams& params, LogBase& log);
    bool getFile2(Text remotePath, Text localPath, bool quiet, SocketParams& params, LogBase& log,
                  int64_t& bytesWritten, bool& skipFile);

private:
    bool connectCore(MethodFrame& call, bool connect, bool login);
    bool loginStep(SocketParams& params, LogBase& log, bool& afterLoginSteps);
    bool downloadMemory(MethodFrame& call, Text remotePath, DataBuffer& out, bool presize);
    bool uploadMemory(MethodFrame& call, Text remotePath, ByteView data, bool append);
    bool entryText(std::string_view method, int index, std::string FtpListingEntry::*member, std::string& out);
    bool entryTime(int index, bool created, VantrelSysTime& local, SocketParams& params, LogBase& log);
    bool timeByName(Text name, bool created, VantrelSysTime& local, SocketParams& params, LogBase& log);
    bool putTree2(Text localRoot, std::string& plan, bool planOnly, int mode, bool preview, bool descend, LogBase& log);
    bool downloadDir(const std::string& localRoot, const std::string& relative, int mode, bool descend,
                     std::string& xml, int depth, SocketParams& params, LogBase& log);
    bool syncLocal(Text localRoot, int mode, bool descend, LogBase& log);
    bool deleteRemoteTree(const std::string& prefix, int depth, SocketParams& params, LogBase& log);
};

}  // namespace vantrel
