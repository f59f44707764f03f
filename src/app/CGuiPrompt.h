#pragma once
// A folder document's questions and warnings, asked by whichever thread needs them and
// always shown on the GUI thread: a caller on another thread (an operation) waits for
// the answer while the GUI thread keeps running.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "platform/Prompt.h"
#include "platform/ToolSettings.h"

namespace fh {

class CGuiPrompt : public QObject, public CPrompt {
    Q_OBJECT
public:
    // Lives on the GUI thread. parentOf names the window the dialogs belong to at the
    // time they are shown (the progress window while one is up).
    CGuiPrompt(CToolSettings& settings, std::function<QWidget*()> parentOf,
               QObject* parent = nullptr);

    bool Ask(const CQuestion& question) override;
    void Warn(const std::string& text) override;
    bool Choose(const CQuestion& question, const std::vector<std::string>& options, int& choice,
                bool& hideFromNowOn) override;

signals:
    // On the GUI thread, before a question or warning shows and after it is answered:
    // the progress window stands aside meanwhile.
    void questionOpened();
    void questionClosed();

private:
    // Runs what on the GUI thread and returns when it is done.
    void OnGuiThread(const std::function<void()>& what);

    CToolSettings& settings;
    std::function<QWidget*()> parentOf;
};

}  // namespace fh
