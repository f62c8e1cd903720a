/*
 * Runs directory work one piece at a time on a worker thread, each piece with its own
 * DirectoryService: user or group jobs, exports, checks, undo planning and undo. launch is the
 * shared gate. It refuses while a worker or other work is busy, asks for sign-in settings, runs an
 * optional readiness step, shows the busy controls and starts the thread. Each start method clears
 * its own result slot, which the worker fills. finish runs on this object's thread after the
 * worker ends; it releases the journal, copies the log, restores the controls and emits one signal
 * for each filled slot.
 */
#include "app/run_control.h"

#include "app/directory_sign_in.h"
#include "app/log_window.h"
#include "app/option_panel.h"
#include "app/sheet_grid.h"
#include "config/file_places.h"
#include "directory/directory_error.h"
#include "directory/directory_service.h"
#include "directory/domain_dn.h"
#include "export/directory_export.h"
#include "export/export_workbook.h"
#include "groups/group_check.h"
#include "groups/group_job.h"
#include "undo/journal_undo.h"
#include "users/password_file.h"
#include "users/user_job.h"
#include "users/user_job_texts.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

RunControl::RunControl(WindowJobHost::Parts parts, LogWindow* logWindow, DirectorySignIn* signIn,
                       QObject* parent)
    : QObject(parent), parts_(parts), host_(parts), logWindow_(logWindow), signIn_(signIn) {}

// wait blocks until the worker's lambda has returned; the QThread object itself is not deleted
// here.
RunControl::~RunControl() {
    // The window lets a busy run end before it goes (its destructor), since
    // the worker calls into it; a worker left here has made its last call.
    if (worker_ != nullptr) {
        // The flag is set before waiting so that a job still running can end early instead of
        // running to completion.
        state_.stopRequested = true;
        worker_->wait();
    }
}

void RunControl::start(Grid grid, bool allRows) {
    // start checks the gates itself before it touches runGrid_; launch checks them again.
    if (isBusy() || (otherWorkBusy_ && otherWorkBusy_())) {
        return;
    }
    // finish emits rowsNotDone for this grid and clears runGrid_ through std::exchange.
    runGrid_ = grid;
    // The journal is made once the sign-in is answered (a cancelled one
    // leaves none behind) and before anything is changed: without it no run
    // starts.
    const auto openJournal = [this, grid, allRows] {
        try {
            // On a JournalError a modal warning is shown and the step returns false, so launch
            // starts nothing.
            journal_ = RunJournal::create(RunJournal::defaultFolder(), journalHead(grid, allRows));
            return true;
        } catch (const JournalError& error) {
            QMessageBox box(QMessageBox::Warning, QStringLiteral("Kestrane"), error.message(),
                            QMessageBox::Ok, parts_.window);
            box.setProperty("messageText", error.message());
            box.exec();
            return false;
        }
    };
    launch(
        allRows,
        [this, grid](DirectoryService& service) {
            // The service records into journal_, which finish resets only after the thread has
            // ended, so the raw pointer stays valid for the whole run.
            service.setJournal(journal_.get());
            if (grid == Grid::Users) {
                // Only the users job gets a password file; the group job takes the host, state and
                // service alone.
                PasswordFile passwordFile(PasswordFilePath());
                UserJob({host_, state_, service, passwordFile}).run();
            } else {
                GroupJob({host_, state_, service}).run();
            }
        },
        openJournal);
}

void RunControl::startExport(const ExportChoice& choice) {
    exportEnd_.reset();
    launch(true, [this, choice](DirectoryService& service) { exportOnWorker(service, choice); });
}

void RunControl::startCheck(Grid grid) {
    checkEnd_.reset();
    launch(true, [this, grid](DirectoryService& service) {
        try {
            // The result is stored with its grid. A DirectoryError becomes a single problem with
            // row 0 and an empty second field, so checkEnded still fires with something to show.
            checkEnd_.emplace(grid, grid == Grid::Users ? CheckUserRun(host_, state_, service)
                                                        : CheckGroupRun(host_, state_, service));
        } catch (const DirectoryError& error) {
            RunCheckResult failed;
            failed.problems.push_back({0, QString(), error.message()});
            checkEnd_.emplace(grid, std::move(failed));
        }
    });
}

