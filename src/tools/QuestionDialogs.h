#pragma once
// The desktop program's answer to a question of the model or a tool: the dialog that
// belongs to the question's id, shown modally on the GUI thread. The desktop CPrompt
// calls these on the GUI thread while the operation that asked waits.

#include <string>
#include <vector>

#include "platform/Prompt.h"
#include "platform/ToolSettings.h"

class QWidget;

namespace fh {

// True for the affirmative answer. A present hide value answers it unasked.
bool ShowQuestionDialog(QWidget* parent, const CQuestion& question, CToolSettings& settings);
// The copy dialog and its kind: see CPrompt::Choose.
bool ShowChoiceDialog(QWidget* parent, const CQuestion& question,
                      const std::vector<std::string>& options, int& choice, bool& hideFromNowOn);

}  // namespace fh
