// descript.ion: reading, the cleaning rule and the rewrite.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>

#include <string>
#include <vector>

#include "RecordingLog.h"
#include "TestDocument.h"
#include "model/CVDescr.h"
#include "model/ListFileLimit.h"

namespace fh::test {
namespace {

// Each test gets its own folder, a document bound to it and a prompt that records its questions
// and answers no. The folder must stay declared before the document, because members are
// initialised in declaration order and the document takes its path.
class DescrTest : public ::testing::Test {
protected:
    // The document gets a pointer to the prompt, so a test may set prompt.answer beforehand and it
    // counts for the question asked during this call.
    void Refresh(bool quick = false) {
        doc.SetPrompt(&prompt);
        doc.RefreshDescr(quick);
    }
    // The marker keeps a missing entry apart from an entry whose description is empty, which a
    // line holding just a quoted name yields.
    std::string Description(const std::string& name) {
        std::string text;
        return doc.LookupDescription(name, text) ? text : "<none>";
    }

    CTempDir dir;
    CFolderDocument<CTestDocument<CVDescr>> doc{dir.Path()};
    CRecordingPrompt prompt{false};
};

// The rules behind the table: the quote must be the first character, the name runs to the next
// quote, and both parts lose their surrounding blanks. A name that is empty after trimming rejects
// the line, while an empty description does not.
TEST(DescrLine, Parse) {
    struct {
        const char* line;
        bool ok;
        const char* name;
        const char* description;
    } cases[] = {
        {"\"Movie.rar\" The movie", true, "Movie.rar", "The movie"},
        {"\"a b.txt\"   padded text  \t", true, "a b.txt", "padded text"},
        {"\"  spaced  \" x", true, "spaced", "x"},
        {"\"nothing.txt\"", true, "nothing.txt", ""},
        {"\"tight.txt\"no blank", true, "tight.txt", "no blank"},
        {"\"quote\"inside\" rest", true, "quote", "inside\" rest"},
        {"plain.txt description", false, "", ""},
        {" \"lead.txt\" blank before the quote", false, "", ""},
        {"\"\" empty name", false, "", ""},
        {"\"   \" blank name", false, "", ""},
        {"\"unclosed.txt description", false, "", ""},
        {"", false, "", ""},
    };
    for (const auto& c : cases) {
        std::string name = "unset", description = "unset";
        EXPECT_EQ(ParseDescriptionLine(c.line, name, description), c.ok) << c.line;
        // What a rejected line leaves in the two strings is not pinned down here, so callers
        // should look at them only after a true result.
        if (!c.ok) continue;
        EXPECT_EQ(name, c.name) << c.line;
        EXPECT_EQ(description, c.description) << c.line;
    }
}

TEST(DescrLine, LimitsAndNul) {
    std::string name, description;
    const std::string longest(kMaxDescrName, 'n');
    EXPECT_TRUE(ParseDescriptionLine("\"" + longest + "\" d", name, description));
    EXPECT_EQ(name, longest);
    // One character past the limit rejects the whole line; unlike a description, a name is not
    // shortened, since a cut name would stand for a different file.
    EXPECT_FALSE(ParseDescriptionLine("\"" + longest + "n\" d", name, description));

    // A description beyond the limit is cut, never in the middle of a UTF-8 character.
    const std::string text = std::string(kMaxDescription - 1, 'd') + "\xC3\xA9" + "tail";
    // The two bytes of the accented letter fall on either side of the limit: the first would be
    // the last byte allowed. Both are dropped, which leaves one byte less than the maximum.
    ASSERT_TRUE(ParseDescriptionLine("\"f\" " + text, name, description));
    EXPECT_EQ(description, std::string(kMaxDescription - 1, 'd'));

    // The line ends at a NUL, as the C string it once was.
    ASSERT_TRUE(ParseDescriptionLine(std::string("\"f\" before\0after", 17), name, description));
    EXPECT_EQ(description, "before");
    // Here the NUL comes before the closing quote, so the line that remains is an unclosed name
    // and is rejected.
    EXPECT_FALSE(ParseDescriptionLine(std::string("\"f\0\" x", 6), name, description));
}

TEST_F(DescrTest, ReadsDescriptionsOfFilesOnDisk) {
    dir.Write("Movie.rar", "x");
    dir.Write("b.txt", "x");
    // CR LF and bare LF lines, a last line without a line end.
    dir.Write("descript.ion",
              "\"MOVIE.RAR\" First\r\n\"b.txt\"  old \n\"b.txt\" new  \r\n\"gone.txt\" x");
    Refresh();
    EXPECT_EQ(Description("movie.rar"), "First");
    EXPECT_EQ(Description("Movie.rar"), "First");
    EXPECT_EQ(Description("b.txt"), "new");
    EXPECT_EQ(Description("gone.txt"), "<none>");
    // Four lines give two entries: the two b.txt lines share one key, where the later text
    // replaces the earlier, and gone.txt gets none because it is not on disk.
    EXPECT_EQ(doc.Descriptions().size(), 2u);
    EXPECT_TRUE(prompt.asked.empty());  // 3 of 4 lines used
    EXPECT_EQ(doc.progress.back(),
              std::make_pair(std::string("Reading Descript.ion database..."), 45));
}

TEST_F(DescrTest, MissingFileKeepsDescriptionsAndQuickSkipsReading) {
    dir.Write("a.txt", "x");
    dir.Write("descript.ion", "\"a.txt\" one\r\n");
    Refresh();
    EXPECT_EQ(Description("a.txt"), "one");

    // The text changes between the refreshes, so a quick refresh that did read the file would show
    // up as "two".
    dir.Write("descript.ion", "\"a.txt\" two\r\n");
    Refresh(true);
    EXPECT_EQ(Description("a.txt"), "one");
    EXPECT_NE(doc.progress.back().second, 45);

    dir.Remove("descript.ion");
    // A missing file is reported by the return value alone; the descriptions read earlier stay in
    // place.
    EXPECT_FALSE(doc.ReadDescriptions());
    EXPECT_EQ(Description("a.txt"), "one");
}

TEST_F(DescrTest, FileSpelledInOtherCaseIsRead) {
    dir.Write("a.txt", "x");
    dir.Write("DESCRIPT.ION", "\"a.txt\" upper\r\n");
    Refresh();
    EXPECT_EQ(Description("a.txt"), "upper");
}

// When the question comes: used < lines div 2.
TEST_F(DescrTest, CleaningRule) {
    // Traced through the rule: 5 of 10 gives 5 < 5 and no question, 4 of 10 gives 4 < 5 and asks.
    // A single unused line gives 0 < 0, as the division rounds down, so it takes two to ask. 1 of
    // 4 gives 1 < 2.
    struct {
        int used;
        int unused;
        bool asked;
    } cases[] = {{5, 5, false}, {4, 6, true}, {0, 1, false}, {0, 2, true}, {1, 3, true}};
    for (const auto& c : cases) {
        // A fresh folder for each case keeps the files f0, f1 and so on of an earlier case from
        // turning unused lines into used ones.
        CTempDir folder;
        CFolderDocument<CTestDocument<CVDescr>> document(folder.Path());
        CRecordingPrompt answer(false);
        document.SetPrompt(&answer);
        std::string text;
        for (int i = 0; i < c.used; ++i) {
            folder.Write("f" + std::to_string(i), "x");
            text += "\"f" + std::to_string(i) + "\" here\r\n";
        }
        for (int i = 0; i < c.unused; ++i) text += "\"missing" + std::to_string(i) + "\" gone\r\n";
        folder.Write("descript.ion", text);
        document.RefreshDescr(false);
        EXPECT_EQ(answer.asked.size(), c.asked ? 1u : 0u) << c.used << "/" << c.unused;
        // Cancel writes nothing.
        EXPECT_EQ(folder.Read("descript.ion"), text);
    }
}

TEST_F(DescrTest, CleanRewritesUsedLinesInDiskSpelling) {
    dir.Write("Movie.RAR", "x");
    dir.Write("b.txt", "x");
    dir.Write("descript.ion",
              "unquoted.txt other tool\r\n"
              "\"movie.rar\"   padded   \r\n"
              "\"B.TXT\" first\r\n"
              "\"gone1\" a\r\n\"gone2\" b\r\n\"gone3\" c\r\n\"gone4\" d\r\n"
              "\"b.txt\" second\n");
    ASSERT_EQ(::chmod(dir.PathOf("descript.ion").c_str(), 0600), 0);
    prompt.answer = true;
    Refresh();
    // Three of eight lines are used, both spellings of b.txt included, and 3 < 4 asks. The
    // unquoted line has to count towards the total: with seven lines, 3 < 3 would not ask.
    ASSERT_EQ(prompt.asked.size(), 1u);
    struct stat st;
    ASSERT_EQ(::stat(dir.PathOf("descript.ion").c_str(), &st), 0);
    // The rewritten file must keep the permissions of the old one, so a private list does not
    // become readable to others through cleaning.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const CQuestion& question = prompt.asked[0];
    EXPECT_EQ(question.title, "Fernhollow - Descript.ion Spring Cleaning");
    EXPECT_EQ(question.hideValue, "chk_hide_description_confirmation");
    EXPECT_NE(question.text.find("More than 50% of the information in the Descript.ion database "
                                 "is unused. Would you like to remove the unused information?  "),
              std::string::npos);
    // In key order, each name as the file is spelled on disk, CR LF line ends.
    EXPECT_EQ(dir.Read("descript.ion"), "\"b.txt\" second\r\n\"Movie.RAR\" padded\r\n");
    EXPECT_TRUE(prompt.warnings.empty());
    // Cleaning leaves the descriptions themselves alone.
    EXPECT_EQ(Description("b.txt"), "second");
}

// The rewrite fails half way (a file size limit stops the write): the old file stays whole.
TEST_F(DescrTest, FailedRewriteWarnsAndKeepsOldFile) {
    dir.Write("a.txt", "x");
    const std::string text = "\"a.txt\" " + std::string(100, 'd') +
                             "\r\n\"gone1\" a\r\n\"gone2\" b\r\n" + "\"gone3\" c\r\n";
    dir.Write("descript.ion", text);
    prompt.answer = true;
    struct rlimit old;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    // Only the soft limit is lowered, so the process may raise it again without privileges. The
    // new contents would take 110 bytes, so the write stops well before its end.
    small.rlim_cur = 16;
    // By default SIGXFSZ ends the process. With the signal ignored, the write fails with an error
    // instead, which is the path under test.
    void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    Refresh();
    ::setrlimit(RLIMIT_FSIZE, &old);
    // Limit and handler go back before the first check, since a failing ASSERT leaves the function
    // at once and would hand both on to later tests.
    std::signal(SIGXFSZ, oldHandler);
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(
        prompt.warnings,
        std::vector<std::string>{"Descript.ion Cleaning\n\nCould not write new Descript.ion file"});
    EXPECT_EQ(dir.Read("descript.ion"), text);
    // No temporary file is left behind.
    std::vector<std::string> names;
    // The comma expression scans the folder again before the walk starts, so the list shows what
    // the failed rewrite left on disk. GetNextFile moves the position on, which is why the loop
    // has no step of its own.
    for (CFilePosition p = (doc.RefreshDisk(), doc.GetFileStartPosition()); p;) {
        std::string key;
        CVDiskCont record;
        doc.GetNextFile(p, key, record);
        names.push_back(key);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "descript.ion"}));
}

