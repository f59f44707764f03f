// The CLI's prompt, which answers from the tool settings.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "TempDir.h"
#include "cli/CliPrompt.h"
#include "platform/ToolSettings.h"

namespace fh::test {
namespace {

// The CLI's answers: hidden, asked at a terminal, or "Cancel" with nobody there.
TEST(CliPrompt, Answers) {
    const CQuestion question{"q", "Title", "Text?", "chk_hide_q"};
    struct {
        bool hidden;
        bool interactive;
        const char* typed;
        bool answer;
        bool shown;
    } cases[] = {
        {true, false, "", true, false},       {true, true, "n\n", true, false},
        {false, false, "y\n", false, false},  {false, true, "y\n", true, true},
        {false, true, "YES\r\n", true, true}, {false, true, "\n", false, true},
        {false, true, "", false, true},       {false, true, "yes please\n", false, true},
    };
    for (const auto& c : cases) {
        CTempDir folder;
        CToolSettings store(folder.PathOf("s.conf"));
        if (c.hidden) {
            ASSERT_TRUE(store.Write("chk_hide_q", 0));
        }
        std::FILE* in = std::tmpfile();
        std::fputs(c.typed, in);
        std::rewind(in);
        char* shown = nullptr;
        std::size_t shownSize = 0;
        std::FILE* out = ::open_memstream(&shown, &shownSize);
        {
            cli::CCliPrompt prompt(store, in, out, c.interactive);
            // What a command learns before it starts work that only a yes lets it finish.
            EXPECT_EQ(prompt.CanAgree(question), c.hidden || c.interactive) << c.typed;
            EXPECT_EQ(prompt.Ask(question), c.answer) << c.typed;
        }
        std::fclose(out);
        std::fclose(in);
        EXPECT_EQ(std::string(shown).find("Title\n\nText?\n\n[y/N] ") == 0, c.shown) << c.typed;
        std::free(shown);
    }
}

TEST(CliPrompt, WarningsFitOneLine) {
    CToolSettings store("/nonexistent/s.conf");
    char* shown = nullptr;
    std::size_t shownSize = 0;
    std::FILE* out = ::open_memstream(&shown, &shownSize);
    cli::CCliPrompt prompt(store, stdin, out, false);
    prompt.Warn("Descript.ion Cleaning\n\nCould not write new Descript.ion file");
    // A name from a PAR file list cannot drive the terminal.
    prompt.Warn(
        "Couldn't open \x1b]0;x\x07"
        "a\tb for writing.");
    prompt.Warn("Couldn't open f1 for writing.\n\nCause: Permission denied\n");
    std::fclose(out);
    EXPECT_STREQ(shown,
                 "fernhollow-cli: Descript.ion Cleaning: Could not write new Descript.ion file\n"
                 "fernhollow-cli: Couldn't open \\x1b]0;x\\x07a\\x09b for writing.\n"
                 "fernhollow-cli: Couldn't open f1 for writing. Cause: Permission denied\n");
    std::free(shown);
}

}  // namespace
}  // namespace fh::test
