#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/data_buffer.h"
#include "core/file_io.h"
#include "core/logger.h"
#include "core/registry.h"
#include "core/string_search.h"
#include "platform/caller_path.h"

namespace vantrel {
namespace {

using namespace std::string_view_literals;

class ScratchFolderTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(mkdtemp(folder.data())); }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::string put(const std::string& name, std::string_view content) {
        const std::filesystem::path path = folder + "/" + name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << content;
        return path;
    }

    bool logged(std::string_view text) { return containsSubstring(log.getText(), text); }

    std::string folder = testing::TempDir() + "vantrel-XXXXXX";
    _vnLogger log;
    DataBuffer data;
};

using WholeFiles = ScratchFolderTest;
using Registry = ScratchFolderTest;

TEST_F(WholeFiles, ABackslashSeparatesUnlessTheNameExists) {
    put("a\\b/kept", "");
    EXPECT_EQ(nativePath(folder + "/a\\b/c\\d:*"), folder + "/a\\b/c/d:*");
    EXPECT_EQ(nativePath(folder + "\\x\\y"), folder + "/x/y");
    EXPECT_FALSE(loadFileUtf8(put("a", "x") + std::string("\0.png"sv), data, log));
}

TEST_F(WholeFiles, AreReplacedAndReadToTheirRealEnd) {
    const std::string path = put("file", "a longer old content");
    ASSERT_TRUE(writeFileUtf8(path, asBytes("new"), log));
    ASSERT_TRUE(loadFileUtf8(path, data, log));
    EXPECT_EQ(data.text(), "new");
    ASSERT_TRUE(loadFileChunk(path, 1, 99, data, log));
    EXPECT_EQ(data.text(), "ew");
    ASSERT_TRUE(loadFileUtf8("/proc/self/status", data, log));
    EXPECT_TRUE(data.text().starts_with("Name:") && data.text().ends_with('\n'));
}

TEST_F(WholeFiles, FailuresAreReported) {
    data.append("old");
    EXPECT_FALSE(loadFileUtf8(folder, data, log));
    EXPECT_TRUE(data.empty());
    EXPECT_TRUE(logged("Failed to open for read."));
    EXPECT_FALSE(writeFileUtf8("/dev/full", asBytes("x"), log));
    EXPECT_TRUE(logged("Failed to write complete file (1)"));
}

TEST_F(WholeFiles, TextLosesItsByteOrderMark) {
    std::string text = "<";
    ASSERT_TRUE(loadFromFile(text, put("le", "\xFF\xFE\xE9\0"sv), log));
    EXPECT_EQ(text, "<é");
    EXPECT_EQ(createFromFile("FILE://" + put("utf8", "\uFEFFa"), log), "a");
}

TEST_F(WholeFiles, AHeaderMustFitItsLimitAndTheFile) {
    DataBuffer header;
    const std::string path = put("good", "\6\0\0\0hirest"sv);
    ASSERT_TRUE(loadFileAfterHeader(path, 6, header, data, log));
    EXPECT_EQ(header.text(), "hi");
    EXPECT_EQ(data.text(), "rest");
    EXPECT_FALSE(loadFileHeader(path, 5, header, log));
    EXPECT_FALSE(loadFileHeader(put("cut", "\xFF\xFF\xFF\x7Fhi"), SIZE_MAX, header, log));
    EXPECT_TRUE(logged("Failed to read the entire header"));
}

TEST_F(Registry, TheUsersProxyComesBeforeTheMachines) {
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
    EXPECT_FALSE(vnGetIeProxySettings("http", log));
    EXPECT_FALSE(vnRegGetProductValue("Company", "Product", "Value", log));
    EXPECT_TRUE(std::filesystem::is_empty(folder));

    const std::string key = "/Software/Microsoft/Windows/CurrentVersion/Internet Settings.key";
    put("vantrel/registry/HKEY_LOCAL_MACHINE" + key, "ProxyServer=all:80\nProxyEnable=0\n");
    EXPECT_EQ(vnGetIeProxySettings("ftp", log).value().proxy, "all:80");
    EXPECT_FALSE(vnGetIeProxySettings("ftp", log).value().enabled);

    put("vantrel/registry/HKEY_CURRENT_USER" + key, "proxyenable = 1\r\nProxyServer=https=two:443;http=one:80");
    EXPECT_EQ(vnGetIeProxySettings("https", log).value().proxy, "two:443");
    EXPECT_EQ(vnGetIeProxySettings("ftp", log).value().proxy, "");
    EXPECT_TRUE(vnGetIeProxySettings("ftp", log).value().enabled);
}

TEST_F(Registry, PathsIgnoreCaseAndStayInsideTheTree) {
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
    put("vantrel/registry/HKEY_LOCAL_MACHINE/Cards/One.key", "ATR=hex:010203");
    put("vantrel/registry/HKEY_LOCAL_MACHINE/Cards/One/Inner.key", "");
    put("vantrel/registry/HKEY_LOCAL_MACHINE/Cards/Two/Inner.key", "");
    EXPECT_EQ(vnRegGetLocalMachineValue("/CARDS//one", "ATR", log), "0102 03");
    EXPECT_EQ(RegistryKey::open(RegistryRoot::LocalMachine, "Cards").value().subKeyNames(),
              (std::vector<std::string>{"One", "Two"}));
    EXPECT_FALSE(RegistryKey::open(RegistryRoot::LocalMachine, "Cards/.."));
}

}  // namespace
}  // namespace vantrel
