/*
 * Gives a test a uniquely named folder, helpers that write and read files there through the
 * standard library, and a logger whose text can be searched. The folder exists from construction
 * until destruction, when everything in it is removed.
 */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/logger.h"

namespace vantrel {

/// A test with a folder of its own, which it fills and inspects without the code under test.
class ScratchFolderTest : public testing::Test {
protected:
    // mkdtemp replaces the X characters in place. A failure aborts, since the tests must not run
    // on an unmade folder.
    ScratchFolderTest() : folder(testing::TempDir() + "vantrel-XXXXXX") {
        if (mkdtemp(folder.data()) == nullptr) std::abort();
        log.EnterContext("test");
    }
    ~ScratchFolderTest() override { std::filesystem::remove_all(folder); }

    std::string at(std::string_view name) const { return folder + "/" + std::string(name); }

    // Creates missing parent folders and returns the full path, so the call can serve as an
    // argument.
    std::string put(std::string_view name, std::string_view content = "") const {
        std::filesystem::create_directories(std::filesystem::path(at(name)).parent_path());
        std::ofstream(at(name), std::ios::binary) << content;
        return at(name);
    }

    // A missing file reads as empty, like one without content.
    std::string contentOf(std::string_view name) const {
        std::ostringstream content;
        content << std::ifstream(at(name), std::ios::binary).rdbuf();
        return content.str();
    }

    bool logged(std::string_view text) const { return log.getText().find(text) != std::string::npos; }

    std::string folder;
    _vnLogger log;
};

}  // namespace vantrel
