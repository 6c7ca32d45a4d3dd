// Scp: copies files, memory and whole trees with the remote copy program, over a connected Ssh object's channels.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "frame/cls_base.h"
#include "fs/file_matching.h"
#include "net/sftp/scp_wire.h"

namespace vantrel {

class ClsBinData;
class ClsSsh;
class ScpChannel;
class _vnDataSource;
class _vnOutput;
struct SocketParams;

class ClsScp final : public ClsBase {
public:
    /// The Ssh it uses may be closed on the way out.
    bool waitsForPeersWhenFreed() const override { return true; }

    using Text = std::string_view;

    ClsScp();
    ~ClsScp() override;

    bool UseSsh(ClsSsh& ssh);
    bool DownloadFile(Text remotePath, Text localPath);
    bool DownloadBinary(Text remotePath, DataBuffer& out);
    bool DownloadBd(Text remotePath, ClsBinData& bd);
    bool DownloadString(Text remotePath, Text charset, std::string& out);
    bool DownloadBinaryEncoded(Text remotePath, Text encoding, std::string& out);
    bool UploadFile(Text localPath, Text remotePath);
    bool UploadBinary(Text remotePath, ByteView data);
    bool UploadBd(Text remotePath, ClsBinData& bd);
    bool UploadString(Text remotePath, Text text, Text charset);
    bool UploadBinaryEncoded(Text remotePath, Text encoded, Text encoding);
    bool SyncTreeDownload(Text remoteRoot, Text localRoot, int mode, bool recurse);
    bool SyncTreeUpload(Text localRoot, Text remoteRoot, int mode, bool recurse);

    std::string get_SyncedFiles();
    void put_SyncedFiles(Text text) { syncedFiles_ = std::string(text); }
    const std::string& get_UnixPermOverride() const { return permOverrideText_; }
    void put_UnixPermOverride(Text text);
    Text get_SyncMustMatch() const { return matching_.mustMatch.text(); }
    void put_SyncMustMatch(Text text) { matching_.mustMatch = text; }
    Text get_SyncMustNotMatch() const { return matching_.mustNotMatch.text(); }
    void put_SyncMustNotMatch(Text text) { matching_.mustNotMatch = text; }
    Text get_SyncMustMatchDir() const { return matching_.mustMatchDir.text(); }
    void put_SyncMustMatchDir(Text text) { matching_.mustMatchDir = text; }
    Text get_SyncMustNotMatchDir() const { return matching_.mustNotMatchDir.text(); }
    void put_SyncMustNotMatchDir(Text text) { matching_.mustNotMatchDir = text; }

    std::string SendEnv;

private:
    friend class ScpTree;

    bool checkSsh(LogBase& log);
    /// A session channel with the environment variables sent and the command started; -1 on failure.
    int startCommand(std::string_view command, SocketParams& sp, LogBase& log);
    bool setEnvironmentVars(int channel, SocketParams& sp, LogBase& log);
    bool downloadData(Text remotePath, DataBuffer& out, SocketParams& sp, LogBase& log);
    bool uploadData(Text remotePath, ByteView data, SocketParams& sp, LogBase& log);
    bool upload(std::string_view remotePath, _vnDataSource& source, ScpFileInfo& info, SocketParams& sp, LogBase& log);
    /// Waits for the server's CLOSE, unless it has come.
    bool finishChannel(int channel, bool sendClose, SocketParams& sp, LogBase& log);
    /// Closes the channel of a failed transfer and waits for the server's CLOSE; the result is of no use.
    void abandonChannel(int channel, SocketParams& sp, LogBase& log);
    void logStderr(int channel, std::string_view tag, LogBase& log);

    Ref<ClsSsh> ssh_;
    std::string syncedFiles_;
    std::string permOverrideText_;
    bool useOverride_ = false;
    uint32_t overridePermissions_ = 0644;
    FileMatchingSpec matching_;
};

}  // namespace vantrel
