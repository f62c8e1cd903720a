#pragma once

#include "app/window_job_host.h"
#include "users/run_state.h"

#include <QObject>

class DirectorySignIn;
class LogWindow;
class QThread;

// Starts user and group runs on a worker thread and hands their log to the
// log window when they end. One run at a time: while one is busy every other
// start is refused. The window's thread never waits for the worker; it
// learns of the end from the thread's finished signal.
class RunControl : public QObject {
    Q_OBJECT
public:
    RunControl(WindowJobHost::Parts parts, LogWindow* logWindow, DirectorySignIn* signIn,
               QObject* parent = nullptr);
    ~RunControl() override;

    bool isBusy() const { return worker_ != nullptr; }
    const RunState& state() const { return state_; }

    // Starts a run over every data row (the Start buttons) or over the
    // selected rows (the context menus). Refused while a run is busy.
    void startUserRun(bool allRows) { start(Grid::Users, allRows); }
    void startGroupRun(bool allRows) { start(Grid::Groups, allRows); }
    // The Stop button: the run ends after the row it is on.
    void stop();
    // Asks a busy run to end after its current row, without touching the buttons.
    void requestStop() { state_.stopRequested = true; }

Q_SIGNALS:
    void busyChanged(bool busy);

private:
    void start(Grid grid, bool allRows);
    void finish(Grid grid);

    WindowJobHost::Parts parts_;
    WindowJobHost host_;
    LogWindow* logWindow_;
    DirectorySignIn* signIn_;
    RunState state_;
    QThread* worker_ = nullptr;
};
