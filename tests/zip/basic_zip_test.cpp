/*
 * Builds an archive on disk in two rounds, each reopening what the last one wrote, and reads it
 * back from a copy in memory. The in-memory copy is taken before the file is written, and their
 * sizes must agree.
 */
#include "archive/zip/basic_zip.h"

#include <gtest/gtest.h>

#include "core/log_base.h"
#include "core/progress_monitor.h"
#include "fs/file_sys.h"
#include "fs/temp_file.h"

namespace vantrel {
namespace {

TEST(BasicZip, AddsToAFileAndReadsItFromMemory) {
    LogNull log;
    ProgressMonitor progress;
    const std::string path = *FileSys::getTempFilename(testing::TempDir(), "basic.zip", log);
    DataBuffer bytes;
    for (const std::string_view name : {"first", "second"}) {
        BasicZip zip;
        // The first round finds no archive to open and starts a new one; the second adds to it.
        if (!zip.openZip(path, log)) zip.newZip(path);
        ASSERT_TRUE(zip.appendData(name, asBytes(name), log));
        ASSERT_TRUE(zip.writeToMemory(bytes, progress, log));
        ASSERT_TRUE(zip.writeZip(progress, log));
    }
    EXPECT_EQ(FileSys::getFileSize64(path, log), bytes.size());
    FileSys::deleteFile(path, log);

    BasicZip zip;
    ASSERT_TRUE(zip.openFromMemory(bytes, log));
    DataBuffer content;
    for (size_t index = 0; index < zip.getNumEntries(); ++index) {
        // Each entry is appended to content, which gives "firstsecond".
        EXPECT_TRUE(zip.inflateEntryToDb(index, content, progress, log));
    }
    EXPECT_EQ(content.text(), "firstsecond");
    EXPECT_EQ(zip.getEntryFilename(1), "second");
    EXPECT_EQ(zip.getEntryFilename(2), std::nullopt);
}

}  // namespace
}  // namespace vantrel