TEST_F(DescrTest, OverlongLinesAndOddBytesDoNotHurt) {
    dir.Write("a.txt", "x");
    std::string text = "\"" + std::string(300, 'n') + "\" name too long\r\n";
    text += "\"a.txt\" " + std::string(200000, 'd') + "\r\n";  // longer than any line kept
    text += "\"a.txt\x01\" control in name\r\n";
    text += "\xFF\xFE\x01\r\r\n";
    dir.Write("descript.ion", text);
    Refresh();
    EXPECT_EQ(Description("a.txt"), std::string(kMaxDescription, 'd'));
    EXPECT_EQ(prompt.asked.size(), 1u);  // 1 of 4 lines used
}

// A descript.ion that is not text, or larger than any folder needs, is damaged: it gives
// no descriptions, and it is never offered for cleaning, which would replace it with
// nothing of what it held.
TEST_F(DescrTest, DamagedFileGivesNothingAndIsNeverCleaned) {
    dir.Write("a.txt", "x");
    // This prompt answers yes, so a question asked by mistake would lead to a rewrite, which the
    // size check below could notice.
    CRecordingPrompt clean(true);
    // The tests's own Refresh would put the fixture's prompt back, so the document is called
    // directly from here on.
    doc.SetPrompt(&clean);
    const std::string lines = "\"a.txt\" one\r\n\"gone1\" x\r\n\"gone2\" x\r\n\"gone3\" x\r\n";
    for (const std::string& contents :
         {lines + std::string(1, '\0'), lines + std::string(kMaxListFileBytes, ' ')}) {
        dir.Write("descript.ion", "\"a.txt\" before\r\n");
        doc.RefreshDescr(false);
        ASSERT_EQ(Description("a.txt"), "before");
        dir.Write("descript.ion", contents);
        doc.RefreshDescr(false);
        EXPECT_EQ(Description("a.txt"), "<none>");
        EXPECT_TRUE(doc.DescriptionsDamaged());
        EXPECT_TRUE(clean.asked.empty());
        EXPECT_EQ(std::filesystem::file_size(dir.PathOf("descript.ion")), contents.size());
    }
    dir.Write("descript.ion", lines);
    doc.RefreshDescr(false);
    EXPECT_EQ(Description("a.txt"), "one");
    EXPECT_FALSE(doc.DescriptionsDamaged());
    // The same four lines without the damage do raise the question, so it was the damage that held
    // it back before. A good read also clears the damaged flag.
    EXPECT_EQ(clean.asked.size(), 1u);  // 1 of 4 lines used
}

}  // namespace
}  // namespace fh::test
