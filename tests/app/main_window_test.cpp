/*
 * Checks the main window's controls and the smaller windows around it (directory sign-in, undo
 * choice and plan, log) by setting widgets directly and reading their state back. Each test gets a
 * fresh temporary folder in init; openWindow builds a window on a settings file in that folder and
 * shows it, and cleanup destroys it. Tests about saved settings close one window and open another
 * on the same file to see what the first wrote. Controls wraps a shown window so the WindowParts
 * lookups by object name (part<T>, tabs, grids, the column panel) search it, and sheetWith builds
 * synthetic sheets for showUserSheet and showGroupSheet.
 */
#include "app/column_panel.h"
#include "app/directory_sign_in.h"
#include "app/log_window.h"
#include "app/main_window.h"
#include "app/mode_texts.h"
#include "app/option_panel.h"
#include "app/run_control.h"
#include "app/russian_translations.h"
#include "app/sheet_grid.h"
#include "app/undo_dialog.h"
#include "app/undo_plan_dialog.h"
#include "sheet/column_tables.h"
#include "tests/support/window_parts.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <memory>

namespace {

// The controls a test looks at, found by their names as the window gives them.
struct Controls final : WindowParts {
    // Holds only a reference: the window must outlive the Controls built on it.
    explicit Controls(MainWindow& shown) : window(shown) {}
    const QWidget& partsWindow() const override { return window; }
    QCheckBox* box(const char* name) const { return part<QCheckBox>(name); }
    // Fetches the control as a plain QWidget, which is all isEnabled needs.
    bool enabled(const char* name) const { return part<QWidget>(name)->isEnabled(); }

    MainWindow& window;
};

// Returns `objects` + 1 rows: the headers, then rows whose cells are each header followed by the
// row number. For example, sheetWith(2, {"A", "B"}) gives {A, B}, {A1, B1}, {A2, B2}.
SheetRows sheetWith(int objects, const QStringList& headers) {
    SheetRows rows{headers};
    for (int i = 1; i <= objects; ++i) {
        QStringList row;
        for (const QString& header : headers) {
            row << header + QString::number(i);
        }
        rows.push_back(row);
    }
    return rows;
}

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> folder_;
    std::unique_ptr<MainWindow> window_;

    QString settingsPath() const { return folder_->filePath(QStringLiteral("settings.ini")); }
    // Assigning the new window destroys any window opened before, so a reference returned by an
    // earlier call is no longer valid afterwards.
    MainWindow& openWindow() {
        window_ = std::make_unique<MainWindow>(settingsPath());
        window_->show();
        return *window_;
    }

private Q_SLOTS:
    // The window is opened by each test through openWindow, so tests that build their own dialogs
    // never create a main window.
    void init() { folder_ = std::make_unique<QTemporaryDir>(); }
    void cleanup() { window_.reset(); }

    void startsInTheCreationMode() {
        Controls c(openWindow());
        // Mode index 0 is the creation mode the window starts in.
        QCOMPARE(c.part<QComboBox>("CBCreate")->currentIndex(), 0);
        QCOMPARE(c.window.windowTitle(), QStringLiteral("Kestrane (v.1.2.1)"));
        QCOMPARE(c.part<QPlainTextEdit>("Memo1")->toPlainText(), ModeText::Descriptions[0]);
        // The warning's words as they stand; only the lines flow with the box's width.
        QCOMPARE(c.part<QPlainTextEdit>("Memo2")->toPlainText().remove(QLatin1Char('\n')),
                 ModeText::GroupWarning.join(QString()));
        for (const char* on : {"sSpinEdit1", "CBPass", "EditPass", "CBSymbols", "ComboBox2",
                               "sSpeedButton2", "Memo2"}) {
            QVERIFY2(c.enabled(on), on);
        }
        for (const char* off : {"CBSetPass", "CBGroup", "CBAddGroup", "Label10"}) {
            QVERIFY2(!c.enabled(off), off);
        }
        QVERIFY(c.box("CBSetPass")->isChecked());
        QVERIFY(!c.box("CBGroup")->isChecked());
        // Default generated password length.
        QCOMPARE(c.part<QSpinBox>("sSpinEdit1")->value(), 6);
        QCOMPARE(c.part<QLineEdit>("EditPass")->text(), QString()); // no password is built in
        QCOMPARE(c.part<QLineEdit>("EditPass")->echoMode(), QLineEdit::PasswordEchoOnEdit);
        // A typed password must be changed at the first sign-in; a generated one need not.
        QVERIFY(c.box("CBMustChange")->isChecked() && c.enabled("CBMustChange"));
        // Ticking generation clears "must change" and unticking sets it again: the box follows the
        // generation switch.
        c.box("CBPass")->setChecked(true);
        QVERIFY(!c.box("CBMustChange")->isChecked());
        c.box("CBPass")->setChecked(false);
        QVERIFY(c.box("CBMustChange")->isChecked());
        // With no sheet loaded, the run item asks for a sheet first.
        QCOMPARE(c.userRunItem()->text(), ModeText::LoadFirst);
        QVERIFY(!c.enabled("BtnStop")); // offered only while a run is busy
        QVERIFY(c.part<QWidget>("AdvCircularProgress1")->isHidden());
    }

