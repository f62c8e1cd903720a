/*
 * Drives the main window as a user would: it clicks start, load, stop, check, undo and tree
 * buttons, triggers context-menu actions and answers dialogs. It then checks what lands in the
 * grid, the log window, the recorded messages and the directory under the test OU. Each test
 * builds on the WindowTest fixture, which supplies the window, the recorded messages and journals,
 * and helpers that wait for a run and read directory entries. Several tests hold a load or run
 * open, through a semaphore-gated reader or a held summary message, so that every way to start can
 * be tried while busy and shown to be refused. Dialog answers (DialogAnswer, FileChoice) are set
 * up before the click that opens the dialog they answer.
 */
#include "app/domain_tree_frame.h"
#include "app/export_dialog.h"
#include "app/log_window.h"
#include "app/option_panel.h"
#include "app/run_control.h"
#include "app/sheet_grid.h"
#include "app/undo_dialog.h"
#include "app/undo_plan_dialog.h"
#include "app/workbook_import.h"
#include "directory/directory_error.h"
#include "directory/run_journal.h"
#include "sheet/column_tables.h"
#include "sheet/sheet_model.h"
#include "sheet/workbook_reader.h"
#include "tests/support/dialog_answer.h"
#include "tests/support/window_test.h"
#include "tests/support/workbook_fixture.h"
#include "undo/journal_list.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Adds one helper to the shared window fixture: a snapshot of every start path, so a busy or idle
// state can be compared with NoneOffered or AllOffered in a single equality.
class WindowRunTest : public WindowTest {
protected:
    // Whether each way to start a run or a load is offered.
    QList<bool> startsOffered() const {
        OptionPanel* panel = options();
        // The order is load button, user start, group start, user-run menu item, group-run menu
        // item, then drops accepted. AllOffered and NoneOffered are six long to match, so another
        // path here means growing both.
        return {panel->loadButton->isEnabled(),       panel->userStartButton->isEnabled(),
                panel->groupStartButton->isEnabled(), userRunItem()->isEnabled(),
                groupRunItem()->isEnabled(),          window->acceptDrops()};
    }
};

// The separator the log window puts before, between and after object entries and before a stop
// note. Expected logs are built by joining it with the entries by '\n', e.g. Sep, USER a, Sep,
// USER b, Sep.
const QString Sep = QStringLiteral("-------------------------------------");

// Picks the run of `journal` in the undo dialog's list and asks for its plan.
void ChooseRun(UndoDialog* dialog, const QString& journal) {
    // Found by object name, so the dialog's run list must be named UndoRuns for this helper to
    // work.
    auto* runs = dialog->findChild<QListWidget*>(QStringLiteral("UndoRuns"));
    // Each row is made current in turn and chosen() read back, so the match is on the journal the
    // dialog reports, not on the row's text. The first match accepts.
    for (int row = 0; row < runs->count(); ++row) {
        runs->setCurrentRow(row);
        if (dialog->chosen() == journal) {
            dialog->accept();
            return;
        }
    }
    // No row matched: the test is marked failed, but the dialog is still rejected so its modal
    // loop returns and the test goes on to its later checks.
    ADD_FAILURE() << "the run is not offered: " << journal.toStdString();
    dialog->reject();
}

} // namespace

TEST_F(WindowRunTest, UserRunAndGroupRunFromTheWindow) {
    const QString first = uniqueName(QStringLiteral("win")).left(20);
    const QString second = uniqueName(QStringLiteral("win")).left(20);
    // Header plus two rows. The created CN is surname then first name, e.g. "CN=Окно Первый," plus
    // the test OU, which is the entry whose sn is read back below.
    window->showUserSheet(SheetModel(
        {{QStringLiteral("Учетная запись"), QStringLiteral("Фамилия"), QStringLiteral("Имя")},
         {first, QStringLiteral("Окно"), QStringLiteral("Первый")},
         {second, QStringLiteral("Окно"), QStringLiteral("Второй")}}));
    window->findChild<QCheckBox*>(QStringLiteral("CBFamily"))->setChecked(true);
    QPushButton* start = options()->userStartButton;
    // These checks run right after the click, before waitForRun, which is what shows the run is
    // busy and both starts are refused while it lasts.
    QTest::mouseClick(start, Qt::LeftButton);
    EXPECT_TRUE(part<RunControl>()->isBusy());
    EXPECT_FALSE(start->isEnabled());
    EXPECT_FALSE(options()->groupStartButton->isEnabled()); // a second start is refused
    waitForRun();
    // The summary uses '\r' as its line break: "Готово!", an empty line, then the created count 2
    // and the skipped count 0.
    EXPECT_EQ(messages, QStringList{QStringLiteral(
                            "Готово!\r\rПользователей создано: 2\rПользователей пропущено: 0")});
    // Five lines: Sep, first user, Sep, second user, Sep.
    EXPECT_EQ(logWindow()->text(),
              QStringList({Sep, QStringLiteral("USER: %1 (создан)").arg(first), Sep,
                           QStringLiteral("USER: %1 (создан)").arg(second), Sep})
                  .join(QLatin1Char('\n')));
    EXPECT_TRUE(start->isEnabled());
    // read hands back raw attribute bytes, so sn is decoded from UTF-8 before the compare.
    EXPECT_EQ(QString::fromUtf8(
                  read(QStringLiteral("CN=Окно Первый,") + testOu, {"sn"}).values("sn").value(0)),
              QStringLiteral("Окно"));

    // "Окно-" plus eight characters of a unique name, starting at its third character.
    const QString group = QStringLiteral("Окно-") + uniqueName(QStringLiteral("g")).mid(2, 8);
    window->showGroupSheet(SheetModel(
        {{QStringLiteral("Название"), QStringLiteral("Тип группы"), QStringLiteral("Описание"),
          QStringLiteral("Distinguished Name")},
         {group, QStringLiteral("Global Security Group"), QStringLiteral("Из окна"), QString()}}));
    tabs()->setCurrentIndex(1);
    // The user run's log is kept, and both recorders are cleared, so the group run's checks see
    // only what it produced.
    const QString userLog = logWindow()->text();
    messages.clear();
    logWhileAsked.clear();
    QTest::mouseClick(options()->groupStartButton, Qt::LeftButton);
    waitForRun();
    EXPECT_EQ(messages,
              QStringList{QStringLiteral("Готово!\r\rГрупп создано: 1\rГрупп пропущено: 0")});
    // The log window takes the run's log only once its summary was closed.
    EXPECT_EQ(logWhileAsked, QStringList{userLog});
    // After the group run the log window shows only the group run's entries; the user run's lines
    // are gone.
    EXPECT_EQ(logWindow()->text(),
              QStringList({Sep, QStringLiteral("GROUP: %1 (создана)").arg(group), Sep})
                  .join(QLatin1Char('\n')));
}

