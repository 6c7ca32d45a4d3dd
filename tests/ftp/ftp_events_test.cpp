// The events that Ftp2 fires into a native caller's sink, and the skips the sink asks for, against pyftpdlib.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "api/ftp/cls_ftp2.h"
#include "core/progress_event.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

// Passed to the interpreter with -c, so sys.argv[1] is the port and sys.argv[2] the folder served
// to the one user. It runs until it is killed.
constexpr const char* kServer = R"(
import sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
authorizer = DummyAuthorizer()
authorizer.add_user("tester", "pw", sys.argv[2], perm="elradfmwMT")
FTPHandler.authorizer = authorizer
FTPServer(("127.0.0.1", int(sys.argv[1])), FTPHandler).serve_forever()
)";

// Binding to port 0 makes the system choose an unused port, which getsockname then reports. The
// socket is closed so that the server can bind the same number.
int freePort() {
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    close(probe);
    return ntohs(address.sin_port);
}

// Tells whether a connection to the port succeeds; the probe is closed at once without exchanging
// anything.
bool listening(int port) {
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool up = connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(probe);
    return up;
}

void writeFile(const fs::path& path, std::string_view content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

/// Records every transfer event, and asks to skip the ones named in `skip` ("BeginUpload /path").
struct RecordingSink : ProgressEvent {
    std::vector<std::string> seen;
    std::set<std::string> skip;

    // The event is recorded before the answer is given, so a skipped transfer appears in seen as
    // well. Skipping needs the exact text, including the form of path that the method reports.
    bool ask(std::string_view kind, Text path) {
        seen.push_back(std::string(kind) + " " + std::string(path));
        return skip.count(seen.back()) != 0;
    }
    // The byte count becomes part of the recorded text, as in "EndUpload up.bin 5", so one lookup
    // checks both.
    void told(std::string_view kind, Text path, uint64_t count) {
        seen.push_back(std::string(kind) + " " + std::string(path) + " " + std::to_string(count));
    }
    bool has(const std::string& event) const { return std::find(seen.begin(), seen.end(), event) != seen.end(); }

    bool BeginDownload(Text path) override { return ask("BeginDownload", path); }
    void EndDownload(Text path, uint64_t count) override { told("EndDownload", path, count); }
    bool BeginDownloadDir(Text path) override { return ask("BeginDownloadDir", path); }
    bool BeginUpload(Text path) override { return ask("BeginUpload", path); }
    void EndUpload(Text path, uint64_t count) override { told("EndUpload", path, count); }
    bool BeginCreateRemoteDir(Text path) override { return ask("BeginCreateRemoteDir", path); }
    bool BeginDeleteDir(Text path) override { return ask("BeginDeleteDir", path); }
    bool BeginDeleteFile(Text path) override { return ask("BeginDeleteFile", path); }
};

// Runs a server process and a connected client for each test. The server serves remote_, so the
// tests can prepare and inspect its side directly on disk.
class FtpEventsTest : public ::testing::Test {
protected:
    // The folders and the port come first because the server needs them as arguments, and the
    // client connects only once the port answers.
    void SetUp() override {
        // The process number and the test name keep runs at the same time apart.
        scratch_ = fs::temp_directory_path() / ("ftp-events-" + std::to_string(getpid()) + "-" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        remote_ = scratch_ / "remote";
        local_ = scratch_ / "local";
        fs::remove_all(scratch_);
        fs::create_directories(remote_);
        fs::create_directories(local_);
        port_ = freePort();
        const std::string port = std::to_string(port_);
        const std::string root = remote_.string();
        // The interpreter that runs the tests, as scripts/test picks it.
        const char* python = getenv("PYTHON") ? getenv("PYTHON") : "/usr/bin/python3";
        // The strings for the child are built before the fork, so that it has little left to do
        // but redirect its output and start the interpreter.
        server_ = fork();
        if (server_ == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execl(python, python, "-c", kServer, port.c_str(), root.c_str(), static_cast<char*>(nullptr));
            // Reached only if execl fails. _exit ends the child without running the exit handlers
            // or flushing the buffers it inherited from the test program.
            _exit(127);
        }
        // Waits up to 1000 times 20 ms, about 20 seconds, beyond the time the probes take.
        for (int tries = 0; tries < 1000 && !listening(port_); ++tries) {
            // A server that has already exited ends the wait early. This call also reaps it, so
            // the number is cleared to keep TearDown from signalling a process that is no longer
            // ours.
            if (waitpid(server_, nullptr, WNOHANG) == server_) {
                server_ = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_TRUE(listening(port_)) << "pyftpdlib did not start";
        ftp_->put_Hostname("127.0.0.1");
        ftp_->put_Port(port_);
        ftp_->put_Username("tester");
        ftp_->put_Password("pw");
        ASSERT_TRUE(ftp_->Connect()) << ftp_->get_LastErrorText();
        // The sink is attached after connecting, so seen starts with the events of the test
        // itself.
        ftp_->eventSink = &sink_;
    }

    // This also runs when SetUp has failed, hence the check for a server that never started or is
    // gone.
    void TearDown() override {
        // Detached first, so that disconnecting cannot add events.
        ftp_->eventSink = nullptr;
        (void)ftp_->Disconnect();
        if (server_ > 0) {
            kill(server_, SIGKILL);
            // Waiting for the killed server keeps it from using the folder while that is deleted.
            waitpid(server_, nullptr, 0);
        }
        fs::remove_all(scratch_);
    }

    std::string localPath(std::string_view name) const { return (local_ / name).string(); }

    fs::path scratch_, remote_, local_;
    int port_ = 0;
    pid_t server_ = -1;
    Ref<ClsFtp2> ftp_ = makeRef<ClsFtp2>();
    RecordingSink sink_;
};

// Shows which name each single transfer reports: the local path where a local file is involved,
// otherwise the remote name.
TEST_F(FtpEventsTest, SingleTransfersReportAndMaySkip) {
    writeFile(remote_ / "a.txt", "abc");
    // The download is named by its local target, but the upload from memory has no local file and
    // is named by its remote one.
    sink_.skip = {"BeginDownload " + localPath("skipped.txt"), "BeginUpload up-skipped.bin"};

    // For a single file a skip makes the method return false, with the reason in the log; no local
    // file is left.
    EXPECT_FALSE(ftp_->GetFile("a.txt", localPath("skipped.txt")));
    EXPECT_NE(ftp_->get_LastErrorText().find("Application chose to skip via the BeginDownload callback."),
              std::string::npos);
    EXPECT_FALSE(fs::exists(local_ / "skipped.txt"));

    ASSERT_TRUE(ftp_->GetFile("a.txt", localPath("got.txt"))) << ftp_->get_LastErrorText();
    EXPECT_TRUE(sink_.has("EndDownload " + localPath("got.txt") + " 3"));

    DataBuffer bytes;
    ASSERT_TRUE(ftp_->GetRemoteFileBinaryData("a.txt", bytes));
    // A download into memory has no local path, so the event carries the remote name.
    EXPECT_TRUE(sink_.has("EndDownload a.txt 3"));

    const std::string payload = "12345";
    EXPECT_FALSE(ftp_->PutFileFromBinaryData("up-skipped.bin", asBytes(payload)));
    EXPECT_FALSE(fs::exists(remote_ / "up-skipped.bin"));
    ASSERT_TRUE(ftp_->PutFileFromBinaryData("up.bin", asBytes(payload)));
    EXPECT_TRUE(sink_.has("EndUpload up.bin 5"));

    writeFile(local_ / "big.bin", std::string(1000, 'x'));
    // With pieces of 300 the file takes four: three full ones and one of 100. The end event still
    // reports the whole 1000.
    ASSERT_TRUE(ftp_->LargeFileUpload(localPath("big.bin"), "big.bin", 300));
    EXPECT_TRUE(sink_.has("BeginUpload " + localPath("big.bin")));
    EXPECT_TRUE(sink_.has("EndUpload " + localPath("big.bin") + " 1000"));
    EXPECT_EQ(fs::file_size(remote_ / "big.bin"), 1000u);

    // Appends raise none.
    const size_t before = sink_.seen.size();
    ASSERT_TRUE(ftp_->AppendFileFromBinaryData("up.bin", asBytes(payload)));
    EXPECT_EQ(sink_.seen.size(), before);
}

// In a batch a skipped file is passed over without failing the rest, and the returned count covers
// the transferred files alone.
TEST_F(FtpEventsTest, ManyFilesSkipWhatTheSinkAsks) {
    writeFile(remote_ / "a.txt", "abc");
    writeFile(remote_ / "b.txt", "bb");
    // Unlike GetFile, the batch download reports the remote name.
    sink_.skip = {"BeginDownload b.txt"};
    EXPECT_EQ(ftp_->MGetFiles("*", local_.string()), 1) << ftp_->get_LastErrorText();
    EXPECT_TRUE(fs::exists(local_ / "a.txt"));
    EXPECT_FALSE(fs::exists(local_ / "b.txt"));
    EXPECT_TRUE(sink_.has("EndDownload a.txt 3"));

    // Both remote files are removed, so an a.txt found there later can only come from the upload.
    fs::remove_all(remote_ / "a.txt");
    fs::remove_all(remote_ / "b.txt");
    // The batch upload reports local paths, so the skip has to be named that way.
    sink_.skip = {"BeginUpload " + localPath("b.txt")};
    writeFile(local_ / "a.txt", "abc");
    writeFile(local_ / "b.txt", "bb");
    EXPECT_EQ(ftp_->MPutFiles((local_ / "*.txt").string()), 1);
    EXPECT_TRUE(fs::exists(remote_ / "a.txt"));
    EXPECT_FALSE(fs::exists(remote_ / "b.txt"));
    EXPECT_TRUE(sink_.has("EndUpload " + localPath("a.txt") + " 3"));
}

// Files are skipped by their local path and directories by their remote path from the root.
TEST_F(FtpEventsTest, TreeUploadMeasuresTheTreeAndSkipsFilesAndDirectories) {
    writeFile(local_ / "one.txt", "1111");
    writeFile(local_ / "two.txt", "22");
    writeFile(local_ / "keep" / "three.txt", "333");
    writeFile(local_ / "skip" / "four.txt", "4");
    const std::string localRoot = local_.string();
    // Skipping the directory also keeps four.txt from being sent, since nothing below it is
    // visited.
    sink_.skip = {"BeginUpload " + localPath("two.txt"), "BeginCreateRemoteDir /skip"};
    ftp_->AutoGetSizeForProgress = true;
    ASSERT_TRUE(ftp_->PutTree(localRoot)) << ftp_->get_LastErrorText();
    const std::string log = ftp_->get_LastErrorText();
    // The total is 4 + 2 + 3 + 1 bytes in four files, so the measurement includes what the sink
    // later skips.
    EXPECT_NE(log.find("TotalSizeInBytes: 10"), std::string::npos) << log;
    EXPECT_NE(log.find("FileCount: 4"), std::string::npos);
    EXPECT_TRUE(fs::exists(remote_ / "one.txt"));
    EXPECT_FALSE(fs::exists(remote_ / "two.txt"));
    EXPECT_TRUE(fs::exists(remote_ / "keep" / "three.txt"));
    EXPECT_FALSE(fs::exists(remote_ / "skip"));
    EXPECT_TRUE(sink_.has("EndUpload " + localPath("one.txt") + " 4"));
    EXPECT_TRUE(sink_.has("BeginCreateRemoteDir /keep"));

    // A plan leaves out what the sink skips.
    std::string plan;
    // This replaces the earlier set, which is why two.txt is back in the plan while one.txt is
    // missing.
    sink_.skip = {"BeginUpload " + localPath("one.txt")};
    ASSERT_TRUE(ftp_->CreatePlan(localRoot, plan));
    EXPECT_EQ(plan.find("one.txt"), std::string::npos) << plan;
    EXPECT_NE(plan.find("two.txt"), std::string::npos) << plan;
}

// Both tree methods report remote paths with a leading slash, and both succeed although parts were
// skipped.
TEST_F(FtpEventsTest, TreeDownloadAndDeleteSkipWhatTheSinkAsks) {
    writeFile(remote_ / "a.txt", "abc");
    writeFile(remote_ / "in" / "b.txt", "bb");
    writeFile(remote_ / "out" / "c.txt", "c");
    // Skipping /out must also hold back c.txt, for which no skip is given.
    sink_.skip = {"BeginDownload /a.txt", "BeginDownloadDir /out"};
    ASSERT_TRUE(ftp_->DownloadTree(local_.string())) << ftp_->get_LastErrorText();
    EXPECT_FALSE(fs::exists(local_ / "a.txt"));
    EXPECT_TRUE(fs::exists(local_ / "in" / "b.txt"));
    EXPECT_FALSE(fs::exists(local_ / "out" / "c.txt"));
    EXPECT_TRUE(sink_.has("EndDownload /in/b.txt 2"));

    // The remote tree is unchanged by the download, so the same files serve for the deletion.
    sink_.skip = {"BeginDeleteFile /a.txt", "BeginDeleteDir /out"};
    ASSERT_TRUE(ftp_->DeleteTree()) << ftp_->get_LastErrorText();
    EXPECT_TRUE(fs::exists(remote_ / "a.txt"));
    // Keeping a directory keeps its content as well.
    EXPECT_TRUE(fs::exists(remote_ / "out" / "c.txt"));
    // The directory that was not skipped is gone, along with the file whose event is checked next.
    EXPECT_FALSE(fs::exists(remote_ / "in"));
    EXPECT_TRUE(sink_.has("BeginDeleteFile /in/b.txt"));
}

}  // namespace
}  // namespace vantrel