    void modeTableAndCouplings() {
        Controls c(openWindow());
        auto* mode = c.part<QComboBox>("CBCreate");
        // Update: the password switch clears, and with it the password controls go off.
        mode->setCurrentIndex(3);
        QVERIFY(!c.box("CBSetPass")->isChecked());
        for (const char* off : {"EditPass", "CBPass", "CBSymbols", "ComboBox2", "sSpeedButton2",
                                "CBAddGroup", "Memo2"}) {
            QVERIFY2(!c.enabled(off), off);
        }
        QVERIFY(c.enabled("sSpinEdit1"));
        // Re-ticking the password switch in update mode brings back only the password controls;
        // the group controls stay off.
        c.box("CBSetPass")->setChecked(true);
        QVERIFY(c.enabled("EditPass") && c.enabled("CBPass") && c.enabled("CBSymbols"));
        QVERIFY(!c.enabled("ComboBox2") && !c.enabled("sSpeedButton2"));

        // Generation disables the typed password and enables the length.
        mode->setCurrentIndex(0);
        c.box("CBPass")->setChecked(true);
        QVERIFY(!c.enabled("EditPass") && c.enabled("Label10") && c.enabled("sSpinEdit1"));
        // Switching away and back re-applies the mode panel's own enabling, which the check below
        // shows overrides the generation tick.
        mode->setCurrentIndex(1);
        mode->setCurrentIndex(0);
        QVERIFY(
            c.enabled("EditPass")); // the mode panel enables it again while generation stays ticked
        QVERIFY(c.box("CBPass")->isChecked());
        c.box("CBPass")->setChecked(false);
        QVERIFY(c.enabled("EditPass") && !c.enabled("Label10"));

        // Group membership in a restore mode.
        mode->setCurrentIndex(2);
        c.box("CBAddGroup")->setChecked(true);
        QVERIFY(!c.enabled("ComboBox2"));
        QVERIFY(c.box("CBGroup")->isChecked() && c.enabled("CBGroup"));
        mode->setCurrentIndex(0);
        QVERIFY(c.enabled("ComboBox2"));
        QVERIFY(!c.box("CBGroup")->isChecked() && !c.enabled("CBGroup"));
        // Leaving the mode disables CBAddGroup but keeps its tick, so mode 1 below finds it ticked
        // and enabled again.
        QVERIFY(!c.enabled("CBAddGroup") && c.box("CBAddGroup")->isChecked());
        mode->setCurrentIndex(1);
        QVERIFY(c.enabled("CBAddGroup") && c.box("CBAddGroup")->isChecked());
        QVERIFY(c.enabled("ComboBox2") && !c.box("CBGroup")->isChecked());
        QCOMPARE(c.part<QPlainTextEdit>("Memo1")->toPlainText(), ModeText::Descriptions[1]);
    }

