// Ftp2: an FTP and FTPS client that moves files, data and text both ways and reads remote directories.
#pragma once

#include <string>

#include "frame/cls_base.h"
#include "net/ftp/ftp2.h"
#include "net/tls/cls_tls.h"

namespace vantrel {

class ClsBinData;
class ClsCert;
class ClsDateTime;
class ClsSecureString;
class ClsStringBuilder;
class MethodFrame;
struct SocketParams;

class ClsFtp2 final : public ClsBase, public _clsTls {
public:
    using Text = std::string_view;

    _vnFtp2 engine;

    // Settings that are not the engine's
    bool AutoGetSizeForProgress = false;
    uint32_t AllocateSize = 0;
    int64_t ProgressMonSize64 = 0;

    Text get_Hostname() const { return engine.settings.Hostname; }
    void put_Hostname(Text host);
    Text get_Username() const { return engine.settings.Username; }
    void put_Username(Text user);
    std::string get_Password() const;
    void put_Password(Text password);
    bool get_UseEpsv() const { return engine.settings.UseEpsv; }
    void put_UseEpsv(bool on);
    int get_Port() const { return engine.settings.Port; }
    void put_Port(int port);
    std::string get_LastReply() const { return engine.lastReply.getString(); }
    std::string get_SessionLog() const { return engine.sessionLog.getString(); }
    bool get_IsConnected();
    int get_DownloadTransferRate() const { return static_cast<int>(engine.downloadCounters.bytesPerSecond.load()); }
    int get_UploadTransferRate() const { return static_cast<int>(engine.uploadCounters.bytesPerSecond.load()); }
    uint32_t get_AsyncBytesReceived() const { return static_cast<uint32_t>(engine.downloadCounters.byteCount.load()); }
    uint32_t get_AsyncBytesSent() const { return static_cast<uint32_t>(engine.uploadCounters.byteCount.load()); }
    int64_t get_AsyncBytesReceived64() const { return static_cast<int64_t>(engine.downloadCounters.byteCount.load()); }
    int64_t get_AsyncBytesSent64() const { return static_cast<int64_t>(engine.uploadCounters.byteCount.load()); }
    bool get_SslServerCertVerified() const { return engine.isServerCertVerified(); }
    int get_NumFilesAndDirs() const { return static_cast<int>(engine.listing().size()); }

    // Connection and session (cls_ftp2.cpp)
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

    // Remote directories (cls_ftp2_dirs.cpp)
    bool ChangeRemoteDir(Text path);
    bool CreateRemoteDir(Text path);
    bool RemoveRemoteDir(Text path);
    bool DeleteRemoteFile(Text path);
    bool RenameRemoteFile(Text from, Text to);
    bool GetTextDirListing(Text pattern, std::string& out);
    bool NlstXml(Text pattern, std::string& out);
    int DeleteMatching(Text pattern);
    int GetDirCount();
    void ClearDirCache() { engine.clearDirCache(); }

    // The entries of the cached listing (cls_ftp2_entries.cpp)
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

    // Single files (cls_ftp2_files.cpp)
    bool GetFile(Text remotePath, Text localPath);
    bool PutFile(Text localPath, Text remotePath);
    bool AppendFile(Text localPath, Text remotePath);
    bool LargeFileUpload(Text localPath, Text remotePath, int chunkSize);
    bool GetFileBd(Text remotePath, ClsBinData& bd);
    bool GetFileSb(Text remotePath, Text charset, ClsStringBuilder& sb);
    bool PutFileBd(ClsBinData& bd, Text remotePath);
    bool PutFileSb(ClsStringBuilder& sb, Text charset, bool includeBom, Text remotePath);
    bool PutFileFromBinaryData(Text remotePath, ByteView data);
    bool PutFileFromTextData(Text remotePath, Text text, Text charset);
    bool AppendFileFromBinaryData(Text remotePath, ByteView data);
    bool AppendFileFromTextData(Text remotePath, Text text, Text charset);
    bool GetRemoteFileBinaryData(Text remotePath, DataBuffer& out);
    bool GetRemoteFileTextData(Text remotePath, std::string& out);
    bool GetRemoteFileTextC(Text remotePath, Text charset, std::string& out);
    int MGetFiles(Text remotePattern, Text localDir);
    int MPutFiles(Text pattern, Text remoteDir);

private:
    friend struct FtpCall;

    bool connectOnly(MethodFrame& call, SocketParams& params);
    bool loginAndDiscover(SocketParams& params, LogBase& log);
    bool download(MethodFrame& call, Text remotePath, _vnOutput& output);
    bool upload(MethodFrame& call, Text verb, Text remotePath, _vnDataSource& source);
    bool fetchListing(MethodFrame& call, Text pattern);
    const FtpListingEntry* entryByName(Text name, LogBase& log);
};

}  // namespace vantrel
