#pragma once

#include "directory/ldap_change.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

class LdapConnection;

// A journal that could not be made or written; the message says why.
class JournalError : public std::runtime_error {
public:
    explicit JournalError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

// What a run changed in the directory, one JSON record per line, appended
// as each change is made, and synced to disk at the end of a row when the
// last sync is half a second old, and when the run ends, so that
// the run can be taken back exactly (kestrane-cli undo). Its records:
//   head        when, the job and mode, the workbook and its rows
//   controller  the controller and the identity the changes went to, once
//   add         an object created: its DN, class and attributes
//   modify      an existing object's attributes: the values before and after
//   member      a member added to a group
//   password    a password set (never its value)
//   settled     an object's objectGUID and whenChanged after its row
// Passwords are never written. The file is its owner's alone. Every
// connection of a run (lanes included) writes through one journal.
class RunJournal {
public:
    struct Head {
        QString job;  // "users" or "groups"
        QString mode; // "create", "restore-same", "restore-other", "update"
        QString workbook;
        int rows = 0;
    };

    // Creates the journal file in `folder` (made for its owner alone when
    // missing), named by the time and the mode, and writes its head.
    // Raises JournalError.
    static std::unique_ptr<RunJournal> create(const QString& folder, const Head& head);
    ~RunJournal();

    const QString& path() const { return path_; }
    // Whether a record could not be written: the run must end.
    bool hasFailed() const { return failed_; }

    // The jobs: the rows whose changes follow on this thread, and their end.
    void beginRow(int row);
    void endRow();
    // A run whose rows go one after another on one thread may have its
    // objects settled a batch of rows at a time, every read sent before the
    // first answer is awaited; settlePending() then settles the rest, on
    // that thread, before the run's connection goes.
    void settleInBatches(bool batches) { batches_ = batches; }
    void settlePending();

    // The connection, around each change it sends.
    // Present values of what `changes` will alter, read before they are sent.
    // `known` (by lower-case name) spares the read when it holds them all.
    std::map<QByteArray, QList<QByteArray>>
    before(LdapConnection& connection, const QString& dn, const std::vector<LdapChange>& changes,
           const std::map<QByteArray, QList<QByteArray>>* known = nullptr);
    void added(LdapConnection& connection, const QString& dn,
               const std::vector<LdapChange>& attributes);
    void modified(LdapConnection& connection, const QString& dn,
                  const std::vector<LdapChange>& changes,
                  const std::map<QByteArray, QList<QByteArray>>& before);

    // "<journal folder>": $XDG_DATA_HOME/kestrane/journal (~/.local/share/…).
    static QString defaultFolder();

private:
    RunJournal(QString path, int descriptor);
    void write(QJsonObject record);
    void touch(LdapConnection& connection, const QString& dn);
    void noteController(LdapConnection& connection);
    // Writes the objectGUID and change stamp of each (row, DN) as it stands now.
    void settle(LdapConnection& connection, const std::vector<std::pair<int, QString>>& objects);
    int rowOfThisThread() const;
    // At a row's end: to disk, when the last sync is half a second old.
    void syncNowAndThen();
    bool createdHere(const QString& dn) const;

    QString path_;
    int descriptor_ = -1;
    mutable std::mutex mutex_;
    bool failed_ = false;
    std::chrono::steady_clock::time_point lastSync_;
    std::atomic<bool> controllerWritten_{false};
    std::map<std::thread::id, int> rows_;
    // Objects changed in each row, settled when the row ends.
    std::map<int, std::vector<std::pair<QString, LdapConnection*>>> touched_;
    std::set<QString> created_; // lower-case DNs this run added
    bool batches_ = false;
    LdapConnection* pendingConnection_ = nullptr;
    std::vector<std::pair<int, QString>> pending_; // rows ended, objects not yet settled
};

// Ends the journal's row when a row's work is over, however it ends.
class JournalRowEnd {
public:
    explicit JournalRowEnd(RunJournal* journal) : journal_(journal) {}
    ~JournalRowEnd() {
        if (journal_ != nullptr) {
            journal_->endRow();
        }
    }
    JournalRowEnd(const JournalRowEnd&) = delete;
    JournalRowEnd& operator=(const JournalRowEnd&) = delete;

private:
    RunJournal* journal_;
};

// Rows settled in batches while it lives, on the thread that made it; the
// rest settled when it goes.
class JournalBatches {
public:
    explicit JournalBatches(RunJournal* journal) : journal_(journal) {
        if (journal_ != nullptr) {
            journal_->settleInBatches(true);
        }
    }
    ~JournalBatches() {
        if (journal_ != nullptr) {
            journal_->settlePending();
            journal_->settleInBatches(false);
        }
    }
    JournalBatches(const JournalBatches&) = delete;
    JournalBatches& operator=(const JournalBatches&) = delete;

private:
    RunJournal* journal_;
};