TEST_F(WindowRunTest, GeneratedLengthTheDomainRefusesStopsTheRunAndIsRaised) {
    const QString name = uniqueName(QStringLiteral("len")).left(20);
    window->showUserSheet(SheetModel(
        {{QStringLiteral("Учетная запись"), QStringLiteral("Фамилия"), QStringLiteral("Имя")},
         {name, QStringLiteral("Окно"), QStringLiteral("Длина")}}));
    // Generating passwords makes the run check the generated length against the domain policy
    // before any row.
    options()->generateBox->setChecked(true);
    ASSERT_EQ(options()->lengthSpin->value(), 6);
    QTest::mouseClick(options()->userStartButton, Qt::LeftButton);
    waitForRun();
    // The domain's minimum of 7 is above the spin's 6, so the run ends with this message alone and
    // no summary.
    EXPECT_EQ(messages, QStringList{QStringLiteral(
                            "Пароль длиной 6 не пройдёт политику паролей домена: она требует не "
                            "меньше 7 знаков. Увеличьте длину пароля.")});
    // The spin is raised to the domain's minimum for the next attempt.
    EXPECT_EQ(options()->lengthSpin->value(), 7);
    // No "USER: " entry: the run stopped before its first row.
    EXPECT_FALSE(logWindow()->text().contains(QStringLiteral("USER: ")));
}

