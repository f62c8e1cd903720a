#pragma once

#include "app/export_dialog.h"
#include "app/window_job_host.h"
#include "directory/run_journal.h"
#include "undo/journal_undo.h"
#include "users/run_check.h"
#include "users/run_state.h"

#include <QObject>
#include <functional>
#include <memory>

class DirectoryService;
class DirectorySignIn;

// What taking back a run would do, worked out by the undo itself with
// nothing changed: its lines say what is deleted, put back, kept and why.
struct UndoPlan {
    QString journal;
    QStringList lines;
    UndoResult result;
    QString failure; // why there is no plan (an unreadable journal, no directory)
};
class LogWindow;
class QThread;

// Starts user and group runs on a worker thread and hands their log to the
// log window when they end. One run at a time, and none while the window
// says other work is busy: every such start is refused. The window's thread
// never waits for the worker; it learns of the end from the thread's
// finished signal. The window enables and disables its start controls on
// busyChanged.
class RunControl : public QObject {
    Q_OBJECT
public:
    RunControl(WindowJobHost::Parts parts, LogWindow* logWindow, DirectorySignIn* signIn,
               QObject* parent = nullptr);
    ~RunControl() override;

    bool isBusy() const { return worker_ != nullptr; }
    // Tells whether other work of the window (a workbook load) keeps a run from starting.
    void setOtherWorkBusy(std::function<bool()> busy) { otherWorkBusy_ = std::move(busy); }
    const RunState& state() const { return state_; }

    // Starts a run over every data row (the Start buttons) or over the
    // selected rows (the context menus). Refused while a run is busy.
    void startUserRun(bool allRows) { start(Grid::Users, allRows); }
    void startGroupRun(bool allRows) { start(Grid::Groups, allRows); }
    // Writes the domain's users or groups into a workbook on the worker, as
    // busy as a run; exportEnded tells how it went.
    void startExport(const ExportChoice& choice);
    // Checks the sheet of `grid` against the domain as its run would go,
    // changing nothing, as busy as a run; checkEnded tells what it found.
    void startCheck(Grid grid);
    // Works out, changing nothing, what taking back the run of `journal`
    // would do; undoPlanned tells it.
    void startUndoPlan(const QString& journal);
    // Takes back the run of `journal` on the worker, as busy as a run, with
    // what was changed after it when `force`; its lines go to the log
    // window, undoEnded tells the summary.
    void startUndo(const QString& journal, bool force);
    // How a kept line names the way to take it back after all.
    static QString forceName();
    // The workbook the grid's rows were loaded from, for its runs' journals.
    void setWorkbookPath(Grid grid, const QString& path) {
        (grid == Grid::Users ? userWorkbook_ : groupWorkbook_) = path;
    }
    // The Stop button: a busy run ends after the row it is on. It stops
    // nothing else: a workbook load goes on, and no start comes back early.
    void stop();
    // Asks a busy run to end after its current row, without touching the buttons.
    void requestStop() { state_.stopRequested = true; }

Q_SIGNALS:
    void busyChanged(bool busy);
    // After busyChanged(false): `summary` says what was written, or why nothing was.
    void exportEnded(const QString& path, const QString& summary, bool written);
    // After busyChanged(false).
    void checkEnded(Grid grid, const RunCheckResult& result);
    void undoPlanned(const UndoPlan& plan);
    void undoEnded(const QString& summary);
    // After a run's busyChanged(false): its rows that did not do their work.
    void rowsNotDone(Grid grid, const QList<int>& rows);

private:
    void start(Grid grid, bool allRows);
    // Runs `work` on a new worker thread with a directory connection of its
    // own, once the sign-in is answered and `ready` (when given) agrees;
    // false when either declined.
    bool launch(bool allRows, std::function<void(DirectoryService&)> work,
                const std::function<bool()>& ready = {});
    void exportOnWorker(DirectoryService& directory, const ExportChoice& choice);
    void finish();
    RunJournal::Head journalHead(Grid grid, bool allRows) const;

    WindowJobHost::Parts parts_;
    WindowJobHost host_;
    LogWindow* logWindow_;
    DirectorySignIn* signIn_;
    RunState state_;
    QThread* worker_ = nullptr;
    std::function<bool()> otherWorkBusy_;
    std::unique_ptr<RunJournal> journal_; // the busy run's, when it is a run
    std::optional<Grid> runGrid_;         // the busy run's grid, when it is a run
    QString userWorkbook_;
    QString groupWorkbook_;
    struct ExportEnd {
        QString path;
        QString summary;
        bool written = false;
    };
    std::optional<ExportEnd> exportEnd_; // set by the worker of an export, read after it ended
    std::optional<std::pair<Grid, RunCheckResult>> checkEnd_; // the same for a check
    std::optional<UndoPlan> undoPlan_;                        // an undo's plan
    std::optional<QString> undoEnd_;                          // and for an undo
};
