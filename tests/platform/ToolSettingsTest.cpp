// The tool settings store.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "TempDir.h"
#include "platform/ToolSettings.h"

namespace fh::test {
namespace {

// The settings file sits in a subfolder that does not exist at the start, so a test's first write
// has to create both, unless the test makes them itself.
class ToolSettingsTest : public ::testing::Test {
protected:
    std::string Path() const { return dir.PathOf("orbelin/Fernhollow.conf"); }

    // Must stay above settings: members are initialised in this order, and settings takes its path
    // from dir.
    CTempDir dir;
    CToolSettings settings{dir.PathOf("orbelin/Fernhollow.conf")};
};

TEST_F(ToolSettingsTest, MissingFileReadsEmptyAndWriteCreatesIt) {
    EXPECT_FALSE(settings.Read("select_edit_parts"));
    EXPECT_FALSE(settings.Has("chk_hide_delete_confirmation"));
    ASSERT_TRUE(settings.Write("select_edit_parts", 7));
    ASSERT_TRUE(settings.Write("chk_hide_delete_confirmation", 0));
    // The largest value that fits in 32 bits, written over the 7 from before.
    ASSERT_TRUE(settings.Write("select_edit_parts", 4294967295u));
    EXPECT_EQ(settings.Read("select_edit_parts"), 4294967295u);
    // A hide value holding 0 still counts as present; names compare without case.
    EXPECT_TRUE(settings.Has("CHK_HIDE_DELETE_CONFIRMATION"));
    // One line per name: the rewritten select_edit_parts replaces its old line and stands last in
    // the section.
    EXPECT_EQ(dir.Read("orbelin/Fernhollow.conf"),
              "[ToolSettings]\nchk_hide_delete_confirmation=0\nselect_edit_parts=4294967295\n");
    // Another store on the same file sees the values.
    EXPECT_EQ(CToolSettings(Path()).Read("select_edit_parts"), 4294967295u);
}

TEST_F(ToolSettingsTest, ValuesThatAreNoThirtyTwoBitNumberAreAbsent) {
    dir.MakeFolder("orbelin");
    dir.Write("orbelin/Fernhollow.conf",
              "garbage line\n[ToolSettings]\r\n"
              "a=4294967296\nb=-1\nc=0x10\nd=\ne=12 3\nf = 42 \r\ng=00000000009\n"
              "h=1\nh=2\n[Other]\ni=5\n");
    // In turn: one past the 32-bit maximum, a sign, hexadecimal, nothing at all, a space between
    // digits, a value in another section, and a name with no line.
    for (const char* name : {"a", "b", "c", "d", "e", "i", "missing"})
        EXPECT_FALSE(settings.Read(name)) << name;
    // Spaces around the name and the value do not count, and leading zeros do no harm: 00000000009
    // reads as 9.
    EXPECT_EQ(settings.Read("f"), 42u);
    EXPECT_EQ(settings.Read("g"), 9u);
    EXPECT_EQ(settings.Read("h"), 2u);  // the later line wins
    // Writing one value keeps every other line, and leaves one line for the name.
    ASSERT_TRUE(settings.Write("h", 3));
    // The rewrite turns CR LF into LF and sets a blank line before each section. Both old lines of
    // h give way to a single one, while lines that hold no valid value stay as they were.
    EXPECT_EQ(dir.Read("orbelin/Fernhollow.conf"),
              "garbage line\n\n[ToolSettings]\na=4294967296\nb=-1\nc=0x10\nd=\ne=12 3\n"
              "f = 42 \ng=00000000009\nh=3\n\n[Other]\ni=5\n");
}

TEST_F(ToolSettingsTest, DamagedFileReadsEmpty) {
    dir.MakeFolder("orbelin");
    // The x=1 line is well formed, yet an oversized file is refused whole, not read up to the
    // limit.
    dir.Write("orbelin/Fernhollow.conf", "[ToolSettings]\nx=1\n" + std::string(100000, 'z'));
    EXPECT_FALSE(settings.Read("x"));
    // The length is given because the string would otherwise end at the NUL: 15 bytes of section
    // line, 4 of x=1 and its line end, then the NUL make 20.
    dir.Write("orbelin/Fernhollow.conf", std::string("[ToolSettings]\nx=1\n\0", 20));
    EXPECT_FALSE(settings.Read("x"));
    dir.Remove("orbelin/Fernhollow.conf");
    // With a folder in the file's place, reading finds nothing and writing has to report failure.
    dir.MakeFolder("orbelin/Fernhollow.conf");
    EXPECT_FALSE(settings.Read("x"));
    EXPECT_FALSE(settings.Write("x", 1));
}

TEST_F(ToolSettingsTest, NamesThatCannotBeStoredAreRefused) {
    // Each would read back as something else: no name, a split at the wrong "=", a section header,
    // two lines, or a name that loses its leading space.
    for (const char* name : {"", "a=b", "[a", "a\nb", " a"})
        EXPECT_FALSE(settings.Write(name, 1)) << name;
    EXPECT_FALSE(dir.Exists("orbelin/Fernhollow.conf"));
}

TEST_F(ToolSettingsTest, ResetKeepsRecentFolders) {
    // A path with a line break cannot be kept on one line, so it is left out and the call still
    // succeeds. Order, the trailing space and the "=" in a path survive.
    ASSERT_TRUE(settings.WriteRecentFolders({"/data/b ", "/data/a=x", "bad\npath", "/c"}));
    ASSERT_TRUE(settings.Write("chk_hide_copy_select", 1));
    ASSERT_TRUE(settings.Write("radio_copy_select", 2));
    ASSERT_TRUE(settings.DeleteAll());
    EXPECT_FALSE(settings.Has("chk_hide_copy_select"));
    EXPECT_FALSE(settings.Read("radio_copy_select"));
    EXPECT_EQ(settings.RecentFolders(), (std::vector<std::string>{"/data/b ", "/data/a=x", "/c"}));
    // Writing replaces the whole list and does not add to it.
    ASSERT_TRUE(settings.WriteRecentFolders({"/only"}));
    EXPECT_EQ(settings.RecentFolders(), std::vector<std::string>{"/only"});
}

// The library roots are a list of their own: the recent folders do not change them, nor
// a reset.
TEST_F(ToolSettingsTest, LibraryRootsAreKeptApartFromTheRecentFolders) {
    EXPECT_TRUE(settings.LibraryRoots().empty());
    ASSERT_TRUE(settings.WriteLibraryRoots({"/downloads", "/media/b ", "two\nlines"}));
    ASSERT_TRUE(settings.WriteRecentFolders({"/downloads/x"}));
    ASSERT_TRUE(settings.DeleteAll());
    EXPECT_EQ(settings.LibraryRoots(), (std::vector<std::string>{"/downloads", "/media/b "}));
    EXPECT_EQ(settings.RecentFolders(), std::vector<std::string>{"/downloads/x"});
    // An empty list clears the roots and leaves the recent folders alone.
    ASSERT_TRUE(settings.WriteLibraryRoots({}));
    EXPECT_TRUE(settings.LibraryRoots().empty());
    EXPECT_EQ(settings.RecentFolders(), std::vector<std::string>{"/downloads/x"});
}

// The windows' state lives beside the tool values, not among them: a tool value of the
// same name is another thing, and Reset Tool Settings keeps the windows as they were.
TEST_F(ToolSettingsTest, WindowStateIsKeptApartAndOutlivesAReset) {
    // A state that was not stored reads as an empty string, not as an error.
    EXPECT_EQ(settings.ReadWindowState("geometry"), "");
    // The values themselves end in "=", so only the first "=" of a line may part name from value.
    ASSERT_TRUE(settings.WriteWindowState("geometry", "AdnQywADAAA=="));
    ASSERT_TRUE(settings.WriteWindowState("state", "AAAA/wAAAAD9"));
    ASSERT_TRUE(settings.WriteWindowState("geometry", "AdnQywADAAB=="));
    ASSERT_TRUE(settings.Write("lv_headwidth_1", 400));
    EXPECT_FALSE(settings.Has("geometry"));
    ASSERT_TRUE(settings.DeleteAll());
    EXPECT_EQ(settings.ReadWindowState("geometry"), "AdnQywADAAB==");
    EXPECT_EQ(settings.ReadWindowState("state"), "AAAA/wAAAAD9");
    EXPECT_FALSE(settings.Has("lv_headwidth_1"));
    EXPECT_FALSE(settings.WriteWindowState("geometry", "two\nlines"));
    EXPECT_FALSE(settings.WriteWindowState("a=b", "x"));
    // A refused write leaves the earlier value in place.
    EXPECT_EQ(settings.ReadWindowState("geometry"), "AdnQywADAAB==");
}

TEST_F(ToolSettingsTest, LinkedFileStaysALink) {
    dir.MakeFolder("orbelin");
    dir.Write("real.conf", "");
    // The link's target is relative to the folder holding the link, so ../real.conf is the file
    // written above. Renaming a new file onto the link's own path would replace the link, so the
    // change has to land in the target.
    ASSERT_EQ(test::Run("ln -s ../real.conf " + ShellQuote(Path())), 0);
    ASSERT_TRUE(settings.Write("x", 5));
    EXPECT_EQ(dir.Read("real.conf"), "[ToolSettings]\nx=5\n");
    EXPECT_EQ(Capture("test -L " + ShellQuote(Path()) + " && echo link"), "link\n");
}

TEST(ToolSettingsPath, FollowsXdgConfigHome) {
    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    // Copied because setenv may invalidate the pointer from getenv. Afterwards oldConfig only
    // tells whether the variable was set, so that unset and empty are restored differently.
    const std::string saved = oldConfig ? oldConfig : "";
    ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(CToolSettings::DefaultPath(), "/cfg/orbelin/Fernhollow.conf");
    ::setenv("XDG_CONFIG_HOME", "", 1);
    // An empty variable counts as unset, and the path falls back to .config under the home folder.
    const char* home = std::getenv("HOME");
    EXPECT_EQ(CToolSettings::DefaultPath(),
              std::string(home ? home : ".") + "/.config/orbelin/Fernhollow.conf");
    if (oldConfig)
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

// Two processes changing the settings at once (the desktop program and a CLI run) lose
// neither's values: each change reads the other's before it writes.
TEST_F(ToolSettingsTest, ChangesFromTwoProcessesAtOnceAreAllKept) {
    constexpr int kChanges = 60;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    const char* const who = child == 0 ? "child_" : "parent_";
    // The prefixes keep the two sets of names apart, so a change overwritten by the other process
    // shows later as a missing value.
    for (int i = 0; i < kChanges; ++i) settings.Write(who + std::to_string(i), std::uint32_t(i));
    // Leaves at once, without destructors or the checks below, so the temporary folder and the
    // test result stay with the parent.
    if (child == 0) ::_exit(0);
    int status = 0;
    // The child must have finished before the values are read, or its last writes could be
    // missing.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    for (const char* name : {"child_", "parent_"})
        for (int i = 0; i < kChanges; ++i)
            EXPECT_EQ(settings.Read(name + std::to_string(i)), std::uint32_t(i)) << name << i;
}

}  // namespace
}  // namespace fh::test