TEST_F(WindowRunTest, ContextMenuRunTakesTheSelectedRowsAndClosingWaitsForTheRun) {
    SheetRows rows = {
        {QStringLiteral("Учетная запись"), QStringLiteral("Фамилия"), QStringLiteral("Имя")}};
    // Four data rows whose first names are 1 to 4. rows[0] is the header.
    for (int i = 1; i <= 4; ++i) {
        rows.push_back({uniqueName(QStringLiteral("sel")).left(20), QStringLiteral("Выбор"),
                        QString::number(i)});
    }
    window->showUserSheet(SheetModel(rows));
    SheetGrid* grid = userGrid();
    // Model rows start at the first data row, so model rows 1 and 3 are rows[2] and rows[4], the
    // two accounts the log expects.
    grid->selectionModel()->select(grid->sheetModel()->index(1, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    grid->selectionModel()->select(grid->sheetModel()->index(3, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The context-menu run takes only the selected rows, so two of the four accounts are created.
    userRunItem()->trigger();
    waitForRun();
    EXPECT_EQ(logWindow()->text(),
              QStringList({Sep, QStringLiteral("USER: %1 (создан)").arg(rows[2][0]), Sep,
                           QStringLiteral("USER: %1 (создан)").arg(rows[4][0]), Sep})
                  .join(QLatin1Char('\n')));

    // Closing the window during a run asks it to stop; the window closes once it has ended.
    grid->clearSelection();
    // The second start, with no rows selected, still makes the run busy, which the close below
    // depends on.
    QTest::mouseClick(options()->userStartButton, Qt::LeftButton);
    ASSERT_TRUE(part<RunControl>()->isBusy());
    // close() during a run only asks the run to stop, so the window is still visible right after
    // it.
    window->close();
    EXPECT_TRUE(window->isVisible()); // the close waits for the run
    waitForRun();
    // Up to ten seconds for the window to hide once the run has ended.
    QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 10000);
}

TEST_F(WindowRunTest, StartOuListFillsOnceAndTheTreePicksANode) {
    // The first RDN of the test OU without its "OU=" prefix. For "OU=T,DC=x" it gives "T", the
    // tree node above Top.
    const QString top = testOu.section(QLatin1Char(','), 0, 0).mid(3);
    // Top is created under the test OU before Sub, because Sub's parent is Top.
    for (const auto& [parent, name] :
         {std::pair{testOu, QStringLiteral("Top")},
          std::pair{QStringLiteral("OU=Top,") + testOu, QStringLiteral("Sub")}}) {
        DirectoryObject ou =
            directory->bindByMoniker(pathOf(parent))
                .create(QStringLiteral("organizationalUnit"), QStringLiteral("OU=") + name);
        // setInfo writes the new OU to the directory; without it nothing exists to be listed.
        ou.setInfo();
    }
    QComboBox* startOu = options()->startOuBox;
    // The edit text is emptied first, so the check that loading picks no start OU means something.
    startOu->setEditText(QString());
    focusStartOuList();
    const QString sub = QStringLiteral("OU=Sub,OU=Top,") + testOu;
    EXPECT_GE(startOu->findData(sub), 0);
    EXPECT_EQ(startOu->currentText(), QString()) << "loading the list picks no start OU";
    // Typing part of a name offers the OUs that hold it, by their readable paths.
    QTest::keyClicks(startOu->lineEdit(), QStringLiteral("top/s"));
    EXPECT_EQ(startOu->completer()->completionCount(), 1);
    EXPECT_EQ(startOu->completer()->currentCompletion(), ReadableOuPath(sub));
    startOu->setEditText(QString());
    // Loading the list a second time must not add entries: it is fetched once per program run.
    const int count = startOu->count();
    window->loadOuList();
    EXPECT_EQ(startOu->count(), count); // fetched once a program run
    EXPECT_EQ(options()->lengthSpin->value(), 7) << "the domain's minimum, learnt with it";

    QToolButton* treeButton = options()->treeButton;
    // The first open builds the tree from the directory, so its showing is waited on for up to 30
    // seconds.
    QTest::mouseClick(treeButton, Qt::LeftButton);
    DomainTreeFrame* frame = part<DomainTreeFrame>();
    QTRY_VERIFY_WITH_TIMEOUT(!frame->isHidden(), 30000);
    // The frame opens at a fixed place below the button and is at least 300 pixels high.
    EXPECT_EQ(frame->pos(), QPoint(16, 125));
    EXPECT_GE(frame->height(), 300);
    QTreeWidgetItem* node =
        findNode(frame->treeView(), {top, QStringLiteral("Top"), QStringLiteral("Sub")});
    ASSERT_NE(node, nullptr);
    // Opened wide enough that the deepest name shows whole.
    QTreeWidget* view = frame->treeView();
    view->scrollToItem(node);
    // The item's left edge plus its text width must fit inside the viewport, so the whole name
    // shows.
    EXPECT_LE(view->visualItemRect(node).left() +
                  view->fontMetrics().horizontalAdvance(node->text(0)),
              view->viewport()->width());
    frame->treeView()->setCurrentItem(node);
    // The double-click signal is emitted directly, as a click would, to pick the node.
    Q_EMIT frame->treeView()->itemDoubleClicked(node, 0);
    // Shown by its path from the domain down; the run gets the DN, as the tooltip says.
    EXPECT_EQ(startOu->currentText(), ReadableOuPath(sub));
    EXPECT_EQ(options()->startOuDn(), sub);
    EXPECT_EQ(startOu->toolTip(), sub);
    EXPECT_TRUE(frame->isHidden());

    // The second and third clicks toggle the frame with no wait, since the tree is already built.
    QTest::mouseClick(treeButton, Qt::LeftButton);
    EXPECT_FALSE(frame->isHidden()); // built once: opening needs no fetch
    QTest::mouseClick(treeButton, Qt::LeftButton);
    EXPECT_TRUE(frame->isHidden());

    // With no domain name the tree button shows a message instead of opening, and the frame is
    // never fetched for.
    options()->domainEdit->clear();
    QTest::mouseClick(treeButton, Qt::LeftButton);
    QTRY_COMPARE(messages, QStringList{QStringLiteral("Вы не указали имя домена")});
}

namespace {

// The refusal every start or load attempt gets while a load or run is busy.
const QString BusyText =
    QStringLiteral("Загрузка книги или обработка ещё идёт. Дождитесь её окончания.");

// Six entries each, one per start path in startsOffered.
const QList<bool> AllOffered(6, true);
const QList<bool> NoneOffered(6, false);

} // namespace

TEST_F(WindowRunTest, NothingStartsWhileALoadIsBusy) {
    const QString account = uniqueName(QStringLiteral("busy")).left(20);
    window->showUserSheet(SheetModel(
        {{QStringLiteral("Учетная запись"), QStringLiteral("Фамилия"), QStringLiteral("Имя")},
         {account, QStringLiteral("Занят"), QStringLiteral("Загрузкой")}}));
    // Captures the header and first data row, to show the busy attempts left the shown sheet
    // alone.
    const auto shownRows = [this] {
        const SheetModel& sheet = userGrid()->sheetModel()->sheet();
        return QList<QStringList>{sheet.rowCells(0), sheet.rowCells(1)};
    };
    const QList<QStringList> shown = shownRows();
    const QString other = folder.filePath(QStringLiteral("other.xlsx"));
    // A second workbook whose single data row holds "other", so the finished load can be told
    // apart.
    WriteWorkbook(other, {{QStringLiteral("Учетная запись")}, {QStringLiteral("other")}});
    // A reader that holds the load open until the test lets it go.
    QSemaphore letGo;
    // Releases the semaphore on every way out of the test, so an assertion that returns early
    // cannot leave the reader blocked.
    struct Release {
        QSemaphore& semaphore;
        ~Release() { semaphore.release(); }
    } releaseAtTheEnd{letGo};
    // The reader blocks on the semaphore until released, which keeps the load busy for as long as
    // the test needs.
    part<WorkbookImport>()->setReader(
        [&letGo](const QString& path, const QFont& font, const WorkbookReading&) {
            letGo.acquire();
            return ReadWorkbookForGrids(path, font);
        });
    // Answers the file dialog with the other workbook; the count checked later shows only the
    // first load opened it.
    const FileChoice choice(other);
    QTest::mouseClick(options()->loadButton, Qt::LeftButton);
    ASSERT_TRUE(window->isImportBusy());
    EXPECT_EQ(startsOffered(), NoneOffered);

    // Every way to start or load is tried while the load runs: buttons, context actions, a direct
    // call, Return in the domain edit, a load and a drop.
    OptionPanel* panel = options();
    QTest::mouseClick(panel->userStartButton, Qt::LeftButton);
    QTest::mouseClick(panel->groupStartButton, Qt::LeftButton);
    userRunItem()->trigger();
    groupRunItem()->trigger();
    // Called on RunControl directly, past the disabled controls, to show the run itself refuses
    // while a load is busy.
    part<RunControl>()->startUserRun(true); // past the controls, straight to the run
    part<RunControl>()->stop();             // Stop stops no load and offers no start
    QTest::keyClick(panel->domainEdit, Qt::Key_Return);
    QTest::mouseClick(panel->loadButton, Qt::LeftButton);
    window->loadDroppedWorkbook(other);
    // None of the attempts started a run.
    EXPECT_FALSE(part<RunControl>()->isBusy());
    EXPECT_EQ(startsOffered(), NoneOffered);
    EXPECT_EQ(choice.answered(), 1) << "no dialog whose answer would be thrown away";
    // Exactly two of the attempts end in the busy message; none starts anything.
    EXPECT_EQ(messages, QStringList({BusyText, BusyText}));
    EXPECT_EQ(shownRows(), shown);

    // Lets the held reader finish; the load then has up to 30 seconds to end.
    letGo.release();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window->isImportBusy(); }, 30000));
    EXPECT_EQ(startsOffered(), AllOffered);
    // The grid now shows the other workbook, not the sheet shown earlier.
    EXPECT_EQ(userGrid()->sheetModel()->sheet().cell(0, 1), QStringLiteral("other"));
    // No user object exists under the test OU, so the direct start during the load created
    // nothing.
    EXPECT_TRUE(directory->searchSubtree(pathOf(testOu), "(objectClass=user)", {"cn"}).empty());
}

