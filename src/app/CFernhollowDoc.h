#pragma once
// The desktop program's folder document: the folder model with its five callbacks on Qt,
// and the host of the document's operations (long work off the GUI thread, one at a
// time). Check results and progress reach the GUI thread as queued signals.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "model/CFolderModel.h"
#include "platform/ToolSettings.h"
#include "view/OperationHost.h"

namespace fh {

// Made as CFolderDocument<CFernhollowDoc>, which stops the worker before this part goes.
class CFernhollowDoc : public QObject, public CFolderModel, public COperationHost {
    Q_OBJECT
public:
    // settings is not owned and must outlive the document.
    explicit CFernhollowDoc(CToolSettings& settings, QObject* parent = nullptr);
    ~CFernhollowDoc() override;

    // Stores the folder path, with a final "/" (the root stays "/").
    void SetFolder(const std::string& path);
    CToolSettings& Settings() { return settings; }

    bool RunOperation(std::function<void()> work, std::function<void()> done) override;
    bool IsOperationRunning() const override { return operationRunning; }

    bool BeginProgress() override;
    bool EndProgress() override;
    bool SetProgress(const std::string& text, int position) override;
    int PostToView(unsigned message, std::string text, std::intptr_t value) override;
    std::string GetFolder() override { return folder; }

signals:
    // On the GUI thread. Names are the model's bytes (UTF-8 as a rule, not always).
    void crcFileDone(const QByteArray& name, int checkState);
    void crcAllDone();
    void progressBegun();
    void progressText(const QString& text, int position);
    void progressEnded();
    void operationFinished();

private:
    CToolSettings& settings;
    std::string folder;
    std::thread operationThread;
    bool operationRunning = false;
};

}  // namespace fh
