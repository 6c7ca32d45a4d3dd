/*
 * Checks path handling in two halves. The first works on strings alone, with tables of inputs and
 * expected results for normal forms, roots, joins, cleaning and patterns. The second works in a
 * scratch folder, where links, permissions and existing files decide the outcome: joining names
 * from outside, replacing files, creating directories, listing and deleting.
 */
#include "fs/paths.h"

#include "core/progress_monitor.h"
#include "fs/dir_auto_create.h"
#include "fs/file_deletion.h"
#include "fs/file_info.h"
#include "fs/file_list.h"
#include "fs/scratch_folder.h"
#include "fs/temp_file.h"
#include "fs/untrusted_name.h"

namespace vantrel {
namespace {

namespace stdfs = std::filesystem;
using Cases = std::initializer_list<std::pair<std::string_view, std::string_view>>;
using Names = std::vector<std::string>;

// A ".." removes the component before it, is kept at the start of a relative path, and is dropped
// at a root. "..x" is an ordinary name. A path that cancels out becomes ".", while an empty one
// becomes "/".
TEST(Paths, CanonicalFormWorksOnWholeComponents) {
    for (const auto& [path, expected] : Cases{{"/a/b/../c", "/a/c"},
                                              {"a\\..\\b", "b"},
                                              {"a/..x/./b/", "a/..x/b/"},
                                              {"../../a", "../../a"},
                                              {"/../a", "/a"},
                                              {"a/..", "."},
                                              {"C:\\..", "C:/"},
                                              {"", "/"}}) {
        EXPECT_EQ(canonicalizePath(path), expected) << path;
    }
}

TEST(Paths, RootsParentsAndJoins) {
    // For a network path the server and share belong to the root, so "\\srv" leaves nothing. A
    // letter and colon with no separator after them are not a root.
    for (const auto& [path, expected] : Cases{{"C:\\\\\\a\\b", "a/b"},
                                              {"\\\\?\\UNC\\srv\\sh\\x\\y", "x/y"},
                                              {"\\\\srv", ""},
                                              {"/a/b", "a/b"},
                                              {"a:b", "a:b"}}) {
        EXPECT_EQ(FileSys::stripPathRoot(path), expected) << path;
    }
    EXPECT_EQ(FileSys::toParentDirectory("a\\b\\"), "a/");
    EXPECT_EQ(FileSys::resolveRelativePath("/base", ".."), "/");
    // A leading slash does not make the second path absolute here, and the ".." inside it is kept;
    // resolvePath, below, lets an absolute path win.
    EXPECT_EQ(FileSys::resolveRelativePath("/base/", "/sub\\..\\x"), "/base/sub/../x");
    EXPECT_EQ(FileSys::resolvePath("/base", "/x"), "/x");
    // The directory is trimmed, and only the last component of the file name is used.
    EXPECT_EQ(FileSys::combineDirAndFilename(" /d ", "x/y.txt"), "/d/y.txt");
}

TEST(Paths, Sanitising) {
    // The colon of a drive survives, also behind the long-path prefix. Line breaks at the end are
    // dropped, not replaced. LPT1 is a reserved device name even with an extension, but com10 is
    // not one.
    for (const auto& [path, expected] : Cases{{"C:\\dir\\a:b?c*d.txt", "C:\\dir\\a_b_c_d.txt"},
                                              {"\\\\?\\C:\\x:y", "\\\\?\\C:\\x_y"},
                                              {"long/name:b\r\n", "long/name_b"},
                                              {"d/LPT1.log", "d/_LPT1.log"},
                                              {"com10.log", "com10.log"},
                                              {"con", "con"},
                                              {"éééé:x:y", "éééé:x_y"},
                                              {"abcdefgh:x", "abcdefgh_x"}}) {
        EXPECT_EQ(FileSys::sanitizeWindowsFilename(path, true), expected);
    }
}

TEST(Paths, SearchPatternsAndFilters) {
    // "*.*" also accepts a name without a dot, case is ignored beyond ASCII, and "?" takes a whole
    // character, not a byte. In "abab" the star must try again after the first "ab", which is not
    // at the end.
    for (const auto& [name, pattern] : Cases{{"README", "*.*"}, {"É.TXT", "?.txt"}, {"é", "É"}, {"abab", "*ab"}}) {
        EXPECT_TRUE(matchesSearchPattern(name, pattern)) << name;
    }
    for (const auto& [name, pattern] : Cases{{"page.html", "*.htm"}, {"ab.txt", "?.txt"}, {"a", "a?"}}) {
        EXPECT_FALSE(matchesSearchPattern(name, pattern)) << name;
    }
    FileMatchingSpec spec;
    // The patterns are separated by semicolons, and spaces around them do not count.
    spec.mustMatch = "*.txt; *.csv";
    spec.mustNotMatch = "temp*";
    // A blank pattern still counts as a filter, and one that no directory passes.
    spec.mustMatchDir = " ";
    EXPECT_FALSE(spec.skipFile("a.CSV"));
    // temp1.txt meets mustMatch, but mustNotMatch overrules it.
    EXPECT_TRUE(spec.skipFile("a.doc") && spec.skipFile("temp1.txt") && spec.skipDirectory("any"));
}

using Files = ScratchFolderTest;

// Names that can be made relative are accepted in their reduced form; names that would lead out of
// the folder give no result at all.
TEST_F(Files, UntrustedNameStaysInsideItsFolder) {
    for (const auto& [name, expected] :
         Cases{{"a\\b", "a/b"}, {"/etc/passwd", "etc/passwd"}, {"C:\\x", "x"}, {"a/../..b", "..b"}, {"\n/x", "x"}}) {
        EXPECT_EQ(joinUntrustedName(folder, name, log), at(expected)) << name;
    }
    stdfs::create_directory(at("d"));
    // By its text d/link/x lies inside the folder, so the links on disk have to be followed to see
    // that it does not.
    stdfs::create_symlink("/", at("d/link"));
    // The target does not exist, but writing through the link would create it outside.
    stdfs::create_symlink("/nowhere", at("dangling"));
    using namespace std::literals;
    // The sv suffix keeps the length, so the zero byte inside "a\0b" reaches the function; a plain
    // literal would end at "a". Removing the "\r" from ".\r./b" would yield "../b".
    for (const auto name :
         {".."sv, "a/../../b"sv, "..\\b"sv, ".\r./b"sv, "d/link/x"sv, "dangling"sv, "a\0b"sv, ".. "sv, "d/link "sv}) {
        EXPECT_EQ(joinUntrustedName(folder, name, log), std::nullopt) << name;
    }
    // The leading space makes this a relative name, and an empty folder stands for the current
    // one.
    EXPECT_EQ(joinUntrustedName("", " /tmp/x", log), "./ /tmp/x");
}

TEST_F(Files, ReplacementLeavesTheFileUntilCommitAndKeepsItsModeAndLinks) {
    stdfs::permissions(put("file", "old"), stdfs::perms{0640});
    stdfs::create_symlink("file", at("link"));
    // When commit is false, the object is destroyed uncommitted on return, which must discard what
    // was written.
    const auto replace = [this](std::string_view name, std::string_view content, bool commit) {
        ReplacementFile file;
        return file.open(at(name), log) && file.writeBytes(asBytes(content), log) && (!commit || file.commit(log));
    };
    ASSERT_TRUE(replace("link", "abandoned", false) && replace("new", "abandoned", false));
    EXPECT_EQ(contentOf("file"), "old");
    // The two entries are the file and its link: "new" was not created and no temporary file
    // stayed behind.
    EXPECT_EQ(std::distance(stdfs::directory_iterator(folder), {}), 2);

    ASSERT_TRUE(replace("link", "second", true) && replace("new", "fresh", true));
    EXPECT_EQ(contentOf("file") + contentOf("new"), "secondfresh");
    EXPECT_EQ(stdfs::status(at("file")).permissions(), stdfs::perms{0640});

    // The other hard link sees the new text only if the content goes into the existing file;
    // renaming a new file over it would split the pair.
    stdfs::create_hard_link(at("file"), at("twin"));
    ASSERT_TRUE(replace("file", "3rd", true));
    EXPECT_EQ(contentOf("twin"), "3rd");
    EXPECT_FALSE(replace("missing/file", "", true));
}

TEST_F(Files, CreatedDirectoriesAreRecordedAndDescribed) {
    Names created;
    // The directories are recorded from the outermost inwards, and the backslash counts as a
    // separator.
    ASSERT_TRUE(DirAutoCreate::ensureFile(at("a\\b/file"), log, &created));
    EXPECT_EQ(created, (Names{at("a"), at("a/b")}));

    vnFileInfo info;
    // A leading dot makes the file hidden, and mode 0444 leaves no permission to write.
    stdfs::permissions(put(".hidden", "12345"), stdfs::perms{0444});
    ASSERT_TRUE(info.loadFileInfo(at(".hidden"), log));
    EXPECT_TRUE(info.size == 5 && info.isHidden() && info.isReadOnly() && !info.isDirectory);
    // The same object is loaded again, so doesNotExist must describe this call and not the one
    // before.
    EXPECT_FALSE(info.loadFileInfo(at("none"), log));
    EXPECT_TRUE(info.doesNotExist);
}

TEST_F(Files, ListingAppliesThePatternAndTheFilters) {
    // b.txt and B.TXT have to be two files, so the test needs a file system that distinguishes
    // case.
    for (const auto name : {"b.txt", "B.TXT", "c.doc", ".dot/d.txt", "Skip/e.txt", "sub.txt/f.txt"}) put(name, "123");
    // The link leads back to the top; a recursion that followed it would not end.
    stdfs::create_directory_symlink(folder, at("sub.txt/loop"));
    _vnFileList2 list;
    list.baseDir = folder;
    list.filePattern = "*.txt";
    list.excludedDirs = {"skip"};
    list.recurse = true;
    list.includeHidden = false;
    ProgressMonitor progress;
    ASSERT_TRUE(list.addFiles({}, progress, log));
    Names found;
    for (const FileListEntry& entry : list.entries()) found.push_back(entry.relativePath);
    std::sort(found.begin(), found.end());
    // The directory sub.txt is listed too, because its own name matches the pattern. The excluded
    // name "skip" removes "Skip", so case does not matter there either.
    EXPECT_EQ(found, (Names{".dot/d.txt", "B.TXT", "b.txt", "sub.txt", "sub.txt/f.txt"}));

    EXPECT_EQ(getFilesInDirectory(folder, "b.*", {}, log), (Names{at("B.TXT"), at("b.txt")}));
    const DirTreeSize size = calcDirTreeSize(folder, true, {}, nullptr, progress, log).value();
    // Six files of three bytes each make the 18; the pattern and the exclusions of the list play
    // no part here.
    EXPECT_TRUE(size.fileCount == 6 && size.totalBytes == 18 && size.directoryCount == 4);

    // Without recursion the files at the top go, while the three directories stay.
    FileSys::deleteMatchingFiles(at("*.*"), false, log);
    EXPECT_EQ(getFilesInDirectory(folder, "*", {}, log), Names{});
    EXPECT_EQ(getDirsInDirectory(folder, "*", {}, log).size(), 3);
}

}  // namespace
}  // namespace vantrel