    void groupsTabDefersThePanelAndCaptionsFollowLoadedGrids() {
        Controls c(openWindow());
        // Two group objects, counted later by Label6.
        c.window.showGroupSheet(
            SheetModel(sheetWith(2, {QStringLiteral("Название"), QStringLiteral("Тип группы")})));
        c.tabs()->setCurrentIndex(1);
        QVERIFY(c.part<QPushButton>("BtnStart2")->isVisible() &&
                !c.part<QPushButton>("BtnStart")->isVisible());
        // The mode changes while the groups tab is current, so the description waits until the
        // users tab comes back.
        c.part<QComboBox>("CBCreate")->setCurrentIndex(3);
        QCOMPARE(c.part<QPlainTextEdit>("Memo1")->toPlainText(),
                 ModeText::Descriptions[0]); // not yet
        c.tabs()->setCurrentIndex(0);
        QCOMPARE(c.part<QPlainTextEdit>("Memo1")->toPlainText(), ModeText::Descriptions[3]);
        // The group run item follows the update mode chosen above once the panel catches up.
        QCOMPARE(c.groupRunItem()->text(), ModeText::NoGroupUpdate);
        QCOMPARE(c.userRunItem()->text(), ModeText::LoadFirst); // the user grid is empty
        QCOMPARE(c.part<QLabel>("Label6")->text(), QStringLiteral("2"));
    }

    void columnBoxesShowAndHideTheirColumns() {
        Controls c(openWindow());
        c.window.showUserSheet(SheetModel(
            sheetWith(3, {QStringLiteral("Учетная запись"), QStringLiteral("Фамилия"),
                          QStringLiteral("IP Телефон"), QStringLiteral("Членство в группах"),
                          QStringLiteral("Distinguished Name")})));
        SheetGrid* grid = c.userGrid();
        c.box("CBFamily")->setChecked(true);
        QVERIFY(!grid->isColumnHidden(1));
        c.box("CBFamily")->setChecked(false);
        QVERIFY(grid->isColumnHidden(1));
        // Ticking a box whose column the sheet lacks still keeps the tick; only the grid has
        // nothing to show or hide.
        c.box("CBMiddleName")->setChecked(true); // no such column: nothing changes
        QVERIFY(c.box("CBMiddleName")->isChecked());

        // The master box ticks every selectable box, checked one by one below.
        c.box("CBAll")->setChecked(true);
        for (const UserColumn* column : SelectableUserColumns()) {
            QVERIFY2(c.columns()->isTicked(column->box), qPrintable(column->box));
        }
        QVERIFY(!grid->isColumnHidden(2)); // "IP Телефон" through the box captioned "IP телефон"
        c.box("CBAll")->setChecked(false);
        // Clearing the master box hides the surname and phone columns, while columns 0, 3 and 4
        // stay shown.
        QVERIFY(grid->isColumnHidden(1) && grid->isColumnHidden(2));
        QVERIFY(!grid->isColumnHidden(0) && !grid->isColumnHidden(3) && !grid->isColumnHidden(4));
        // The account box stays ticked and cannot be changed.
        QVERIFY(c.box("CBSAM")->isChecked() && !c.enabled("CBSAM"));
        QVERIFY(c.part<QWidget>("AdvCircularProgress1")->isHidden());
    }

    void wheelScrollsTheColumnPanelOnlyOnTheUsersTab() {
        Controls c(openWindow());
        // At 400 pixels high the panel's boxes overflow, so its scroll bar gets a range above
        // zero.
        c.window.resize(956, 400); // the panel's boxes no longer fit
        QApplication::processEvents();
        QScrollBar* bar = c.columns()->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        const auto turn = [&](int delta) {
            QWidget* viewport = c.columns()->viewport();
            const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
            // A wheel event at the centre of the viewport; the sign of `delta` sets the direction.
            QWheelEvent wheel(at, viewport->mapToGlobal(at), {}, {0, delta}, Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewport, &wheel);
        };
        turn(-120);
        // One notch of -120 scrolls down by one single step, and +120 returns to the top.
        QCOMPARE(bar->value(), bar->singleStep());
        turn(120);
        QCOMPARE(bar->value(), 0);
    }