// This name is passed as the third undo option in both startUndoPlan and startUndo.
QString RunControl::forceName() {
    return QStringLiteral("«Отменить и оставленное»");
}

void RunControl::startUndoPlan(const QString& journal) {
    undoPlan_.reset();
    launch(true, [this, journal](DirectoryService& service) {
        UndoPlan plan{journal, {}, {}, {}};
        try {
            // The first option is true here and false in startUndo, and force is off. Each
            // reported line goes both into plan.lines and the run log, and progress goes to the
            // host.
            plan.result = UndoJournal(
                service, journal, {true, false, forceName()},
                [this, &plan](const QString& line) {
                    plan.lines << line;
                    state_.appendLog(line);
                },
                [this](int done, int total) { host_.reportProgress(done, total); });
            state_.appendLog(plan.result.summary());
        } catch (const JournalError& error) {
            plan.failure = error.message();
        } catch (const DirectoryError& error) {
            plan.failure = QStringLiteral("Нет соединения с каталогом: ") + error.message();
        }
        // A failure is logged too; the plan is still stored and emitted, carrying the failure
        // text.
        if (!plan.failure.isEmpty()) {
            state_.appendLog(plan.failure);
        }
        undoPlan_ = std::move(plan);
    });
}

void RunControl::startUndo(const QString& journal, bool force) {
    undoEnd_.reset();
    launch(true, [this, journal, force](DirectoryService& service) {
        try {
            const UndoResult result = UndoJournal(
                service, journal, {false, force, forceName()},
                [this](const QString& line) { state_.appendLog(line); },
                [this](int done, int total) { host_.reportProgress(done, total); });
            // Each of the three paths fills undoEnd_, so the dereference below has a value. Any
            // other exception leaves the lambda before that line and is logged by launch.
            undoEnd_ = result.summary();
        } catch (const JournalError& error) {
            undoEnd_ = error.message();
        } catch (const DirectoryError& error) {
            undoEnd_ = QStringLiteral("Нет соединения с каталогом: ") + error.message();
        }
        state_.appendLog(*undoEnd_);
    });
}

bool RunControl::launch(bool allRows, std::function<void(DirectoryService&)> work,
                        const std::function<bool()>& ready) {
    // Returns false without side effects; none of the start methods here use the result.
    if (isBusy() || (otherWorkBusy_ && otherWorkBusy_())) {
        return false;
    }
    const std::optional<DirectorySettings> directory = signIn_->settingsFor(parts_.window);
    // ready runs only once settings are given. Either refusal leaves the state and the controls
    // untouched.
    if (!directory || (ready && !ready())) {
        return false;
    }
    OptionPanel* options = parts_.options;
    // state_ is shared with the worker, and startRun is called here before the thread exists.
    state_.startRun(allRows);
    options->busyIndicator->show();
    options->stopButton->setEnabled(true);
    options->progressLabel->clear();
    // The lambda captures `this`, so the destructor's wait must keep RunControl alive until the
    // worker returns; the settings are captured by value.
    worker_ = QThread::create([this, work = std::move(work), settings = *directory] {
        try {
            // The directory connection belongs to this thread and ends with it.
            DirectoryService service(settings);
            service.setCancelFlag(&state_.stopRequested);
            work(service);
        } catch (const std::exception& error) {
            // What a job did not foresee ends the job, never the program.
            state_.appendLog(UserJobText::Unexpected +
                             QStringLiteral(" (%1)").arg(QString::fromUtf8(error.what())));
        }
    });
    // finished is emitted from the worker thread, so finish is queued onto this object's thread.
    connect(worker_, &QThread::finished, this, &RunControl::finish);
    Q_EMIT busyChanged(true);
    worker_->start();
    return true;
}

