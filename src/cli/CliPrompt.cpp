/*
 * Asks yes-or-no questions on a terminal and prints warnings. A question the settings hide is
 * agreed to without being shown; otherwise, without a terminal on standard input, the answer is
 * no.
 */
#include "cli/CliPrompt.h"

#include <unistd.h>

#include <string>

#include "cli/Terminal.h"
#include "platform/Text.h"

namespace fh::cli {

CCliPrompt::CCliPrompt(const CToolSettings& toolSettings)
    : CCliPrompt(toolSettings, stdin, stderr, ::isatty(STDIN_FILENO) == 1) {}

CCliPrompt::CCliPrompt(const CToolSettings& toolSettings, std::FILE* in, std::FILE* out,
                       bool person)
    : settings(toolSettings), input(in), output(out), interactive(person) {}

bool CCliPrompt::Hidden(const CQuestion& question) const {
    return !question.hideValue.empty() && settings.Has(question.hideValue);
}

bool CCliPrompt::CanAgree(const CQuestion& question) const {
    return Hidden(question) || interactive;
}

bool CCliPrompt::Ask(const CQuestion& question) {
    // The order matters: a hidden question is agreed to even when nobody is there to answer.
    if (Hidden(question)) return true;
    if (!interactive) return false;
    WriteText(output, EscapeControls(question.title, false) + "\n\n" +
                          EscapeControls(question.text, true) + "\n\n[y/N] ");
    std::string answer;
    // Reads to the end of the line even once eight bytes are kept, so the rest cannot answer the
    // next question. "yes please" is kept as "yes plea" and matches nothing.
    for (int c; (c = std::fgetc(input)) != EOF && c != '\n';) {
        // Only the first few bytes matter; a long answer is no.
        if (answer.size() < 8) answer += char(c);
    }
    while (!answer.empty() && (answer.back() == '\r' || answer.back() == ' ')) answer.pop_back();
    // An empty line or the end of input leaves the answer empty, which is no.
    return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes" || answer == "YES";
}

void CCliPrompt::Warn(const std::string& text) {
    // The text may carry a name from a PAR file list.
    WriteText(output, "fernhollow-cli: " + EscapeControls(OneLine(text), false) + "\n");
}

}  // namespace fh::cli