    void settingsRoundTripAndFirstCloseFormat() {
        {
            Controls c(openWindow());
            QCOMPARE(c.part<QLineEdit>("Edit1")->text(), QString());
            c.part<QLineEdit>("Edit1")->setText(QStringLiteral("Corp.Local"));
            c.part<QLineEdit>("EditUPN")->setText(QStringLiteral("@corp.local"));
            // Closing writes the settings file; the block ends the Controls before the file is
            // read.
            c.window.close();
        }
        QFile file(settingsPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines =
            QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Blank lines are skipped, so the count covers section headers and keys only.
        QCOMPARE(lines.size(), 8); // the prescribed sections, then where the window was left
        QCOMPARE(lines.mid(0, 5),
                 QStringList(
                     {QStringLiteral("[domain]"), QStringLiteral("current domain name=Corp.Local"),
                      QStringLiteral("[UPN suffix]"),
                      QStringLiteral("current UPN suffix=@corp.local"), QStringLiteral("[GRID]")}));
        QCOMPARE(lines[5], QStringLiteral("SETTINGS=1#120#0#1"));
        QCOMPARE(lines[6], QStringLiteral("[window]"));
        QVERIFY(lines[7].startsWith(QStringLiteral("geometry=")));

        // A second window on the same file reads back the domain and the UPN suffix written above.
        Controls again(openWindow());
        QCOMPARE(again.part<QLineEdit>("Edit1")->text(), QStringLiteral("Corp.Local"));
        QCOMPARE(again.part<QLineEdit>("EditUPN")->text(), QStringLiteral("@corp.local"));
    }

    void headerClickSortsIgnoringCaseAndNumbersAsNumbers() {
        Controls c(openWindow());
        c.window.showUserSheet(
            SheetModel({{QStringLiteral("Учетная запись"), QStringLiteral("Телефон")},
                        {QStringLiteral("борис"), QStringLiteral("10")},
                        {QStringLiteral("Анна"), QStringLiteral("9")},
                        {QStringLiteral("вера"), QStringLiteral("100")}}));
        SheetTableModel* model = c.userGrid()->sheetModel();
        // Ignoring case puts "Анна" first and "вера" last, though capitals and lower case would
        // otherwise sort apart.
        model->sort(0, Qt::AscendingOrder);
        QCOMPARE(model->sheet().cell(0, 1), QStringLiteral("Анна"));
        QCOMPARE(model->sheet().cell(0, 3), QStringLiteral("вера"));
        model->sort(1, Qt::AscendingOrder);
        // Compared as numbers, 9 < 10 < 100; compared as text, "10" and "100" would precede "9".
        QCOMPARE(model->sheet().rowCells(1),
                 QStringList({QStringLiteral("Анна"), QStringLiteral("9")}));
        QCOMPARE(model->sheet().cell(1, 3), QStringLiteral("100"));
        QCOMPARE(model->sheet().cell(0, 0),
                 QStringLiteral("Учетная запись")); // the header row stays
    }

    void withoutATicketTheFirstRunAsksOnceForAPassword() {
        // Saved so the end of the test can put it back; pointing the ticket cache at a file that
        // does not exist leaves the sign-in with no ticket to use.
        const QByteArray savedCache = qgetenv("KRB5CCNAME");
        qputenv("KRB5CCNAME", "FILE:/nonexistent/kestrane-no-ticket");
        ProfileFile settings(settingsPath());
        settings.setValue(QStringLiteral("directory"), QStringLiteral("server"),
                          QStringLiteral("ldaps://dc1.corp.local"));
        DirectorySignIn signIn(settings);
        int asked = 0;
        // Fires once the sign-in dialog's own event loop runs, fills in a user and a password, and
        // accepts.
        QTimer::singleShot(0, this, [&asked] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog != nullptr);
            ++asked;
            dialog->findChild<QLineEdit*>(QStringLiteral("EditSignInUser"))
                ->setText(QStringLiteral("admin@corp.local"));
            dialog->findChild<QLineEdit*>(QStringLiteral("EditSignInPassword"))
                ->setText(QStringLiteral("s3cret"));
            dialog->accept();
        });
        // The first call has no ticket, so it shows the dialog.
        const auto first = signIn.settingsFor(nullptr);
        QCOMPARE(asked, 1);
        QVERIFY(first.has_value());
        QCOMPARE(first->authentication, DirectorySettings::Authentication::Simple);
        QCOMPARE(first->user, QStringLiteral("admin@corp.local"));
        QCOMPARE(first->password, QStringLiteral("s3cret"));
        QCOMPARE(first->defaultServer, QStringLiteral("ldaps://dc1.corp.local"));
        // The user name is kept for the next start; the password is not written anywhere.
        QCOMPARE(settings.value(QStringLiteral("directory"), QStringLiteral("user")),
                 QStringLiteral("admin@corp.local"));
        QFile file(settingsPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The password typed in the dialog is nowhere in the settings file.
        QVERIFY(!file.readAll().contains("s3cret"));
        // The second call reuses what the first gathered, so the counter stays at 1.
        const auto second = signIn.settingsFor(nullptr); // no dialog this time
        QCOMPARE(asked, 1);
        QCOMPARE(second->password, QStringLiteral("s3cret"));
        qputenv("KRB5CCNAME", savedCache);
    }