void RunControl::exportOnWorker(DirectoryService& directory, const ExportChoice& choice) {
    ExportEnd end{choice.path, {}, false};
    try {
        const ExportedSheet sheet = choice.users ? ExportUsers(directory, choice.base, choice.form)
                                                 : ExportGroups(directory, choice.base);
        // Progress shows 0 of N before the workbook is written and N of N after it.
        host_.reportProgress(0, static_cast<int>(sheet.rows.size()));
        WriteExportWorkbook(choice.path, sheet,
                            choice.users ? QStringLiteral("Пользователи")
                                         : QStringLiteral("Группы"));
        QStringList report = ExportReport(sheet, choice.users, choice.path);
        // The report's last line becomes the summary, and the remaining lines go to the log.
        end.summary = report.takeLast();
        for (const QString& line : report) {
            state_.appendLog(line);
        }
        host_.reportProgress(static_cast<int>(sheet.rows.size()),
                             static_cast<int>(sheet.rows.size()));
        end.written = true;
    } catch (const DirectoryError& error) {
        // On either error the summary carries the message, and written stays false.
        end.summary = QStringLiteral("Не прочитано «%1»: %2").arg(choice.base, error.message());
    } catch (const ExportWriteError& error) {
        end.summary = error.message();
    }
    state_.appendLog(end.summary);
    exportEnd_ = end;
}

RunJournal::Head RunControl::journalHead(Grid grid, bool allRows) const {
    // Counting all rows takes the grid's row count less one; otherwise it takes the selected row
    // count. The mode index is cast to JobMode, so the modeBox entries must keep JobMode's order.
    SheetGrid* sheet = grid == Grid::Users ? parts_.userGrid : parts_.groupGrid;
    return {grid == Grid::Users ? QStringLiteral("users") : QStringLiteral("groups"),
            JobModeName(static_cast<JobMode>(parts_.options->modeBox->currentIndex())),
            grid == Grid::Users ? userWorkbook_ : groupWorkbook_,
            allRows ? sheet->gridRowCount() - 1 : sheet->selectedGridRowCount(),
            DomainDn(parts_.options->domainEdit->text())};
}

void RunControl::finish() {
    // The journal is released first, now that the worker that wrote to it has ended.
    journal_.reset();
    logWindow_->setLog(state_.log());
    OptionPanel* options = parts_.options;
    options->busyIndicator->hide();
    options->stopButton->setEnabled(false);
    // deleteLater is used because finish is running in response to this thread's finished signal.
    worker_->deleteLater();
    worker_ = nullptr;
    Q_EMIT busyChanged(false);
    // std::exchange reads each slot and clears it in one step, so each signal fires once per run,
    // and a run started from a handler finds its slots empty.
    if (const std::optional<ExportEnd> end = std::exchange(exportEnd_, std::nullopt)) {
        Q_EMIT exportEnded(end->path, end->summary, end->written);
    }
    if (const auto end = std::exchange(checkEnd_, std::nullopt)) {
        Q_EMIT checkEnded(end->first, end->second);
    }
    if (const auto grid = std::exchange(runGrid_, std::nullopt)) {
        Q_EMIT rowsNotDone(*grid, state_.rowsNotDone());
    }
    if (const auto plan = std::exchange(undoPlan_, std::nullopt)) {
        Q_EMIT undoPlanned(*plan);
    }
    if (const auto end = std::exchange(undoEnd_, std::nullopt)) {
        Q_EMIT undoEnded(*end);
    }
}

void RunControl::stop() {
    if (!isBusy() || state_.stopRequested) {
        return;
    }
    OptionPanel* options = parts_.options;
    // The controls change at once, but isBusy stays true until finish, so new starts stay refused
    // meanwhile.
    options->busyIndicator->hide();
    options->stopButton->setEnabled(false);
    state_.stopRequested = true; // the starts come back when the run has ended
}
