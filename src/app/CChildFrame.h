#pragma once
// The frame of one folder window: a sub-window of the main window's area holding the
// folder list. A document has one or more of them ("&New Window").

#include <QMdiSubWindow>

namespace fh {

class CCommandTarget;
class CFernhollowDoc;

// The folder window's list widget, with the tools' commands added to its own; the frames
// route commands to it when it is a CCommandTarget.
QWidget* CreateFolderList(CFernhollowDoc& document, QWidget* parent);

class CChildFrame : public QMdiSubWindow {
    Q_OBJECT
public:
    explicit CChildFrame(CFernhollowDoc& document, QWidget* parent = nullptr);

    CFernhollowDoc& Document() const { return document; }
    QWidget* List() const { return list; }
    // The list's command handling, or null when the list has none.
    CCommandTarget* Target() const;

signals:
    // Before the frame goes: the application closes the document with its last frame.
    void frameClosing(CChildFrame* frame);

protected:
    void closeEvent(QCloseEvent* event) override;
    // The command keys (Ctrl+C, Del, ...) belong to the commands, not to the list's own
    // handling of them (a list copies its current cell on Ctrl+C).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CFernhollowDoc& document;
    QWidget* list;
};

}  // namespace fh