    void nothingOverlapsAndTheGridsTakeTheRoom() {
        Controls c(openWindow());
        OptionPanel* panel = c.options();
        // The longest captions, as the panel shows them.
        panel->progressLabel->setText(QStringLiteral("123456 из 654321"));
        QVERIFY(panel->progressLabel->sizeHint().width() <= panel->progressLabel->width());
        for (const QWidget* control : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (control != panel->progressLabel) {
                QVERIFY2(!control->geometry().intersects(panel->progressLabel->geometry()),
                         qPrintable(control->objectName()));
            }
        }
        // As small as the window lets itself be, every control is whole.
        c.window.resize(200, 150);
        QVERIFY(c.window.width() >= c.window.minimumSizeHint().width());
        QCoreApplication::processEvents();
        for (const QWidget* control : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            // At the minimum size every direct child lies wholly inside the panel.
            QVERIFY2(panel->rect().contains(control->geometry()),
                     qPrintable(control->objectName()));
        }
        QVERIFY(panel->width() >= panel->minimumWidth());
        const QSize small = c.userGrid()->size();
        const int smallPanel = panel->height();
        textsShowWhole(c);
        c.window.resize(1400, 900);
        QCoreApplication::processEvents();
        // The grids take the extra room of a large window: each grows by more than 300 pixels in
        // both directions.
        QVERIFY(c.userGrid()->width() > small.width() + 300);
        QVERIFY(c.userGrid()->height() > small.height() + 300);
        textsShowWhole(c);
        QVERIFY(panel->height() <= smallPanel); // wider texts take fewer lines
    }

    // In every mode the description and the warning show to their last line.
    static void textsShowWhole(Controls& c) {
        auto* modes = c.part<QComboBox>("CBCreate");
        for (int mode = 0; mode < modes->count(); ++mode) {
            modes->setCurrentIndex(mode);
            QCoreApplication::processEvents();
            for (const char* name : {"Memo1", "Memo2"}) {
                const auto* memo = c.part<QPlainTextEdit>(name);
                QVERIFY2(memo->verticalScrollBar()->maximum() == 0, name);
            }
        }
        modes->setCurrentIndex(0);
    }

    void qtsOwnTextsAreRussian() {
        // Installs the Russian translations for Qt's own strings before the window is built, so
        // standard menus and buttons use them.
        QVERIFY(InstallRussianQtTranslations(*QCoreApplication::instance()));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
        Controls c(openWindow());
        // The standard context menu is built by Qt itself and returned to the caller, so the
        // unique_ptr deletes it.
        std::unique_ptr<QMenu> menu(c.part<QLineEdit>("Edit1")->createStandardContextMenu());
        QStringList items;
        for (const QAction* action : menu->actions()) {
            items << action->text();
        }
        QVERIFY2(items.join(QLatin1Char(' ')).contains(QStringLiteral("&Копировать")),
                 qPrintable(items.join(QLatin1Char(' '))));
    }

