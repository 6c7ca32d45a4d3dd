// A token is given the PIN once for each module file, however often and however the file is named.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "pki/card/smartcard_search_internal.h"

namespace vantrel {
namespace {

TEST(CardModuleNames, OneFileNamedTwoWaysIsOneModule) {
    std::string folder = "/tmp/module-names-XXXXXX";
    ASSERT_TRUE(mkdtemp(folder.data()));
    const std::string module = folder + "/libtoken.so";
    const std::string other = folder + "/libother.so";
    std::ofstream(module) << "module";
    std::ofstream(other) << "other";
    ASSERT_EQ(symlink(module.c_str(), (folder + "/link.so").c_str()), 0);
    std::filesystem::create_directory(folder + "/sub");

    EXPECT_TRUE(samePkcs11ModuleFile(module, module));
    EXPECT_TRUE(samePkcs11ModuleFile(module, folder + "/link.so"));
    EXPECT_TRUE(samePkcs11ModuleFile(folder + "/sub/../libtoken.so", module));
    EXPECT_FALSE(samePkcs11ModuleFile(module, other));
    // Names that load nothing are told apart by their text alone.
    EXPECT_FALSE(samePkcs11ModuleFile(folder + "/missing.so", module));
    EXPECT_FALSE(samePkcs11ModuleFile("no-such-module.so", "another-missing-module.so"));
    EXPECT_TRUE(samePkcs11ModuleFile("no-such-module.so", "no-such-module.so"));
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace vantrel
