#include "app/CFernhollowDoc.h"

#include <QMetaObject>
#include <utility>

#include "model/CVDisk.h"

namespace fh {

CFernhollowDoc::CFernhollowDoc(CToolSettings& settings, QObject* parent)
    : QObject(parent), settings(settings) {}

CFernhollowDoc::~CFernhollowDoc() {
    // CFolderDocument's destructor has stopped the worker; no new one starts.
    if (operationThread.joinable()) operationThread.join();
}

void CFernhollowDoc::SetFolder(const std::string& path) {
    folder = path;
    if (folder.empty() || folder.back() != '/') folder += '/';
}

bool CFernhollowDoc::RunOperation(std::function<void()> work, std::function<void()> done) {
    if (operationRunning) return false;
    operationRunning = true;
    if (operationThread.joinable()) operationThread.join();
    operationThread = std::thread([this, work = std::move(work), done = std::move(done)] {
        work();
        QMetaObject::invokeMethod(
            this,
            [this, done] {
                operationThread.join();
                operationRunning = false;
                if (done) done();
                emit operationFinished();
            },
            Qt::QueuedConnection);
    });
    return true;
}

bool CFernhollowDoc::BeginProgress() {
    QMetaObject::invokeMethod(
        this, [this] { emit progressBegun(); }, Qt::QueuedConnection);
    return true;
}

bool CFernhollowDoc::EndProgress() {
    QMetaObject::invokeMethod(
        this, [this] { emit progressEnded(); }, Qt::QueuedConnection);
    return true;
}

bool CFernhollowDoc::SetProgress(const std::string& text, int position) {
    QMetaObject::invokeMethod(
        this,
        [this, text = QString::fromStdString(text), position] {
            emit progressText(text, position);
        },
        Qt::QueuedConnection);
    return true;
}

int CFernhollowDoc::PostToView(unsigned message, std::string text, std::intptr_t value) {
    if (message == UWM_CRC_FILE_DONE) {
        QMetaObject::invokeMethod(
            this,
            [this, name = QByteArray::fromStdString(text), state = static_cast<int>(value)] {
                emit crcFileDone(name, state);
            },
            Qt::QueuedConnection);
    } else if (message == UWM_CRC_ALL_DONE) {
        QMetaObject::invokeMethod(
            this, [this] { emit crcAllDone(); }, Qt::QueuedConnection);
    }
    return 1;
}

}  // namespace fh