    void stopStopsNothingButARun() {
        Controls c(openWindow());
        auto* indicator = c.part<QWidget>("AdvCircularProgress1");
        // Other work that shows the indicator (a load, the tree) is not a run:
        // Stop neither hides the indicator nor offers a start before that work ends.
        indicator->show();
        c.part<QPushButton>("BtnStart")->setEnabled(false);
        // Stop is called directly with no run in progress.
        c.window.findChild<RunControl*>()->stop();
        QVERIFY(!indicator->isHidden() && !c.enabled("BtnStart"));
    }

    void undoAsksTwiceAndNeverOnADoubleClick() {
        // A double click on a run only chooses it; the plan comes from the button.
        UndoDialog choose({{QStringLiteral("/j/1.journal"),
                            {},
                            QStringLiteral("users"),
                            QStringLiteral("create"),
                            QStringLiteral("a.xlsx"),
                            3,
                            0}});
        choose.show();
        auto* runs = choose.findChild<QListWidget*>(QStringLiteral("UndoRuns"));
        const QRect first = runs->visualItemRect(runs->item(0));
        QTest::mouseDClick(runs->viewport(), Qt::LeftButton, {}, first.center());
        QVERIFY(choose.isVisible());
        // A double click leaves the dialog open and not accepted.
        QCOMPARE(choose.result(), int(QDialog::Rejected));

        // Enter on the plan closes it without a change.
        UndoPlan plan{
            QStringLiteral("/j/1.journal"), {QStringLiteral("USER: CN=A (будет удалён)")}, {}, {}};
        plan.result.undone = 1;
        plan.result.kept = 1;
        plan.result.forcible = 1;
        UndoPlanDialog confirm(plan);
        confirm.show();
        // Enter on the plan dialog gives the Cancel decision and closes it.
        QTest::keyClick(&confirm, Qt::Key_Return);
        QCOMPARE(confirm.decision(), UndoPlanDialog::Decision::Cancel);
        QVERIFY(!confirm.isVisible());
    }

    void theWindowOpensAsLargeAsItWasLeft() {
        MainWindow& first = openWindow();
        first.resize(1180, 760);
        QCoreApplication::processEvents();
        first.close();
        // Read before the next openWindow, which destroys `first`.
        const QSize left = first.size();
        MainWindow& second = openWindow();
        QCOMPARE(second.size(), left);
        // No password is ever kept.
        QFile settings(settingsPath());
        QVERIFY(settings.open(QIODevice::ReadOnly));
        // The password field's name never appears in the settings file.
        QVERIFY(!settings.readAll().contains("EditPass"));
    }

    void theLogCanBeSearchedCopiedAndSaved() {
        LogWindow log;
        log.setLog({QStringLiteral("USER: a (создан)"),
                    QStringLiteral("USER: b (Объект уже существует)"),
                    QStringLiteral("USER: c (создан)")});
        QVERIFY(log.findNext(QStringLiteral("существует")));
        // The only match was found before, so this second search succeeds by starting from the top
        // again.
        QVERIFY(log.findNext(QStringLiteral("существует"))); // from the top again
        QVERIFY(!log.findNext(QStringLiteral("нет такого")));
        log.findChild<QPushButton*>(QStringLiteral("BtnCopyLog"))->click();
        // The copy button puts the whole log text on the clipboard.
        QCOMPARE(QApplication::clipboard()->text(), log.text());
        const QString path = folder_->filePath(QStringLiteral("log.txt"));
        // An empty string means the save succeeded.
        QCOMPARE(log.saveTo(path), QString());
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // The saved file is the log text with one newline added at the end.
        QCOMPARE(QString::fromUtf8(saved.readAll()), log.text() + QLatin1Char('\n'));
        // Saving into a folder that does not exist returns a non-empty message instead of writing.
        QVERIFY(!log.saveTo(folder_->filePath(QStringLiteral("missing/log.txt"))).isEmpty());
    }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
