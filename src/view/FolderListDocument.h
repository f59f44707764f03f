#pragma once
// What a folder list needs of its document, each as an interface of its own: the folder
// model, the tool settings, the document's operations (COperationHost), and what it hears
// of the document on the GUI thread (CDocumentSignals). The desktop program's document is
// all of them; the list knows it by nothing else.

#include <QByteArray>
#include <QObject>

#include "model/CFolderModel.h"
#include "platform/ToolSettings.h"
#include "view/core/OperationHost.h"

namespace fh {

class CDocumentSignals : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    // A file was checked; its name is the model's bytes (UTF-8 as a rule, not always).
    void crcFileDone(const QByteArray& name, int checkState);
    // The checks are done (also after a stop).
    void crcAllDone();
    // An operation of the document has ended, whoever ran it.
    void operationFinished();
};

// None is owned; all must outlive the list.
struct CFolderListDocument {
    CFolderModel& model;
    CToolSettings& settings;
    COperationHost& operations;
    CDocumentSignals& notices;
};

}  // namespace fh
