/*
 * Drives the main window's workbook import end to end through its real widgets. Each test writes a
 * workbook or a CSV file into a fresh temporary folder, loads it through the load button (with the
 * file dialog answered by FileChoice) or through loadDroppedWorkbook, and waits until isImportBusy
 * turns false. It then checks the grids, column boxes, counters, tabs and the messages shown. A
 * timer started in init polls every 20 ms for a modal QMessageBox, records its text in messages_
 * and accepts it, so no message box blocks a test and the texts can be compared afterwards. The
 * inherited WindowParts lookups (options, columns, grids, tabs) search whatever window partsWindow
 * returns.
 */
#include "app/column_panel.h"
#include "app/main_window.h"
#include "app/mode_texts.h"
#include "app/option_panel.h"
#include "app/sheet_grid.h"
#include "sheet/column_tables.h"
#include "tests/support/dialog_answer.h"
#include "tests/support/encryption_fixture.h"
#include "tests/support/window_parts.h"
#include "tests/support/workbook_fixture.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

class ImportTest : public QObject, WindowParts {
    Q_OBJECT

private:
    // Recreated in each init, so every test writes its workbooks and its settings file where no
    // other test has left any.
    std::unique_ptr<QTemporaryDir> folder_;
    std::unique_ptr<MainWindow> window_;
    // Polls for modal message boxes; connected anew in each init and disconnected in cleanup.
    QTimer answerer_;
    // Texts of every message box the answerer accepted since init, in the order they appeared.
    QStringList messages_;

    // Dereferences window_, so the WindowParts lookups hold only between init and cleanup.
    const QWidget& partsWindow() const override { return *window_; }

    QString path(const char* name) const { return folder_->filePath(QString::fromUtf8(name)); }

    // Loads through the load button, as if the dialog had chosen `file`.
    void loadByButton(const QString& file) {
        // The choice lives until the function returns, so the dialog the click opens is answered
        // with `file`; the wait then allows up to 30 s because the read goes on while the event
        // loop runs.
        const FileChoice choice(file);
        QTest::mouseClick(options()->loadButton, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!window_->isImportBusy(), 30000);
    }