TEST_F(WindowRunTest, NoLoadStartsWhileARunIsBusy) {
    const QString account = uniqueName(QStringLiteral("run")).left(20);
    window->showUserSheet(SheetModel(
        {{QStringLiteral("Учетная запись"), QStringLiteral("Фамилия"), QStringLiteral("Имя")},
         {account, QStringLiteral("Занят"), QStringLiteral("Обработкой")}}));
    // An empty path cancels any file dialog; answered() staying 0 shows no load got as far as
    // asking for a file.
    const FileChoice cancel{QString()};
    // The run stays busy while its summary is open; meanwhile every way to
    // load is tried.
    QList<bool> offeredDuringTheRun;
    bool tried = false;
    // Holds only the first "Готово!" summary open, which per the comment above keeps the run busy.
    // The guard stops it holding a second one.
    holdMessage = [&](const QString& text) {
        if (!text.startsWith(QStringLiteral("Готово!")) || tried) {
            return false;
        }
        tried = true;
        // The zero-delay timer fires while the summary is held, so every load attempt and a direct
        // group start are made during the run.
        QTimer::singleShot(0, [&] {
            offeredDuringTheRun = startsOffered();
            QTest::keyClick(options()->domainEdit, Qt::Key_Return);
            window->loadDroppedWorkbook(folder.filePath(QStringLiteral("any.xlsx")));
            part<RunControl>()->startGroupRun(true);
        });
        return true;
    };
    QTest::mouseClick(options()->userStartButton, Qt::LeftButton);
    waitForRun();
    EXPECT_TRUE(tried);
    EXPECT_EQ(offeredDuringTheRun, NoneOffered);
    EXPECT_EQ(cancel.answered(), 0);
    // Two busy messages, from the Return key and the drop, are recorded before the summary.
    ASSERT_EQ(messages.size(), 3);
    EXPECT_EQ(messages.mid(0, 2), QStringList({BusyText, BusyText}));
    EXPECT_TRUE(messages[2].startsWith(QStringLiteral("Готово!")));
    EXPECT_FALSE(window->isImportBusy());
    EXPECT_EQ(startsOffered(), AllOffered);
    // Only the user run wrote a USER line; the direct group start was refused.
    EXPECT_EQ(logWindow()->text().count(QStringLiteral("USER: ")), 1); // no group run
}

