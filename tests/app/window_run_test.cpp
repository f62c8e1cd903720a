#include "app/domain_tree_frame.h"
#include "app/log_window.h"
#include "app/option_panel.h"
#include "app/run_control.h"
#include "app/sheet_grid.h"
#include "tests/support/window_test.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

using WindowRunTest = WindowTest;

const QString Sep = QStringLiteral("-------------------------------------");

} // namespace

TEST_F(WindowRunTest, UserRunAndGroupRunFromTheWindow) {
    const QString first = uniqueName(QStringLiteral("win")).left(20);
    const QString second = uniqueName(QStringLiteral("win")).left(20);
    window->showUserSheet(SheetModel(
        {{QStringLiteral("Учетная запись"), QStringLiteral("Фамилия"), QStringLiteral("Имя")},
         {first, QStringLiteral("Окно"), QStringLiteral("Первый")},
         {second, QStringLiteral("Окно"), QStringLiteral("Второй")}}));
    window->findChild<QCheckBox*>(QStringLiteral("CBFamily"))->setChecked(true);
    QPushButton* start = window->options()->userStartButton;
    QTest::mouseClick(start, Qt::LeftButton);
    EXPECT_TRUE(window->runControl()->isBusy());
    EXPECT_FALSE(start->isEnabled());
    EXPECT_FALSE(window->options()->groupStartButton->isEnabled()); // a second start is refused
    waitForRun();
    EXPECT_EQ(messages, QStringList{QStringLiteral(
                            "Готово!\r\rПользователей создано: 2\rПользователей пропущено: 0")});
    EXPECT_EQ(window->logWindow()->text(),
              QStringList({Sep, QStringLiteral("USER: %1 (создан)").arg(first), Sep,
                           QStringLiteral("USER: %1 (создан)").arg(second), Sep})
                  .join(QLatin1Char('\n')));
    EXPECT_TRUE(start->isEnabled());
    EXPECT_EQ(QString::fromUtf8(
                  read(QStringLiteral("CN=Окно Первый,") + testOu, {"sn"}).values("sn").value(0)),
              QStringLiteral("Окно"));

    const QString group = QStringLiteral("Окно-") + uniqueName(QStringLiteral("g")).mid(2, 8);
    window->showGroupSheet(SheetModel(
        {{QStringLiteral("Название"), QStringLiteral("Тип группы"), QStringLiteral("Описание"),
          QStringLiteral("Distinguished Name")},
         {group, QStringLiteral("Global Security Group"), QStringLiteral("Из окна"), QString()}}));
    window->tabs()->setCurrentIndex(1);
    const QString userLog = window->logWindow()->text();
    messages.clear();
    logWhileAsked.clear();
    QTest::mouseClick(window->options()->groupStartButton, Qt::LeftButton);
    waitForRun();
    EXPECT_EQ(messages,
              QStringList{QStringLiteral("Готово!\r\rГрупп создано: 1\rГрупп пропущено: 0")});
    // The log window takes the run's log only once its summary was closed.
    EXPECT_EQ(logWhileAsked, QStringList{userLog});
    EXPECT_EQ(window->logWindow()->text(),
              QStringList({Sep, QStringLiteral("GROUP: %1 (создана)").arg(group), Sep})
                  .join(QLatin1Char('\n')));
}

TEST_F(WindowRunTest, ContextMenuRunTakesTheSelectedRowsAndClosingWaitsForTheRun) {
    SheetRows rows = {
        {QStringLiteral("Учетная запись"), QStringLiteral("Фамилия"), QStringLiteral("Имя")}};
    for (int i = 1; i <= 4; ++i) {
        rows.push_back({uniqueName(QStringLiteral("sel")).left(20), QStringLiteral("Выбор"),
                        QString::number(i)});
    }
    window->showUserSheet(SheetModel(rows));
    SheetGrid* grid = window->userGrid();
    grid->selectionModel()->select(grid->sheetModel()->index(1, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    grid->selectionModel()->select(grid->sheetModel()->index(3, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    window->userRunItem()->trigger();
    waitForRun();
    EXPECT_EQ(window->logWindow()->text(),
              QStringList({Sep, QStringLiteral("USER: %1 (создан)").arg(rows[2][0]), Sep,
                           QStringLiteral("USER: %1 (создан)").arg(rows[4][0]), Sep})
                  .join(QLatin1Char('\n')));

    // Closing the window during a run asks it to stop; the window closes once it has ended.
    grid->clearSelection();
    QTest::mouseClick(window->options()->userStartButton, Qt::LeftButton);
    ASSERT_TRUE(window->runControl()->isBusy());
    window->close();
    EXPECT_TRUE(window->isVisible()); // the close waits for the run
    waitForRun();
    QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 10000);
}

TEST_F(WindowRunTest, StartOuListFillsOnceAndTheTreePicksANode) {
    const QString top = testOu.section(QLatin1Char(','), 0, 0).mid(3);
    for (const auto& [parent, name] :
         {std::pair{testOu, QStringLiteral("Top")},
          std::pair{QStringLiteral("OU=Top,") + testOu, QStringLiteral("Sub")}}) {
        DirectoryObject ou =
            directory->bindByMoniker(pathOf(parent))
                .create(QStringLiteral("organizationalUnit"), QStringLiteral("OU=") + name);
        ou.setInfo();
    }
    QComboBox* startOu = window->options()->startOuBox;
    startOu->setEditText(QString());
    focusStartOuList();
    const QString sub = QStringLiteral("OU=Sub,OU=Top,") + testOu;
    EXPECT_GE(startOu->findText(sub), 0);
    const int count = startOu->count();
    window->loadOuList();
    EXPECT_EQ(startOu->count(), count); // fetched once a program run

    QToolButton* treeButton = window->options()->treeButton;
    QTest::mouseClick(treeButton, Qt::LeftButton);
    DomainTreeFrame* frame = window->treeFrame();
    QTRY_VERIFY_WITH_TIMEOUT(!frame->isHidden(), 30000);
    EXPECT_EQ(frame->geometry(), QRect(16, 125, 240, 300));
    QTreeWidgetItem* node =
        findNode(frame->treeView(), {top, QStringLiteral("Top"), QStringLiteral("Sub")});
    ASSERT_NE(node, nullptr);
    frame->treeView()->setCurrentItem(node);
    Q_EMIT frame->treeView()->itemDoubleClicked(node, 0);
    EXPECT_EQ(startOu->currentText(), sub);
    EXPECT_TRUE(frame->isHidden());

    QTest::mouseClick(treeButton, Qt::LeftButton);
    EXPECT_FALSE(frame->isHidden()); // built once: opening needs no fetch
    QTest::mouseClick(treeButton, Qt::LeftButton);
    EXPECT_TRUE(frame->isHidden());

    window->options()->domainEdit->clear();
    QTest::mouseClick(treeButton, Qt::LeftButton);
    QTRY_COMPARE(messages, QStringList{QStringLiteral("Вы не указали имя домена")});
}
