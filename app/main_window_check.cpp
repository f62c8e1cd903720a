#include "app/log_window.h"
#include "app/main_window.h"
#include "app/option_panel.h"
#include "app/run_control.h"
#include "app/sheet_grid.h"

#include <QTabWidget>

void MainWindow::startCheck() {
    if (refuseWhileBusy()) {
        return;
    }
    runControl_->startCheck(tabs_->currentIndex() == 0 ? Grid::Users : Grid::Groups);
}

void MainWindow::onCheckEnded(Grid grid, const RunCheckResult& result) {
    std::map<int, QString> marks;
    for (const PlannedProblem& problem : result.problems) {
        if (problem.row > 0) {
            QString& reasons = marks[problem.row];
            reasons += (reasons.isEmpty() ? QString() : QStringLiteral("\n")) + problem.reason;
        }
    }
    SheetGrid* checked = grid == Grid::Users ? userGrid_ : groupGrid_;
    checked->sheetModel()->setRowProblems(marks);
    QStringList lines = result.plan;
    if (!result.problems.empty()) {
        lines << QStringLiteral("Проблемы:") << result.problemLines();
    }
    lines << result.summary();
    logWindow_->setLog(lines);
    QString text = result.summary();
    if (!marks.empty()) {
        text +=
            QStringLiteral("\rСтрок с проблемами: %1, они отмечены в таблице.").arg(marks.size());
    }
    text += QStringLiteral("\rПлан изменений и проблемы — в окне «Смотреть лог».");
    showMessage(text);
}