TEST_F(WindowRunTest, StoppedRunSaysSoInItsSummaryAndLog) {
    SheetRows rows = {
        {QStringLiteral("Учетная запись"), QStringLiteral("Фамилия"), QStringLiteral("Имя")}};
    for (int i = 1; i <= 3; ++i) {
        rows.push_back({uniqueName(QStringLiteral("stop")).left(20), QStringLiteral("Стоп"),
                        QString::number(i)});
    }
    window->showUserSheet(SheetModel(rows));
    QTest::mouseClick(options()->userStartButton, Qt::LeftButton);
    // The worker waits for the window to answer its first question, so the
    // stop comes before its first row.
    QTest::mouseClick(options()->stopButton, Qt::LeftButton);
    // Stop disables itself at once, and no start comes back until the run has really ended.
    EXPECT_FALSE(options()->stopButton->isEnabled());
    EXPECT_EQ(startsOffered(), NoneOffered); // until the run has ended
    waitForRun();
    // All three rows are counted as not processed, since the stop came before the first row.
    const QString stopped = QStringLiteral("Обработка остановлена, не обработано строк: 3");
    // The summary keeps both counts at 0 and appends the stop line after a '\r'.
    EXPECT_EQ(messages, QStringList{QStringLiteral("Готово!\r\rПользователей создано: 0\r"
                                                   "Пользователей пропущено: 0\r") +
                                    stopped});
    // The log holds only a separator and the stop line, with no object entries.
    EXPECT_EQ(logWindow()->text(), QStringList({Sep, stopped}).join(QLatin1Char('\n')));
    EXPECT_EQ(startsOffered(), AllOffered);
}

TEST_F(WindowRunTest, ExportFromTheContextMenuWritesTheWorkbookAndLoadsIt) {
    const QString account = uniqueName(QStringLiteral("exp")).left(20);
    // An existing user is made directly, so the export has exactly one account under the test OU
    // to write.
    DirectoryObject user = directory->bindByMoniker(pathOf(testOu))
                               .create(QStringLiteral("user"), QStringLiteral("CN=Выгрузка Окна"));
    user.put(QStringLiteral("sAMAccountName"), account);
    user.put(QStringLiteral("sn"), QStringLiteral("Выгрузка"));
    user.setInfo();
    const QString path = folder.filePath(QStringLiteral("export.xlsx"));
    bool asked = false;
    // Captured by reference, so the same answer serves the later group export with a new path.
    QString exportTo = path;
    // The answer records whether the dialog was opened for users, sets the base to the test OU and
    // the path, then accepts.
    const DialogAnswer<ExportDialog> answer([&](ExportDialog* dialog) {
        asked = dialog->choice().users;
        dialog->findChild<QComboBox*>(QStringLiteral("ExportBase"))->setEditText(testOu);
        dialog->findChild<QLineEdit*>(QStringLiteral("ExportPath"))->setText(exportTo);
        dialog->accept();
    });
    part<QAction>("ExportUsers")->trigger();
    // Asked once the OU list, which offers the subtrees, has come.
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked; }, 30000));
    waitForRun();
    // Offered to load it, the answer yes: the grid shows the exported sheet.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !window->isWorkBusy() && !messages.isEmpty(); }, 30000));
    // The first message reports the count and file, then asks, after a blank line, whether to load
    // the workbook.
    EXPECT_EQ(messages.value(0),
              QStringLiteral("Выгружено пользователей: 1, файл «%1»\n\nЗагрузить выгруженную книгу "
                             "в таблицу?")
                  .arg(path));
    EXPECT_EQ(logWindow()->text(),
              QStringLiteral("USER: CN=Выгрузка Окна,%1\nВыгружено пользователей: 1, файл «%2»")
                  .arg(testOu, path));
    // Two grid rows: the header and the one exported user.
    ASSERT_TRUE(QTest::qWaitFor([&] { return userGrid()->gridRowCount() == 2; }, 30000));
    EXPECT_EQ(userGrid()->sheetModel()->sheet().cell(0, 1), account);
    // The exported user workbook is shown on the first tab.
    EXPECT_EQ(tabs()->currentIndex(), 0);

    // A file that cannot be written is told, and nothing is offered.
    messages.clear();
    // The subfolder "missing" is not created, so the workbook cannot be written there.
    exportTo = folder.filePath("missing/groups.xlsx");
    part<QAction>("ExportGroups")->trigger();
    waitForRun();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.isEmpty(); }, 30000));
    EXPECT_TRUE(messages.value(0).startsWith(
        QStringLiteral("Файл «%1» не записан").arg(folder.filePath("missing/groups.xlsx"))))
        << messages.value(0).toStdString();
}

TEST_F(WindowRunTest, ATemplateFromTheContextMenuIsWrittenWhereTheUserSays) {
    const QString path = folder.filePath(QStringLiteral("шаблон.xlsx"));
    // Held in a unique_ptr so it can be replaced by an answer with a different path for the second
    // template.
    auto choice = std::make_unique<FileChoice>(path);
    part<QAction>("UserTemplate")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.isEmpty(); }, 10000));
    EXPECT_TRUE(messages.value(0).startsWith(QStringLiteral("Записан шаблон книги: ") + path));
    // The written template's header has as many columns as the user column table.
    EXPECT_EQ(SheetModel(ReadWorkbook(path)).headerRow().size(), qsizetype(UserColumns().size()));

    messages.clear();
    const QString unwritable = folder.filePath(QStringLiteral("missing/groups.xlsx"));
    choice = std::make_unique<FileChoice>(unwritable);
    part<QAction>("GroupTemplate")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.isEmpty(); }, 10000));
    EXPECT_TRUE(
        messages.value(0).startsWith(QStringLiteral("Файл «%1» не записан").arg(unwritable)))
        << messages.value(0).toStdString();
}

