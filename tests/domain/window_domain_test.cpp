/*
 * Drives the main window with settings that name the domain but no server, since namesServer()
 * returns false for this fixture. The test creates an OU under the test OU and expects it in the
 * start OU list and in the domain tree. It then runs a one-user sheet into that OU and checks the
 * final message and the created account.
 */
#include "app/domain_tree_frame.h"
#include "app/log_window.h"
#include "app/option_panel.h"
#include "sheet/sheet_model.h"
#include "tests/support/window_test.h"

#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// The window with nothing in settings.ini but the domain's name.
class WindowDomainTest : public WindowTest {
protected:
    bool namesServer() const override { return false; }
};

} // namespace

TEST_F(WindowDomainTest, StartOuListTreeAndARunWithNothingConfiguredButTheDomain) {
    DirectoryObject branch =
        directory->bindByMoniker(pathOf(testOu))
            .create(QStringLiteral("organizationalUnit"), QStringLiteral("OU=Филиал"));
    branch.setInfo();
    const QString branchDn = QStringLiteral("OU=Филиал,") + testOu;
    focusStartOuList();
    EXPECT_GE(options()->startOuBox->findData(branchDn), 0);

    QTest::mouseClick(options()->treeButton, Qt::LeftButton);
    // The tree frame appears once it has loaded; the wait allows up to 30 seconds.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !part<DomainTreeFrame>()->isHidden(); }, 30000));
    // The test OU's own name: its first RDN with the three characters "OU=" cut off, the tree node
    // under which the new branch is sought.
    const QString own = testOu.section(QLatin1Char(','), 0, 0).mid(3);
    EXPECT_NE(findNode(part<DomainTreeFrame>()->treeView(), {own, QStringLiteral("Филиал")}),
              nullptr);
    part<DomainTreeFrame>()->hide();

    const QString account = uniqueName(QStringLiteral("dom")).left(20);
    window->showUserSheet(SheetModel(
        {{QStringLiteral("Учетная запись"), QStringLiteral("Фамилия"), QStringLiteral("Имя")},
         {account, QStringLiteral("Домен"), QStringLiteral("Найденный")}}));
    // The branch DN is typed into the editable box as the run's start OU.
    options()->startOuBox->setEditText(branchDn);
    QTest::mouseClick(options()->userStartButton, Qt::LeftButton);
    waitForRun();
    // Message lines are separated by carriage returns, with an empty line after "Готово!".
    EXPECT_EQ(messages, QStringList{QStringLiteral(
                            "Готово!\r\rПользователей создано: 1\rПользователей пропущено: 0")});
    // The user's CN is surname then given name, from the sheet's columns, placed in the typed
    // branch.
    EXPECT_EQ(read(QStringLiteral("CN=Домен Найденный,") + branchDn, {"userAccountControl"})
                  .values("userAccountControl")
                  .value(0),
              "512");
}
