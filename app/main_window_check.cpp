/*
 * The check button and the undoing of a run. startCheck hands the current tab's grid to the run
 * control, and onCheckEnded takes the check's result: it marks the problem rows in that grid,
 * fills the log window with the plan and problems, and reports a summary. Undo takes two steps:
 * askForUndo picks a journal from the recent runs and the run control plans its undo, then
 * onUndoPlanned shows that plan in UndoPlanDialog and starts the real undo only on the user's
 * decision.
 */
#include "app/log_window.h"
#include "app/main_window.h"
#include "app/option_panel.h"
#include "app/run_control.h"
#include "app/sheet_grid.h"
#include "app/undo_dialog.h"
#include "directory/run_journal.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>

void MainWindow::startCheck() {
    if (refuseWhileBusy()) {
        return;
    }
    // Tab index 0 is the Users grid; any other index checks the Groups grid.
    runControl_->startCheck(tabs_->currentIndex() == 0 ? Grid::Users : Grid::Groups);
}

void MainWindow::onCheckEnded(Grid grid, const RunCheckResult& result) {
    // One entry per sheet row; several problems on one row are joined by newlines, so two problems
    // on row 4 give "first\nsecond". Problems whose row is 0 or below belong to no row and reach
    // only the log.
    std::map<int, QString> marks;
    for (const PlannedProblem& problem : result.problems) {
        if (problem.row > 0) {
            QString& reasons = marks[problem.row];
            // The newline goes only before the second and later reasons of a row.
            reasons += (reasons.isEmpty() ? QString() : QStringLiteral("\n")) + problem.reason;
        }
    }
    SheetGrid* checked = grid == Grid::Users ? userGrid_ : groupGrid_;
    checked->sheetModel()->setRowProblems(marks);
    // The log reads: the plan, then the "Проблемы:" heading and problem lines only when there are
    // any, then the summary.
    QStringList lines = result.plan;
    if (!result.problems.empty()) {
        lines << QStringLiteral("Проблемы:") << result.problemLines();
    }
    lines << result.summary();
    logWindow_->setLog(lines);
    QString text = result.summary();
    if (!marks.empty()) {
        // marks.size() counts distinct rows, not problems: three problems on two rows give 2.
        text +=
            QStringLiteral("\rСтрок с проблемами: %1, они отмечены в таблице.").arg(marks.size());
    }
    text += QStringLiteral("\rПлан изменений и проблемы — в окне «Смотреть лог».");
    showMessage(text);
}

QWidget* MainWindow::buildTabCorner() {
    // On the tabs' row, under the start buttons: the check of the current
    // tab's sheet, and taking back a run.
    auto* corner = new QWidget(tabs_);
    auto* layout = new QHBoxLayout(corner);
    layout->setContentsMargins(0, 0, 0, 0);
    checkButton_ = new QPushButton(style()->standardIcon(QStyle::SP_DialogApplyButton),
                                   QStringLiteral("Проверить"), corner);
    checkButton_->setObjectName(QStringLiteral("BtnCheck"));
    checkButton_->setToolTip(QStringLiteral(
        "Проверить лист по домену: план изменений и проблемы строк, ничего не меняя в домене"));
    undoButton_ = new QPushButton(style()->standardIcon(QStyle::SP_ArrowBack),
                                  QStringLiteral("Отменить запуск…"), corner);
    undoButton_->setObjectName(QStringLiteral("BtnUndo"));
    undoButton_->setToolTip(QStringLiteral("Отменить последний запуск по его журналу"));
    layout->addWidget(checkButton_);
    layout->addWidget(undoButton_);
    return corner;
}

void MainWindow::startUndo() {
    if (refuseWhileBusy()) {
        return;
    }
    const QString journal = askForUndo();
    if (!journal.isEmpty()) {
        runControl_->startUndoPlan(journal);
    }
}

void MainWindow::onUndoPlanned(const UndoPlan& plan) {
    // A failed plan shows only its failure text, and a journal with nothing left to undo shows
    // only its summary; neither opens the confirmation dialog.
    if (!plan.failure.isEmpty()) {
        showMessage(plan.failure);
        return;
    }
    if (plan.result.nothingLeft) {
        showMessage(plan.result.summary());
        return;
    }
    const UndoPlanDialog::Decision decision = askToConfirmUndo(plan);
    if (decision != UndoPlanDialog::Decision::Cancel) {
        // Every decision except Cancel starts the undo; the second argument is true only for
        // UndoWithKept.
        runControl_->startUndo(plan.journal, decision == UndoPlanDialog::Decision::UndoWithKept);
    }
}

UndoPlanDialog::Decision MainWindow::askToConfirmUndo(const UndoPlan& plan) {
    UndoPlanDialog dialog(plan, this);
    dialog.exec();
    return dialog.decision();
}

QString MainWindow::askForUndo() {
    const std::vector<JournalSummary> journals = RecentJournals(RunJournal::defaultFolder());
    if (journals.empty()) {
        showMessage(QStringLiteral("Журналов запусков нет: отменять нечего"));
        return {};
    }
    UndoDialog dialog(journals, this);
    // A dismissed dialog gives an empty string, which startUndo takes as no choice.
    return dialog.exec() == QDialog::Accepted ? dialog.chosen() : QString();
}
