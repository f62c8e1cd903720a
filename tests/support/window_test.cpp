/*
 * Sets up the main window for window tests. SetUp writes a settings.ini for the sandbox domain,
 * builds and shows the window, fills in the start OU and password, and starts a 50 ms timer that
 * answers whatever message box is modal. The answered texts, the journals they name and the log
 * window's text at that moment are kept in order, for a test to check after each box has closed.
 * TearDown stops the timer before the window goes. The helpers wait, with the event loop running,
 * for a run or the OU list, and walk a tree by node texts.
 */
#include "tests/support/window_test.h"

#include "app/log_window.h"
#include "app/option_panel.h"
#include "app/run_control.h"
#include "config/profile_file.h"
#include "tests/support/cli_process.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

void WindowTest::SetUp() {
    DirectoryTest::SetUp();
    if (HasFatalFailure()) { // no sandbox: the test fails, and nothing below may run
        return;
    }
    // Set before the window is built, so the window and anything it starts see the test's data
    // home.
    qputenv("XDG_DATA_HOME", TestDataHome().toLocal8Bit());
    ProfileFile settings(folder.filePath(QStringLiteral("settings.ini")));
    if (namesServer()) {
        settings.setValue(QStringLiteral("directory"), QStringLiteral("server"), sandbox->uri);
    }
    settings.setValue(QStringLiteral("domain"), QStringLiteral("current domain name"),
                      sandbox->domain);
    settings.setValue(QStringLiteral("UPN suffix"), QStringLiteral("current UPN suffix"),
                      QStringLiteral("@") + sandbox->domain);
    // Every setting is written before the window is built from the file's path.
    window = std::make_unique<MainWindow>(settings.path());
    window->show();
    options()->startOuBox->setEditText(testOu);
    // As a user types it: no password is built in.
    options()->passwordEdit->setText(QStringLiteral("Window-Test-Pass-2026"));
    // A modal box runs its own event loop, so this timer still fires while the box is shown. Each
    // tick looks at the active modal widget and does nothing unless it is a message box.
    QObject::connect(&answerer, &QTimer::timeout, [this] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            QString text = box->property("messageText").toString();
            // The line naming the run's journal is kept apart.
            static const QRegularExpression journalLine(
                QStringLiteral("\rЖурнал запуска: ([^\r]*)$"));
            const QRegularExpressionMatch journal = journalLine.match(text);
            // Cut before the hold check, so holdMessage and `messages` both see the text without
            // the journal line.
            if (journal.hasMatch()) {
                text.truncate(journal.capturedStart());
            }
            // A held box stays open and nothing is recorded for it; the next tick, 50 ms later,
            // looks at it again.
            if (holdMessage && holdMessage(text)) {
                return;
            }
            if (journal.hasMatch()) {
                journals << journal.captured(1);
            }
            messages << text;
            // Taken before accept(), while the box still stands.
            logWhileAsked << logWindow()->text();
            box->accept();
        }
    });
    answerer.start(50);
}

void WindowTest::TearDown() {
    // Stopped first, so no tick reaches a window that is being destroyed.
    answerer.stop();
    window.reset();
    DirectoryTest::TearDown();
}

void WindowTest::waitForRun() {
    // QTest's own checks would not fail a GoogleTest test.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !part<RunControl>()->isBusy(); }, 60000))
        << "the run did not end";
}

void WindowTest::focusStartOuList() {
    QComboBox* startOu = options()->startOuBox;
    startOu->setFocus();
    QFocusEvent focus(QEvent::FocusIn); // offscreen, focus is not always delivered
    QApplication::sendEvent(startOu, &focus);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !window->isOuListLoading() && startOu->count() > 0; }, 30000))
        << "the OU list did not fill";
}

QTreeWidgetItem* WindowTest::findNode(QTreeWidget* tree, const QStringList& path) {
    QTreeWidgetItem* found = nullptr;
    // The first top-level item whose column 0 text matches wins; `path` must not be empty, since
    // first() needs an element.
    for (int i = 0; i < tree->topLevelItemCount() && found == nullptr; ++i) {
        if (tree->topLevelItem(i)->text(0) == path.first()) {
            found = tree->topLevelItem(i);
        }
    }
    // Each level looks only among the children of the node found one level up; a level with no
    // match makes the result null and ends the walk. Example: {"A", "B"} gives the first child
    // with text B of the first top-level item with text A.
    for (int level = 1; level < path.size() && found != nullptr; ++level) {
        QTreeWidgetItem* child = nullptr;
        for (int i = 0; i < found->childCount() && child == nullptr; ++i) {
            if (found->child(i)->text(0) == path[level]) {
                child = found->child(i);
            }
        }
        found = child;
    }
    return found;
}