TEST_F(WindowRunTest, CheckMarksProblemRowsShowsThePlanAndChangesNothing) {
    const QString clean = uniqueName(QStringLiteral("chk")).left(20);
    window->showUserSheet(SheetModel(
        {{QStringLiteral("Учетная запись"), QStringLiteral("Фамилия"), QStringLiteral("Имя")},
         {clean, QStringLiteral("Проверка"), QStringLiteral("Окна")},
         {QStringLiteral("a[b"), QStringLiteral("Скобка"), QStringLiteral("Окна")}}));
    // The check runs like a run: busy, with the start disabled, until it ends.
    QTest::mouseClick(part<QPushButton>("BtnCheck"), Qt::LeftButton);
    EXPECT_TRUE(part<RunControl>()->isBusy());
    EXPECT_FALSE(options()->userStartButton->isEnabled());
    waitForRun();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.isEmpty(); }, 30000));
    // One planned change from the valid row and one problem from "a[b".
    EXPECT_EQ(
        messages.value(0),
        QStringLiteral("Проверка: изменений в плане: 1, проблем: 1\rСтрок с проблемами: 1, "
                       "они отмечены в таблице.\rПлан изменений и проблемы — в окне «Смотреть "
                       "лог»."));
    SheetTableModel* model = userGrid()->sheetModel();
    // Model row 0, the valid row, has no background; model row 1, the problem row, is marked. The
    // reason is in row 1's account tooltip.
    EXPECT_FALSE(model->data(model->index(0, 1), Qt::BackgroundRole).isValid());
    EXPECT_TRUE(model->data(model->index(1, 1), Qt::BackgroundRole).isValid());
    EXPECT_EQ(model->data(model->index(1, 0), Qt::ToolTipRole).toString(),
              QStringLiteral("В имени учетной записи «a[b» недопустимый знак «[»"));
    const QString log = logWindow()->text();
    EXPECT_TRUE(
        log.startsWith(QStringLiteral("Строка 1: USER: создать CN=Проверка Окна,") + testOu))
        << log.toStdString();
    EXPECT_TRUE(
        log.contains(QStringLiteral("Строка 2, a[b: В имени учетной записи «a[b» недопустимый "
                                    "знак «[»")));
    // The check created nothing: reading the planned DN throws.
    EXPECT_THROW(read(QStringLiteral("CN=Проверка Окна,") + testOu, {"1.1"}), DirectoryError);
    // Mended in the grid, the row loses its mark.
    model->setData(model->index(1, 0), QStringLiteral("ab"), Qt::EditRole);
    EXPECT_FALSE(model->data(model->index(1, 1), Qt::BackgroundRole).isValid());
    EXPECT_EQ(model->markedRowCount(), 0);
}

TEST_F(WindowRunTest, ARunFromTheWindowIsTakenBackOnlyAfterItsPlanIsConfirmed) {
    const QString name = uniqueName(QStringLiteral("wu")).left(20);
    window->showUserSheet(SheetModel(
        {{QStringLiteral("Учетная запись"), QStringLiteral("Фамилия"), QStringLiteral("Имя")},
         {name, QStringLiteral("Отмена"), QStringLiteral("Окна")}}));
    QTest::mouseClick(options()->userStartButton, Qt::LeftButton);
    waitForRun();
    // The run's journal is recorded in journals once written; its path picks the run in the undo
    // dialog.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !journals.isEmpty(); }, 30000));
    const QString dn = QStringLiteral("CN=Отмена Окна,") + testOu;
    ASSERT_NO_THROW(read(dn, {"1.1"}));
    messages.clear();
    // Each time the undo dialog opens, this run's journal is chosen and its plan asked for.
    const DialogAnswer<UndoDialog> choice(
        [&](UndoDialog* dialog) { ChooseRun(dialog, journals.last()); });
    QStringList plans; // each plan shown: its counts, then its lines
    bool confirm = false;
    // Runs for each plan shown; confirm decides whether Undo is clicked or the plan is closed.
    const DialogAnswer<UndoPlanDialog> answer([&](UndoPlanDialog* dialog) {
        plans << dialog->findChild<QLabel*>(QStringLiteral("UndoPlanCounts"))->text()
              << dialog->findChild<QPlainTextEdit*>(QStringLiteral("UndoPlanLines"))->toPlainText();
        // The account must still exist whenever a plan is shown.
        EXPECT_NO_THROW(read(dn, {"1.1"})) << "changed before it was confirmed";
        auto* undo = dialog->findChild<QPushButton*>(QStringLiteral("BtnUndoConfirm"));
        EXPECT_TRUE(undo->isEnabled());
        if (confirm) {
            undo->click();
        } else {
            dialog->reject();
        }
    });

    // Closing the plan changes nothing.
    QTest::mouseClick(part<QPushButton>("BtnUndo"), Qt::LeftButton);
    waitForRun();
    // The first opening adds two entries: the counts label and the plan lines.
    ASSERT_EQ(plans.size(), 2);
    EXPECT_TRUE(plans[0].startsWith(QStringLiteral("Будет отменено: 1.")))
        << plans[0].toStdString();
    EXPECT_EQ(plans[1], QStringLiteral("USER: %1 (будет удалён)").arg(dn));
    EXPECT_FALSE(part<RunControl>()->isBusy());
    EXPECT_NO_THROW(read(dn, {"1.1"}));
    // No message follows a closed plan.
    EXPECT_TRUE(messages.isEmpty());

    confirm = true;
    QTest::mouseClick(part<QPushButton>("BtnUndo"), Qt::LeftButton);
    waitForRun();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.isEmpty(); }, 30000));
    // Counts of taken back, left and failed: 1, 0, 0.
    EXPECT_EQ(messages.value(0), QStringLiteral("Отменено: 1, оставлено: 0, не удалось: 0"));
    EXPECT_EQ(
        logWindow()->text(),
        QStringLiteral("USER: %1 (удалён)\nОтменено: 1, оставлено: 0, не удалось: 0").arg(dn));
    EXPECT_THROW(read(dn, {"1.1"}), DirectoryError);
}

