// Ready for translation: every text the person sees in the main window and its menus goes
// through tr() and is in the template the build writes (translations/fernhollow.ts). A
// translator that marks every text it finds in the template shows what did not: a text
// left without the mark was never looked up, or is not in the template.

#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QStatusBar>
#include <QToolBar>
#include <QTranslator>
#include <QXmlStreamReader>

#include "AppTestSupport.h"
#include "app/CLibraryFrame.h"

namespace fh::test {
namespace {

// Reads the template as XML into a set of context and source pairs, and answers Qt's lookups from
// that set with the mark put in front. Both tests keep one order: load, install, Start(), walk the
// widgets, remove. The walk gathers the texts that do not begin with the mark, so one failure
// lists them all.
const QString kMark = QStringLiteral("\u00bb");

class CMarkingTranslator : public QTranslator {
public:
    // A template names its context once, ahead of the messages in it, so the last name read holds
    // for each source after it. readElementText() leaves the reader on the closing tag, so a name
    // element cannot also pass as a source.
    bool Load(const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return false;
        QXmlStreamReader xml(&file);
        QString context;
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement()) continue;
            if (xml.name() == QStringLiteral("name")) context = xml.readElementText();
            if (xml.name() == QStringLiteral("source"))
                known.insert(context + '\n' + xml.readElementText());
        }
        // Broken XML or a template without sources counts as not loaded, and the callers then
        // skip.
        return !xml.hasError() && !known.isEmpty();
    }
    // A null string tells Qt that this translator has no answer, so the plain source text is
    // shown. A known "Found %1" becomes the mark plus "Found %1": arg() still fills it and the
    // mark stays in front. The disambiguation is ignored, so equal sources in one context share an
    // entry.
    QString translate(const char* context, const char* source, const char*, int) const override {
        const QString text = QString::fromUtf8(source);
        if (!known.contains(QString::fromUtf8(context) + '\n' + text)) return {};
        return kMark + text;
    }
    // The base class judges by loaded catalogue data, and none is loaded here; installTranslator()
    // reports failure for an empty translator.
    bool isEmpty() const override { return false; }

private:
    QSet<QString> known;
};

class Translation : public CAppFixture {};

TEST_F(Translation, EveryTextOfTheMainWindowGoesThroughTheTemplate) {
    CMarkingTranslator translator;
    if (!translator.Load(QStringLiteral(FERNHOLLOW_TS_FILE)))
        GTEST_SKIP() << "no translation template (lupdate not installed)";
    // Must come before Start(): a text looked up earlier and kept would have no mark.
    QCoreApplication::installTranslator(&translator);
    CTempDir folder;
    folder.Write("a.rar", "x");
    folder.Write("a.sfv", "a.rar 8CDC1683\n");
    Start();
    OpenAndWait(Q(folder.Path()));
    Frame().UpdateCommands();

    QStringList unmarked;
    // An empty text passes, since a widget without a text has nothing to translate.
    const auto expect = [&](const QString& text, const QString& where) {
        if (!text.isEmpty() && !text.startsWith(kMark)) unmarked << where + ": " + text;
    };
    for (QMenu* menu : Frame().Menus()) {
        expect(menu->title(), "menu");
        for (QAction* action : menu->actions()) {
            // The recent folders and the window list show paths.
            if (action->isSeparator() || action->text().contains('/')) continue;
            expect(action->text(), "menu item");
            expect(action->statusTip(), "prompt");
        }
    }
    for (QToolBar* bar : Frame().findChildren<QToolBar*>()) {
        expect(bar->windowTitle(), "tool bar");
        // An action with no tool tip of its own returns one made from its text, so a marked text
        // passes here too.
        for (QAction* action : bar->actions())
            if (!action->isSeparator() && !bar->widgetForAction(action)->inherits("QLabel") &&
                !bar->widgetForAction(action)->inherits("QCheckBox"))
                expect(action->toolTip(), "tool tip");
    }
    for (QAbstractButton* box : Frame().DialogBar()->findChildren<QAbstractButton*>())
        expect(box->text(), "dialog bar");
    for (QLabel* label : Frame().DialogBar()->findChildren<QLabel*>())
        expect(label->text(), "dialog bar");
    expect(Frame().MessageText(), "status bar");
    QCoreApplication::removeTranslator(&translator);
    EXPECT_TRUE(unmarked.isEmpty()) << unmarked.join("\n").toStdString();
}

TEST_F(Translation, EveryTextOfTheLibraryWindowGoesThroughTheTemplate) {
    CMarkingTranslator translator;
    if (!translator.Load(QStringLiteral(FERNHOLLOW_TS_FILE)))
        GTEST_SKIP() << "no translation template (lupdate not installed)";
    QCoreApplication::installTranslator(&translator);
    CTempDir root;
    root.MakeFolder("a");
    root.Write("a/a.rar", "x");
    root.Write("a/a.sfv", "a.rar 8CDC1683\n");
    Start();
    CLibraryFrame* library = app->OpenLibrary(Q(root.Path()));
    ASSERT_NE(library, nullptr);
    // The title and the message are read once the scan has ended, not while it runs.
    ASSERT_TRUE(WaitFor([library] { return !library->Scanner()->IsRunning(); }));
    Frame().UpdateCommands();

    QStringList unmarked;
    const auto expect = [&](const QString& text, const QString& where) {
        if (!text.isEmpty() && !text.startsWith(kMark)) unmarked << where + ": " + text;
    };
    for (QMenu* menu : Frame().Menus()) {
        expect(menu->title(), "menu");
        for (QAction* action : menu->actions()) {
            if (action->isSeparator() || action->text().contains('/')) continue;
            expect(action->text(), "menu item");
            expect(action->statusTip(), "prompt");
        }
    }
    const QAbstractItemModel* rows = library->List()->model();
    // Only the headings are looked up, not the cells.
    for (int column = 0; column < rows->columnCount(); ++column)
        expect(rows->headerData(column, Qt::Horizontal).toString(), "column");
    // The mark must come first, so a title that began with the bare folder path would be listed.
    expect(library->windowTitle(), "title");
    expect(Frame().MessageText(), "status bar");
    // An ASSERT that fails above returns before this line; QTranslator's destructor then removes
    // the translator.
    QCoreApplication::removeTranslator(&translator);
    EXPECT_TRUE(unmarked.isEmpty()) << unmarked.join("\n").toStdString();
}

}  // namespace
}  // namespace fh::test