    // Looks a column box up by its object name in the column panel.
    QCheckBox* box(const char* name) const { return columns()->box(QString::fromLatin1(name)); }

private Q_SLOTS:
    void init() {
        folder_ = std::make_unique<QTemporaryDir>();
        // The settings file lies in the test's own folder, so a window never starts from settings
        // another test saved.
        window_ = std::make_unique<MainWindow>(folder_->filePath(QStringLiteral("settings.ini")));
        window_->show();
        messages_.clear();
        // A modal box runs its own event loop inside the window's code; only a timer firing within
        // that loop can reach the box and close it.
        connect(&answerer_, &QTimer::timeout, this, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                messages_ << box->property("messageText").toString();
                box->accept();
            }
        });
        answerer_.start(20);
    }
    void cleanup() {
        answerer_.stop();
        // Without this, the next init would add a second connection and each message would be
        // recorded twice.
        answerer_.disconnect();
        // Destroyed after the timer stops, so the answerer never looks at a window being torn
        // down.
        window_.reset();
    }

    void userSheetIsLoadedTidiedAndCounted() {
        const QString wide = QString(60, QLatin1Char('W'));
        WriteWorkbook(path("users.xlsx"),
                      {{QStringLiteral("Учетная запись"), QStringLiteral("Фамилия"),
                        QStringLiteral("Примечание"), QStringLiteral("IP телефон"),
                        QStringLiteral("Описание"), QStringLiteral("Членство в группах")},
                       {QString(), QStringLiteral("пустая первая ячейка")},
                       {QStringLiteral("ivanov"), QStringLiteral("Иванов"), QStringLiteral("x"),
                        QStringLiteral("1"), wide},
                       {QStringLiteral("petrov"), QStringLiteral("Петров")}});
        // Starting on the groups tab lets the check near the end show that a load by button brings
        // the users tab forward.
        tabs()->setCurrentIndex(1);
        loadByButton(path("users.xlsx"));
        SheetGrid* grid = userGrid();
        // 4 sheet rows written, minus the object row whose first cell is empty, give 3: the header
        // plus ivanov and petrov.
        QCOMPARE(grid->gridRowCount(), 3); // the empty first object row is gone
        // The counter shows objects only: 3 grid rows minus the header give 2.
        QCOMPARE(window_->findChild<QLabel*>(QStringLiteral("Label4"))->text(),
                 QStringLiteral("2"));
        QVERIFY(grid->isColumnHidden(2) &&
                grid->isColumnHidden(3)); // unknown headers, lower-case т included
        QVERIFY(!grid->isColumnHidden(0) && !grid->isColumnHidden(1) && !grid->isColumnHidden(5));
        QCOMPARE(grid->columnWidth(1), 125); // narrow texts: the default plus 5
        QCOMPARE(grid->columnWidth(4), 120); // one text wider than 200 pixels
        QCOMPARE(grid->columnWidth(0), 120);
        // Boxes of known columns the sheet has are ticked; those the sheet lacks are cleared and
        // disabled.
        QVERIFY(box("CBFamily")->isChecked() && box("CBDescription")->isChecked());
        QVERIFY(!box("CBMiddleName")->isChecked() &&
                !box("CBMiddleName")->isEnabled()); // absent: disabled
        QVERIFY(!box("CBCN")->isChecked() && !box("CBCN")->isEnabled());
        QVERIFY(!columns()->masterBox()->isChecked());
        // With a user sheet loaded, the run item offers creation instead of asking for a sheet
        // first.
        QCOMPARE(userRunItem()->text(), ModeText::CreateObjects);
        QCOMPARE(tabs()->currentIndex(), 0);
        // A good sheet raises no message box at all.
        QVERIFY(messages_.isEmpty());
    }

    // Loads a sheet with every known user column, then one with only three, then the full one
    // again, so each box must follow the newest sheet rather than keep its earlier state.
    void everyBoxFollowsEachLoadedSheet() {
        QStringList every;
        for (const UserColumn& column : UserColumns()) {
            every << column.header;
        }
        const QStringList three = {QStringLiteral("Учетная запись"), QStringLiteral("Фамилия"),
                                   QStringLiteral("Имя")};
        // The second row has one "v" per header, so every column holds a value.
        WriteWorkbook(path("every.xlsx"), {every, QStringList(every.size(), QStringLiteral("v"))});
        WriteWorkbook(path("three.xlsx"),
                      {three, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}});
        loadByButton(path("every.xlsx"));
        QVERIFY(box("CBPager")->isChecked() && box("CBPager")->isEnabled());
        // Left ticked, a box would fail every row of the next run on a
        // column the sheet lacks.
        loadByButton(path("three.xlsx"));
        // Checked and enabled must both equal presence; the box name in the failure message tells
        // which box broke.
        for (const UserColumn* column : SelectableUserColumns()) {
            const bool present = three.contains(column->header);
            QVERIFY2(columns()->box(column->box)->isChecked() == present, qPrintable(column->box));
            QVERIFY2(columns()->box(column->box)->isEnabled() == present, qPrintable(column->box));
        }
        QVERIFY(!columns()->masterBox()->isChecked());
        // The master box ticks only what the sheet has.
        columns()->masterBox()->setChecked(true);
        QVERIFY(!box("CBPager")->isChecked());
        columns()->masterBox()->setChecked(false);
        QVERIFY(!box("CBFamily")->isChecked() && box("CBFamily")->isEnabled());
        // Reloading the full sheet enables and ticks CBPager again: a box disabled by one load is
        // not stuck.
        loadByButton(path("every.xlsx"));
        QVERIFY(box("CBPager")->isChecked() && box("CBPager")->isEnabled());
    }

    // A sheet holding every known column ends with the master box ticked.
    void sheetWithEveryColumnTicksTheMasterBox() {
        QStringList headers;
        for (const UserColumn& column : UserColumns()) {
            headers << column.header;
        }
        WriteWorkbook(path("all.xls"), {headers, QStringList(headers.size(), QStringLiteral("v"))});
        // The name says .xls while the content is a newer workbook: read by content.
        loadByButton(path("all.xls"));
        QVERIFY(columns()->masterBox()->isChecked());
        // One header row plus one object row.
        QCOMPARE(userGrid()->gridRowCount(), 2);
    }

    // A sheet carrying both an account column and a group type column is loaded into the user grid
    // and the group grid alike.
    void userAndGroupSheetInOneGoesIntoBothGrids() {
        WriteWorkbook(path("both.xlsx"),
                      {{QStringLiteral("Учетная запись"), QStringLiteral("Тип группы")},
                       {QStringLiteral("x"), QStringLiteral("Global Security Group")}});
        loadByButton(path("both.xlsx"));
        QCOMPARE(userGrid()->gridRowCount(), 2);
        QCOMPARE(groupGrid()->gridRowCount(), 2);
        QCOMPARE(tabs()->currentIndex(), 1); // the group tab ends current
        QCOMPARE(groupGrid()->columnWidth(0), 240);
        QCOMPARE(groupRunItem()->text(), ModeText::CreateGroups);
    }

    void extensionRuleAndAccountNameSpelling() {
        WriteWorkbook(path("first.xlsx"),
                      {{QStringLiteral("Учетная запись")}, {QStringLiteral("kept")}});
        // Puts "kept" into the user grid so the .xlsm load below can be seen to leave it alone.
        loadByButton(path("first.xlsx"));
        // A user sheet in an .xlsm file is not loaded: the grid keeps its content.
        WriteWorkbook(path("macro.xlsm"),
                      {{QStringLiteral("Учетная запись"), QStringLiteral("Тип группы")},
                       {QStringLiteral("new"), QStringLiteral("Global Security Group")}});
        loadByButton(path("macro.xlsm"));
        QCOMPARE(userGrid()->sheetModel()->sheet().cell(0, 1), QStringLiteral("kept"));
        // The same .xlsm file does fill the group grid: the extension rule holds for user sheets
        // only.
        QCOMPARE(groupGrid()->sheetModel()->sheet().cell(0, 1), QStringLiteral("new"));

        // A .csv, as a Linux desk saves it, is loaded like a workbook.
        QFile csv(path("Новые.CSV"));
        QVERIFY(csv.open(QIODevice::WriteOnly));
        // Semicolon separators and CRLF line ends; the check below shows a value with leading
        // zeros stays text, not the number 123.
        csv.write(QStringLiteral("Учетная запись;Фамилия\r\n00123;Иванов\r\n").toUtf8());
        csv.close();
        loadByButton(path("Новые.CSV"));
        QCOMPARE(userGrid()->sheetModel()->sheet().cell(0, 1), QStringLiteral("00123"));
        loadByButton(path("first.xlsx"));

        // "Account name" is a user sheet, but the button's own test wants "Account Name".
        tabs()->setCurrentIndex(1);
        WriteWorkbook(path("english.xlsx"),
                      {{QStringLiteral("Account name")}, {QStringLiteral("smith")}});
        loadByButton(path("english.xlsx"));
        QCOMPARE(userGrid()->sheetModel()->sheet().cell(0, 1), QStringLiteral("smith"));
        QCOMPARE(tabs()->currentIndex(), 1);

        // "Account Name" is no user sheet, yet it takes the button's tab switch.
        userGrid()->setColumnWidth(0, 300);
        WriteWorkbook(path("capital.xlsx"), {{QStringLiteral("Account Name")}});
        loadByButton(path("capital.xlsx"));
        // The capitalised header is rejected as a user sheet with the format message, yet the tab
        // still switches to users.
        QTRY_COMPARE(messages_,
                     QStringList{QStringLiteral("Указанный Excel файл имеет неверный формат!")});
        QCOMPARE(tabs()->currentIndex(), 0);
        userGrid()->showColumn(0); // hidden: its header is no known column
        QCOMPARE(userGrid()->columnWidth(0), 120);
    }

    // The first answer is wrong and the second right, so the dialog must be shown twice, the
    // second time saying the password did not fit.
    void anEncryptedWorkbookAsksForItsPasswordUntilItOpens() {
        WriteWorkbook(path("plain.xlsx"),
                      {{QStringLiteral("Учетная запись")}, {QStringLiteral("secretive")}});
        QFile plain(path("plain.xlsx"));
        QVERIFY(plain.open(QIODevice::ReadOnly));
        WriteEncryptedWorkbook(path("secret.xlsx"), plain.readAll(), QStringLiteral("Пароль-2026"));
        QList<bool> asked; // whether the password before was wrong, each time
        // Kept in a unique_ptr so that replacing it below swaps the answering behaviour for the
        // second load.
        auto answer = std::make_unique<DialogAnswer<QInputDialog>>([&](QInputDialog* dialog) {
            asked << dialog->labelText().startsWith(QStringLiteral("Пароль не подходит"));
            // A failing QCOMPARE inside the lambda only returns from the lambda; the checks on
            // `asked` below still catch a wrong dialog.
            QCOMPARE(dialog->textEchoMode(), QLineEdit::Password);
            dialog->setTextValue(asked.size() == 1 ? QStringLiteral("не тот")
                                                   : QStringLiteral("Пароль-2026"));
            dialog->accept();
        });
        loadByButton(path("secret.xlsx"));
        // Busy alone is not enough: the second prompt comes after the first wrong answer, so the
        // wait also needs two answers.
        QTRY_VERIFY_WITH_TIMEOUT(!window_->isImportBusy() && asked.size() == 2, 30000);
        QTRY_COMPARE(userGrid()->sheetModel()->sheet().cell(0, 1), QStringLiteral("secretive"));
        // false for the first prompt, true for the one after the wrong password.
        QCOMPARE(asked, QList<bool>({false, true}));
        QVERIFY(messages_.isEmpty());

        // Declined: the load ends with why.
        answer = std::make_unique<DialogAnswer<QInputDialog>>(
            [](QInputDialog* dialog) { dialog->reject(); });
        loadByButton(path("secret.xlsx"));
        // Rejecting the prompt ends the load with exactly one message.
        QTRY_COMPARE(messages_.size(), 1);
        QVERIFY2(messages_[0].contains(QStringLiteral("нужен пароль книги")),
                 qPrintable(messages_[0]));
    }

    // The grid is empty, so a count taken as rows minus the header row would read -1; the label
    // must show 0.
    void countNeverNegativeAndNoticesFollowTheLoad() {
        // A user sheet in an .xlsm file leaves the grid as it was: here, empty.
        WriteWorkbook(path("macro.xlsm"), {{QStringLiteral("Учетная запись")}});
        loadByButton(path("macro.xlsm"));
        QCOMPARE(window_->findChild<QLabel*>(QStringLiteral("Label4"))->text(),
                 QStringLiteral("0"));

        // This fixture holds formulas without stored values; the load gives two messages, the
        // format message first, then one naming the cells.
        loadByButton(QStringLiteral(KESTRANE_FIXTURES "/formats/formula-without-values.xlsx"));
        QTRY_COMPARE(messages_.size(), 2);
        QCOMPARE(messages_[0], QStringLiteral("Указанный Excel файл имеет неверный формат!"));
        QVERIFY(messages_[1].contains(QStringLiteral("B16, B17, B18, B19, B20")));
    }

    // Headers that fit neither a user nor a group sheet, then missing files through the button and
    // through a drop; each ends in exactly one message.
    void unusableFilesSayWhyAfterTheButtonAndAfterADrop() {
        WriteWorkbook(path("neither.xlsx"), {{QStringLiteral("Имя"), QStringLiteral("Фамилия")}});
        loadByButton(path("neither.xlsx"));
        QTRY_COMPARE(messages_,
                     QStringList{QStringLiteral("Указанный Excel файл имеет неверный формат!")});
        QCOMPARE(userGrid()->gridRowCount(), 0);

        messages_.clear();
        loadByButton(path("missing.xlsx"));
        QTRY_COMPARE(messages_.size(), 1);
        // The message names the full path of the file that could not be read.
        QVERIFY(messages_[0].contains(path("missing.xlsx")));

        messages_.clear();
        window_->loadDroppedWorkbook(path("missing.xls"));
        QTRY_VERIFY_WITH_TIMEOUT(!window_->isImportBusy(), 10000);
        QTRY_COMPARE(messages_.size(), 1);
        QVERIFY(messages_[0].contains(path("missing.xls")));
    }

    // A read that fails as nobody foresaw (here: memory runs out) fails the
    // load with a message, and the window goes on.
    void anUnforeseenFailureOfTheReadFailsTheLoadNotTheProgram() {
        // Replaces the reader so that every read throws std::bad_alloc, a failure the import has
        // no special case for.
        window_->findChild<WorkbookImport*>()->setReader(
            [](const QString&, const QFont&, const WorkbookReading&) -> ImportedWorkbook {
                throw std::bad_alloc();
            });
        window_->loadDroppedWorkbook(path("any.xlsx"));
        QTRY_VERIFY_WITH_TIMEOUT(!window_->isImportBusy(), 10000);
        QTRY_COMPARE(messages_.size(), 1);
        QVERIFY2(messages_[0].contains(QStringLiteral("непредвиденная ошибка")) &&
                     messages_[0].contains(path("any.xlsx")),
                 qPrintable(messages_[0]));
        // The load button is enabled again, so a further load can start.
        QVERIFY(options()->loadButton->isEnabled());
    }

    void cancelledDialogAndEnterInTheDomainField() {
        // An empty choice stands for a cancelled file dialog.
        const FileChoice cancel{QString()};
        QTest::mouseClick(options()->loadButton, Qt::LeftButton);
        QTest::keyClick(options()->domainEdit, Qt::Key_Return);
        // Both the click and Enter in the domain field opened the file dialog, and each was
        // cancelled.
        QCOMPARE(cancel.answered(), 2);
        // A cancelled dialog starts no import.
        QVERIFY(!window_->isImportBusy());
        QVERIFY(options()->loadButton->isEnabled());
    }

    void bigWorkbookIsReadWhileTheWindowGoesOn() {
        const QStringList headers = {QStringLiteral("Учетная запись"), QStringLiteral("Фамилия"),
                                     QStringLiteral("Имя"), QStringLiteral("Телефон"),
                                     QStringLiteral("Описание")};
        std::vector<QStringList> rows{headers};
        // 20000 object rows make a read long enough for the timer below to fire before it ends.
        for (int i = 1; i <= 20000; ++i) {
            rows.push_back({QStringLiteral("user%1").arg(i), QStringLiteral("Фамилия %1").arg(i),
                            QStringLiteral("Имя"), QString::number(4950000000LL + i),
                            QStringLiteral("Описание строки %1").arg(i)});
        }
        WriteWorkbook(path("big.xlsx"), rows);
        bool windowWentOn = false;
        // A zero-delay timer fires only once the event loop turns; reading isImportBusy then shows
        // the loop ran while the import was still in progress.
        QTimer::singleShot(0, this, [&] { windowWentOn = window_->isImportBusy(); });
        window_->loadDroppedWorkbook(path("big.xlsx"));
        QTRY_VERIFY_WITH_TIMEOUT(!window_->isImportBusy(), 60000);
        QVERIFY(windowWentOn); // the window's events ran while the file was read
        // 20000 object rows plus the header.
        QCOMPARE(userGrid()->gridRowCount(), 20001);
    }

    void dropLoadsWithoutSwitchingTabs() {
        WriteWorkbook(path("dropped.xlsx"),
                      {{QStringLiteral("Учетная запись")}, {QStringLiteral("drop")}});
        tabs()->setCurrentIndex(1);
        window_->loadDroppedWorkbook(path("dropped.xlsx"));
        // Busy right after the call returns: the read goes on in the background.
        QVERIFY(window_->isImportBusy());
        QVERIFY(!options()->loadButton->isEnabled()); // a second start is refused meanwhile
        QTRY_VERIFY_WITH_TIMEOUT(!window_->isImportBusy(), 10000);
        QCOMPARE(userGrid()->gridRowCount(), 2);
        // A drop, unlike the button, leaves the current tab as it was.
        QCOMPARE(tabs()->currentIndex(), 1);
    }
};

QTEST_MAIN(ImportTest)
#include "import_test.moc"
