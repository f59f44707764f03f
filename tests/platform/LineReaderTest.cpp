// The line reader under the text formats: line ends, cut lines, what it refuses to open.

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "TempDir.h"
#include "platform/LineReader.h"

namespace fh::test {
namespace {

// "line" per line, with "+" after a line that was cut.
std::vector<std::string> Lines(CLineReader& reader) {
    std::vector<std::string> out;
    std::string_view line;
    bool overlong = false;
    while (reader.ReadLine(line, overlong))
        out.push_back(std::string(line) + (overlong ? "+" : ""));
    return out;
}

std::vector<std::string> LinesOf(std::string_view data, std::size_t maxLine) {
    CLineReader reader(maxLine);
    reader.OpenMemory(data);
    return Lines(reader);
}

using Strings = std::vector<std::string>;

TEST(LineReader, LineEnds) {
    EXPECT_EQ(LinesOf("", 10), Strings{});
    EXPECT_EQ(LinesOf("\n", 10), Strings{""});
    EXPECT_EQ(LinesOf("a\r\nb\nc", 10), (Strings{"a", "b", "c"}));
    EXPECT_EQ(LinesOf("a\r\n\r\n", 10), (Strings{"a", ""}));
    // Only the CR of a line end goes; a bare CR stays part of the line.
    EXPECT_EQ(LinesOf("a\rb\r\r\nc\r", 10), (Strings{"a\rb\r", "c"}));
    EXPECT_EQ(LinesOf(std::string_view("a\0b\n", 4), 10), (Strings{std::string("a\0b", 3)}));
}

TEST(LineReader, LongLinesAreCut) {
    EXPECT_EQ(LinesOf("12345\n123456\r\n1234567\nx", 6),
              (Strings{"12345", "123456", "123456+", "x"}));
    EXPECT_EQ(LinesOf("1234567\r", 6), (Strings{"123456+"}));
    EXPECT_EQ(LinesOf("123456\r", 6), (Strings{"123456"}));
    EXPECT_EQ(LinesOf("", 0), Strings{});
    EXPECT_EQ(LinesOf("a\n\n", 0), (Strings{"+", ""}));
}

TEST(LineReader, FileAcrossBlocks) {
    CTempDir dir;
    // A CR LF split across the reader's 64 KiB blocks, and a line far longer than kept.
    const std::string first(65535, 'a');
    const std::string huge(300000, 'b');
    dir.Write("f.txt", first + "\r\n" + huge + "\r\nend");
    CLineReader reader(70000);
    ASSERT_TRUE(reader.Open(dir.PathOf("f.txt")));
    EXPECT_EQ(Lines(reader), (Strings{first, huge.substr(0, 70000) + "+", "end"}));
}

TEST(LineReader, RefusesWhatIsNoRegularFile) {
    CTempDir dir;
    CLineReader reader(100);
    EXPECT_FALSE(reader.Open(dir.PathOf("missing")));
    dir.MakeFolder("folder");
    EXPECT_FALSE(reader.Open(dir.PathOf("folder")));
    // A FIFO with no writer would block an ordinary open for ever.
    ASSERT_EQ(::mkfifo(dir.PathOf("fifo").c_str(), 0600), 0);
    EXPECT_FALSE(reader.Open(dir.PathOf("fifo")));
    EXPECT_FALSE(reader.Open("/dev/zero"));
    std::string_view line;
    bool overlong;
    EXPECT_FALSE(reader.ReadLine(line, overlong));
}

// A bounded reader: a file past the bound is not read at all, one that grows past it
// while it is read stops there, and a NUL byte (no text holds one) ends the reading where
// it shows. No line of a damaged stretch is given.
TEST(LineReader, BoundedReaderTellsDamage) {
    const auto damageOf = [](std::string_view data, std::uint64_t maxBytes, Strings expected) {
        CLineReader reader(100, maxBytes);
        reader.OpenMemory(data);
        EXPECT_EQ(Lines(reader), expected) << data.size();
        return reader.Damage();
    };
    EXPECT_EQ(damageOf("a\nb\n", 4, {"a", "b"}), ETextDamage::none);
    EXPECT_EQ(damageOf("a\nb\nc", 4, {}), ETextDamage::tooLarge);
    EXPECT_EQ(damageOf(std::string_view("a\nb\0\n", 5), 100, {}), ETextDamage::notText);

    CTempDir dir;
    dir.Write("fits.txt", "12345\n");
    dir.Write("over.txt", "123456\n");
    CLineReader reader(100, 6);
    ASSERT_TRUE(reader.Open(dir.PathOf("fits.txt")));
    EXPECT_EQ(Lines(reader), Strings{"12345"});
    EXPECT_EQ(reader.Damage(), ETextDamage::none);
    ASSERT_TRUE(reader.Open(dir.PathOf("over.txt")));
    EXPECT_EQ(Lines(reader), Strings{});
    EXPECT_EQ(reader.Damage(), ETextDamage::tooLarge);
    // Within the bound when opened, past it by the time it is read.
    ASSERT_TRUE(reader.Open(dir.PathOf("fits.txt")));
    dir.Write("fits.txt", "1234567890\n");
    EXPECT_EQ(Lines(reader), Strings{});
    EXPECT_EQ(reader.Damage(), ETextDamage::tooLarge);

    // The lines of the blocks before the one with the NUL come, then nothing.
    const std::string lines(64 * 1024, '\n');
    dir.Write("nul.txt", lines + "x\nhalf" + std::string(1, '\0') + "\nafter\n");
    CLineReader big(100, 1 << 20);
    ASSERT_TRUE(big.Open(dir.PathOf("nul.txt")));
    EXPECT_EQ(Lines(big).size(), lines.size());
    EXPECT_EQ(big.Damage(), ETextDamage::notText);
    // The next file starts afresh.
    ASSERT_TRUE(big.Open(dir.PathOf("fits.txt")));
    EXPECT_EQ(Lines(big), Strings{"1234567890"});
    EXPECT_EQ(big.Damage(), ETextDamage::none);
}

// Opening a device can act on its own (a watchdog arms, a tape rewinds), so a name that
// leads to anything but a regular file, a planted link included, is refused unopened.
TEST(LineReader, OpensNothingButRegularFiles) {
    CTempDir dir;
    ASSERT_EQ(::mkfifo(dir.PathOf("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink(dir.PathOf("fifo").c_str(), dir.PathOf("link.sfv").c_str()), 0);
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, dir.PathOf("fifo").c_str(), IN_OPEN), 0);
    CLineReader reader(100);
    EXPECT_FALSE(reader.Open(dir.PathOf("fifo")));
    EXPECT_FALSE(reader.Open(dir.PathOf("link.sfv")));
    alignas(inotify_event) char events[4096];
    EXPECT_LT(::read(watch, events, sizeof events), 0) << "the FIFO was opened";
    ::close(watch);
}

}  // namespace
}  // namespace fh::test
