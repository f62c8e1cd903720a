/*
 * Implements the job host through which worker jobs read the window's options, column boxes and
 * grids, and drive its message box, progress label, busy indicator and stop button. Every override
 * but appendLog wraps its widget access in onWindowThread. That helper runs the lambda at once
 * when already on the window's thread. Otherwise it posts the lambda there with a blocking queued
 * call and hands back its value. Grid reads go through the chosen grid's sheet model.
 */
#include "app/window_job_host.h"

#include "app/column_panel.h"
#include "app/option_panel.h"
#include "app/sheet_grid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QThread>

// The thread check matters because a blocking queued call made from the window's own thread would
// wait on itself and never return; from any other thread the caller waits until the window's event
// loop has run the call.
template <typename Call> auto WindowJobHost::onWindowThread(Call call) -> decltype(call()) {
    using Result = decltype(call());
    if (QThread::currentThread() == parts_.window->thread()) {
        return call();
    }
    if constexpr (std::is_void_v<Result>) {
        QMetaObject::invokeMethod(parts_.window, call, Qt::BlockingQueuedConnection);
    } else {
        // Result must be default-constructible. The reference capture stays valid because the
        // blocking call returns only after the lambda has written result.
        Result result{};
        QMetaObject::invokeMethod(
            parts_.window, [&] { result = call(); }, Qt::BlockingQueuedConnection);
        return result;
    }
}

// Any value other than Grid::Users selects the group grid.
SheetGrid* WindowJobHost::grid(Grid which) const {
    return which == Grid::Users ? parts_.userGrid : parts_.groupGrid;
}

int WindowJobHost::jobMode() {
    // QComboBox gives -1 here when the box holds no item.
    return onWindowThread([this] { return parts_.options->modeBox->currentIndex(); });
}
QString WindowJobHost::domainName() {
    return onWindowThread([this] { return parts_.options->domainEdit->text(); });
}
QString WindowJobHost::startOu() {
    return onWindowThread([this] { return parts_.options->startOuDn(); });
}
QString WindowJobHost::upnSuffix() {
    return onWindowThread([this] { return parts_.options->upnEdit->text(); });
}
QString WindowJobHost::defaultPassword() {
    return onWindowThread([this] { return parts_.options->passwordEdit->text(); });
}
bool WindowJobHost::generatePasswords() {
    return onWindowThread([this] { return parts_.options->generateBox->isChecked(); });
}
bool WindowJobHost::mustChangePassword() {
    return onWindowThread([this] { return parts_.options->mustChangeBox->isChecked(); });
}
int WindowJobHost::passwordLength() {
    return onWindowThread([this] { return parts_.options->lengthSpin->value(); });
}
bool WindowJobHost::passwordSymbols() {
    return onWindowThread([this] { return parts_.options->symbolsBox->isChecked(); });
}
bool WindowJobHost::setPasswordOnUpdate() {
    return onWindowThread([this] { return parts_.options->setPassBox->isChecked(); });
}
bool WindowJobHost::addToGroups() {
    return onWindowThread([this] { return parts_.options->addGroupBox->isChecked(); });
}
bool WindowJobHost::isColumnBoxTicked(const QString& box) {
    // box is captured by reference; the caller's string outlives the lambda because the call
    // blocks until it has run.
    return onWindowThread([this, &box] { return parts_.columns->isTicked(box); });
}
int WindowJobHost::rowCount(Grid which) {
    return onWindowThread([this, which] { return grid(which)->gridRowCount(); });
}
QStringList WindowJobHost::rowCells(Grid which, int row) {
    // row indexes the sheet, not the grid's model; findLastWholeCell below maps sheet row r to
    // model row r - 1.
    return onWindowThread(
        [this, which, row] { return grid(which)->sheetModel()->sheet().rowCells(row); });
}
bool WindowJobHost::isRowSelected(Grid which, int row) {
    return onWindowThread([this, which, row] { return grid(which)->isGridRowSelected(row); });
}
int WindowJobHost::selectedRowCount(Grid which) {
    return onWindowThread([this, which] { return grid(which)->selectedGridRowCount(); });
}
std::optional<int> WindowJobHost::findLastWholeCell(Grid which, const QString& text) {
    return onWindowThread([this, which, &text] {
        SheetGrid* view = grid(which);
        // The value handed back is the sheet's row, unchanged. For example, a match at sheet row 3
        // makes model row 2 current and still returns 3.
        const std::optional<int> row = view->sheetModel()->sheet().findLastWholeCell(text);
        if (row) {
            // As the grid's own search does, the match becomes the current row.
            view->setCurrentIndex(view->sheetModel()->index(*row - 1, 0));
        }
        return row;
    });
}
void WindowJobHost::appendLog(const QString&) {
    // The window keeps the log in the run state and shows it when the run has ended.
}
void WindowJobHost::showMessage(const QString& text) {
    // The box is modal and runs on the window's thread, so a worker that calls this waits until
    // the user presses OK.
    onWindowThread([this, &text] {
        // A lone carriage return breaks the line; the box keeps the text as given.
        QString shown = text;
        shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        QMessageBox box(QMessageBox::Information, QStringLiteral("Kestrane"), shown,
                        QMessageBox::Ok, parts_.window);
        box.setProperty("messageText", text);
        box.exec();
    });
}
void WindowJobHost::focusDefaultPassword() {
    onWindowThread([this] { parts_.options->passwordEdit->setFocus(); });
}
void WindowJobHost::setBusyIndicatorVisible(bool visible) {
    // Like every other call here, this blocks the worker until it is done, so the worker's toggles
    // of indicator and button take effect in the order it makes them.
    onWindowThread([this, visible] { parts_.options->busyIndicator->setVisible(visible); });
}
void WindowJobHost::setStopEnabled(bool enabled) {
    onWindowThread([this, enabled] { parts_.options->stopButton->setEnabled(enabled); });
}
void WindowJobHost::adoptPasswordMinimum(int length) {
    onWindowThread([this, length] { parts_.options->raisePasswordLengthTo(length); });
}

void WindowJobHost::reportProgress(int done, int total) {
    onWindowThread([this, done, total] {
        // The two arg calls fill %1 and then %2, so done 3 and total 10 show as "3 из 10".
        parts_.options->progressLabel->setText(QStringLiteral("%1 из %2").arg(done).arg(total));
    });
}