TEST_F(WindowRunTest, AnAccountChangedAfterTheRunIsTakenBackOnlyAfterASecondYes) {
    const QString name = uniqueName(QStringLiteral("wf")).left(20);
    window->showUserSheet(SheetModel(
        {{QStringLiteral("Учетная запись"), QStringLiteral("Фамилия"), QStringLiteral("Имя")},
         {name, QStringLiteral("Изменён"), QStringLiteral("Позже")}}));
    QTest::mouseClick(options()->userStartButton, Qt::LeftButton);
    waitForRun();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !journals.isEmpty(); }, 30000));
    const QString dn = QStringLiteral("CN=Изменён Позже,") + testOu;
    // Changing description after the run makes the undo plan keep the account rather than delete
    // it.
    DirectoryObject user = directory->bindByMoniker(pathOf(dn));
    user.put(QStringLiteral("description"), QStringLiteral("после запуска"));
    user.setInfo();
    const DialogAnswer<UndoDialog> choice(
        [&](UndoDialog* dialog) { ChooseRun(dialog, journals.last()); });

    // The plan says why the account stays, and how it would go after all;
    // the dialog asks again before that, and a no keeps it open.
    const QString question = QStringLiteral("Объекты, изменённые после запуска (1)");
    // Only the force question is held; the final counts still come through to messages.
    holdMessage = [&](const QString& text) { return text.startsWith(question); };
    bool secondYes = false;
    // Answers the force question by role: No the first time, Yes after secondYes is set.
    const DialogAnswer<QMessageBox> second(
        [&](QMessageBox* box) {
            for (QAbstractButton* button : box->buttons()) {
                if (box->buttonRole(button) ==
                    (secondYes ? QMessageBox::YesRole : QMessageBox::NoRole)) {
                    button->click();
                }
            }
        },
        QStringLiteral("UndoForceQuestion"));
    QString shown;
    const DialogAnswer<UndoPlanDialog> answer([&](UndoPlanDialog* dialog) {
        shown = dialog->findChild<QPlainTextEdit*>(QStringLiteral("UndoPlanLines"))->toPlainText();
        // nothing else to take back
        EXPECT_FALSE(
            dialog->findChild<QPushButton*>(QStringLiteral("BtnUndoConfirm"))->isEnabled());
        // Force is clicked twice: the first No must leave the plan open, the second Yes takes the
        // account back.
        auto* force = dialog->findChild<QPushButton*>(QStringLiteral("BtnUndoForce"));
        ASSERT_TRUE(force->isEnabled());
        force->click();
        EXPECT_TRUE(dialog->isVisible()) << "a no closed the plan";
        secondYes = true;
        force->click();
    });
    QTest::mouseClick(part<QPushButton>("BtnUndo"), Qt::LeftButton);
    waitForRun();
    // The plan line names the changed attribute and says the account stays unless forced.
    EXPECT_EQ(shown, QStringLiteral("USER: %1 (изменён после запуска: description; оставлен, "
                                    "«Отменить и оставленное» отменит)")
                         .arg(dn));
    // The force question was asked on each of the two clicks.
    EXPECT_EQ(second.answered(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.isEmpty(); }, 30000));
    EXPECT_EQ(messages.last(), QStringLiteral("Отменено: 1, оставлено: 0, не удалось: 0"));
    EXPECT_THROW(read(dn, {"1.1"}), DirectoryError);
}

