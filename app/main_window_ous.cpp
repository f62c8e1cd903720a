// The main window's start-OU list and domain tree.
#include "app/domain_tree_frame.h"
#include "app/main_window.h"
#include "app/option_panel.h"
#include "directory/directory_error.h"
#include "directory/directory_service.h"
#include "directory/domain_dn.h"
#include "directory/ou_list.h"
#include "users/password_policy.h"

#include <QComboBox>
#include <QLineEdit>
#include <QThread>
#include <QToolButton>
#include <QTreeWidget>
#include <memory>

// A fetch counts as running while the worker thread exists. The finished handler clears ouWorker_
// before it runs the waiting callbacks, so a callback sees false here.
bool MainWindow::isOuListLoading() const {
    return ouWorker_ != nullptr;
}

// `then` is queued and runs when the current or new fetch ends, or at once when no fetch is
// needed. A null `then` only starts a fetch.
void MainWindow::loadOuList(std::function<void()> then) {
    if (then) {
        afterOuList_.push_back(std::move(then));
    }
    if (ouWorker_ != nullptr) {
        return; // the running fetch answers every waiting request
    }
    const QString domain = options_->domainEdit->text();
    const QString query = OuQueryText(domain);
    // Fetched once a program run; a name without a dot fetches nothing yet.
    if (ouListLoaded_ || query.isEmpty()) {
        finishOuList();
        return;
    }
    // This is set before the fetch begins, so a later call never starts another fetch, whatever
    // this one's outcome; it only runs its callback.
    ouListLoaded_ = true;
    const std::optional<DirectorySettings> settings = signIn_.settingsFor(this);
    // When no settings come back, the failure message shows and the callbacks run with
    // ouListAvailable_ unchanged.
    if (!settings) {
        showMessage(OuListFailureText);
        finishOuList();
        return;
    }
    // The three results live in shared_ptrs so that the worker lambda and the finished handler
    // share them after loadOuList returns. The handler reads them only once the thread has
    // finished.
    auto result = std::make_shared<std::vector<OuRecord>>();
    auto failed = std::make_shared<bool>(false);
    auto policy = std::make_shared<std::optional<PasswordPolicy>>();
    // The query runs beside the window, which keeps painting meanwhile. The
    // domain's password policy comes with it, so that the length offered
    // for generated passwords is one the domain accepts.
    ouWorker_ =
        QThread::create([result, failed, policy, query, domain, directorySettings = *settings] {
            // Any std::exception from connecting, from the query or from the policy read sets
            // failed, and then the fetched list is discarded.
            try {
                DirectoryService directory(directorySettings);
                *result = RunOuQuery(directory, query);
                *policy = ReadPasswordPolicy(directory, DomainDn(domain));
            } catch (const std::exception&) {
                *failed = true;
            }
        });
    // `this` is the context object, so the handler runs on the window's thread.
    connect(ouWorker_, &QThread::finished, this, [this, result, failed, policy] {
        // deleteLater is used because the QThread is still emitting finished.
        ouWorker_->deleteLater();
        ouWorker_ = nullptr;
        // raisePasswordLengthTo only raises the box's value, never lowers it.
        if (*policy) {
            options_->raisePasswordLengthTo(DefaultPasswordLength(*policy));
        }
        if (*failed) {
            showMessage(OuListFailureText);
        } else {
            ouRecords_ = *result;
            ouListAvailable_ = true;
            QStringList names;
            for (const OuRecord& record : ouRecords_) {
                names << record.distinguishedName;
            }
            options_->addStartOus(names);
        }
        finishOuList();
    });
    ouWorker_->start();
}

// The queue is swapped out first, so a callback that calls loadOuList again adds to a fresh queue
// instead of the one being walked.
void MainWindow::finishOuList() {
    std::vector<std::function<void()>> waiting;
    waiting.swap(afterOuList_);
    for (const auto& then : waiting) {
        then();
    }
}

void MainWindow::onTreeButtonClicked() {
    if (options_->domainEdit->text().isEmpty()) {
        showMessage(QStringLiteral("Вы не указали имя домена"));
        options_->domainEdit->setFocus();
        return;
    }
    // After the first successful build the button only toggles the frame: a hidden frame opens, an
    // open one closes.
    if (domainTreeBuilt_) {
        setTreeOpen(treeFrame_->isHidden());
        return;
    }
    // The callback hides the indicator again; loadOuList runs the callback on each of its paths.
    options_->busyIndicator->show();
    loadOuList([this] {
        options_->busyIndicator->hide();
        if (!ouListAvailable_) {
            // The tree needs the list; it stays unbuilt so a later click can try again.
            showMessage(QStringLiteral(
                "Список подразделений домена недоступен, поэтому дерево не построено. "
                "Проверьте имя домена и подключение к нему."));
            return;
        }
        QStringList names;
        for (const OuRecord& record : ouRecords_) {
            names << record.distinguishedName;
        }
        treeFrame_->setTree(BuildDomainTree(names));
        domainTreeBuilt_ = true;
        setTreeOpen(true);
    });
}

void MainWindow::setTreeOpen(bool open) {
    QToolButton* button = options_->treeButton;
    if (open) {
        constexpr int Margin = 16;
        // The frame opens inside the central widget, less a 16-pixel margin at the right and
        // bottom.
        treeFrame_->openWithin(centralWidget()->rect().adjusted(0, 0, -Margin, -Margin));
    } else {
        treeFrame_->hide();
    }
    if (open) {
        treeFrame_->raise();
        treeFrame_->treeView()->setFocus();
    }
    // The button's glyph is grey while the tree is open.
    const QIcon glyph = treeGlyph_;
    // The disabled-mode pixmap of the stored icon gives the grey glyph; closing puts treeGlyph_
    // back.
    button->setIcon(open ? QIcon(glyph.pixmap(button->iconSize(), QIcon::Disabled)) : glyph);
}

// An empty relativeName closes the tree and leaves the field as it is. Otherwise PickStartOu
// chooses among the DNs held as item data of the listed entries.
void MainWindow::onTreeNodePicked(const QString& relativeName) {
    QStringList listed;
    for (int i = 0; i < options_->startOuBox->count(); ++i) {
        listed << options_->startOuBox->itemData(i).toString();
    }
    if (!relativeName.isEmpty()) {
        if (const auto picked = PickStartOu(listed, relativeName)) {
            options_->showStartOu(*picked);
        }
    }
    setTreeOpen(false);
}
