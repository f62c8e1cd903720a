#include "app/run_control.h"

#include "app/directory_sign_in.h"
#include "app/log_window.h"
#include "app/option_panel.h"
#include "directory/directory_service.h"
#include "groups/group_job.h"
#include "users/password_file.h"
#include "users/user_job.h"

#include <QLabel>
#include <QPushButton>
#include <QThread>

RunControl::RunControl(WindowJobHost::Parts parts, LogWindow* logWindow, DirectorySignIn* signIn,
                       QObject* parent)
    : QObject(parent), parts_(parts), host_(parts), logWindow_(logWindow), signIn_(signIn) {}

RunControl::~RunControl() {
    // The window lets a busy run end before it goes (its destructor), since
    // the worker calls into it; a worker left here has made its last call.
    if (worker_ != nullptr) {
        state_.stopRequested = true;
        worker_->wait();
    }
}

void RunControl::start(Grid grid, bool allRows) {
    if (isBusy() || (otherWorkBusy_ && otherWorkBusy_())) {
        return;
    }
    const std::optional<DirectorySettings> directory = signIn_->settingsFor(parts_.window);
    if (!directory) {
        return;
    }
    OptionPanel* options = parts_.options;
    state_.startRun(allRows);
    options->busyIndicator->show();
    options->stopButton->setEnabled(true);
    options->progressLabel->clear();
    worker_ = QThread::create([this, grid, settings = *directory] {
        // The directory connection belongs to this thread and ends with it.
        DirectoryService service(settings);
        service.setCancelFlag(&state_.stopRequested);
        if (grid == Grid::Users) {
            const PasswordFile passwordFile(PasswordFileBesideProgram());
            UserJob({host_, state_, service, passwordFile}).run();
        } else {
            GroupJob({host_, state_, service}).run();
        }
    });
    connect(worker_, &QThread::finished, this, &RunControl::finish);
    Q_EMIT busyChanged(true);
    worker_->start();
}

void RunControl::finish() {
    logWindow_->setLog(state_.log());
    OptionPanel* options = parts_.options;
    options->busyIndicator->hide();
    options->stopButton->setEnabled(false);
    worker_->deleteLater();
    worker_ = nullptr;
    Q_EMIT busyChanged(false);
}

void RunControl::stop() {
    if (!isBusy() || state_.stopRequested) {
        return;
    }
    OptionPanel* options = parts_.options;
    options->busyIndicator->hide();
    options->stopButton->setEnabled(false);
    state_.stopRequested = true; // the starts come back when the run has ended
}