TEST_F(WindowRunTest, ARunsJournalNamesTheWorkbookItsRowsCameFrom) {
    const QString users = folder.filePath(QStringLiteral("Сотрудники.xlsx"));
    const QString groups = folder.filePath(QStringLiteral("Группы.xlsx"));
    const QString name = uniqueName(QStringLiteral("wb")).left(20);
    WriteWorkbook(users, {{QStringLiteral("Учетная запись"), QStringLiteral("Фамилия"),
                           QStringLiteral("Имя")},
                          {name, QStringLiteral("Книга"), QStringLiteral("Своя")}});
    WriteWorkbook(groups, {{QStringLiteral("Название"), QStringLiteral("Тип группы")},
                           {QStringLiteral("Книжная"), QStringLiteral("Global Security Group")}});
    // The group workbook is loaded last; the user run still came from the other.
    for (const QString& path : {users, groups}) {
        // A new file answer for each load; it goes out of scope once that load has ended.
        const FileChoice choice(path);
        QTest::mouseClick(options()->loadButton, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isImportBusy(); }, 30000));
    }
    // The user tab is made current, so the user run starts from the users workbook, not the groups
    // one loaded last.
    tabs()->setCurrentIndex(0);
    QTest::mouseClick(options()->userStartButton, Qt::LeftButton);
    waitForRun();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !journals.isEmpty(); }, 30000));
    // Other tests' runs write journals beside it: this run's is found by its name.
    std::optional<JournalSummary> ours;
    // Up to 1000 recent journals from the folder of this run's journal, matched by file identity.
    for (const JournalSummary& summary :
         RecentJournals(QFileInfo(journals.last()).absolutePath(), 1000)) {
        if (QFileInfo(summary.path) == QFileInfo(journals.last())) {
            ours = summary;
        }
    }
    ASSERT_TRUE(ours.has_value());
    // The journal names the users workbook even though the groups workbook was loaded after it.
    EXPECT_EQ(ours->workbook, users);
    EXPECT_TRUE(ours->text().contains(
        QStringLiteral("пользователи, создание учетных записей, Сотрудники.xlsx")))
        << ours->text().toStdString();
}

TEST_F(WindowRunTest, TheRowsARunCouldNotDoAreSelectedForTheNextRun) {
    const QString good = uniqueName(QStringLiteral("fr")).left(20);
    window->showUserSheet(SheetModel(
        {{QStringLiteral("Учетная запись"), QStringLiteral("Фамилия"), QStringLiteral("Имя")},
         {good, QStringLiteral("Строка"), QStringLiteral("Удачная")},
         {uniqueName(QStringLiteral("fr")).left(20), QString(), QString()}, // no name: fails
         {good, QStringLiteral("Строка"), QStringLiteral("Повтор")}}));     // a taken account
    // Disabled until a run has left failed rows to select.
    QAction* select = part<QAction>("SelectFailedUsers");
    EXPECT_FALSE(select->isEnabled());
    QTest::mouseClick(options()->userStartButton, Qt::LeftButton);
    waitForRun();
    ASSERT_TRUE(select->isEnabled());
    select->trigger();
    SheetGrid* grid = userGrid();
    // Grid row 1, the created account, stays unselected; rows 2 (no name) and 3 (a taken account)
    // are selected.
    EXPECT_FALSE(grid->isGridRowSelected(1));
    EXPECT_TRUE(grid->isGridRowSelected(2));
    EXPECT_TRUE(grid->isGridRowSelected(3));
    EXPECT_EQ(grid->selectedGridRowCount(), 2);
    // Another sheet makes the numbers stale.
    window->showUserSheet(SheetModel({{QStringLiteral("Учетная запись")}, {good}}));
    EXPECT_FALSE(select->isEnabled());
}

// Without a Kerberos ticket a run asks for a sign-in; cancelled, it starts
// nothing and leaves no journal behind in the list of runs to undo.
TEST_F(WindowRunTest, ACancelledSignInLeavesNoJournal) {
    // The ticket cache is saved and pointed at a path that does not exist, so no ticket is found.
    // Restore puts it back on every way out.
    const QByteArray ticketCache = qgetenv("KRB5CCNAME");
    qputenv("KRB5CCNAME", "FILE:/nonexistent/kestrane-no-ticket");
    struct Restore {
        QByteArray cache;
        ~Restore() { qputenv("KRB5CCNAME", cache); }
    } restore{ticketCache};
    const QString users = folder.filePath(QStringLiteral("users.xlsx"));
    WriteWorkbook(users, {{QStringLiteral("Учетная запись"), QStringLiteral("Фамилия")},
                          {uniqueName(QStringLiteral("ns")).left(20), QStringLiteral("Отмена")}});
    const FileChoice choice(users);
    QTest::mouseClick(options()->loadButton, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isImportBusy(); }, 30000));

    // The journal files before the run, to compare with afterwards.
    const QDir journalFolder(RunJournal::defaultFolder());
    const QStringList before = journalFolder.entryList({QStringLiteral("*.journal")});
    bool asked = false;
    // Fires once the click below enters its event loop. It waits for a modal widget, records
    // whether it is the sign-in dialog, then rejects it.
    QTimer::singleShot(0, [&] {
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget() != nullptr, 10000);
        QWidget* dialog = QApplication::activeModalWidget();
        asked = dialog->objectName() == QStringLiteral("SignInDialog");
        QMetaObject::invokeMethod(dialog, "reject");
    });
    tabs()->setCurrentIndex(0);
    QTest::mouseClick(options()->userStartButton, Qt::LeftButton);
    // asked is read right after the click, so the sign-in is expected to be shown and closed
    // before the click returns.
    EXPECT_TRUE(asked);
    EXPECT_FALSE(window->isWorkBusy());
    // The cancelled sign-in left the journal folder's list of files as it was.
    EXPECT_EQ(journalFolder.entryList({QStringLiteral("*.journal")}), before);
}
