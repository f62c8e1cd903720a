#pragma once

#include "directory/directory_writer.h"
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
#include <stdexcept>
#include <thread>
#include <vector>

class DirectoryError;
class LdapConnection;

// A journal that could not be made or written; the message says why.
class JournalError : public std::runtime_error {
public:
    explicit JournalError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

// What a run changed in the directory, so that it can be taken back exactly
// (kestrane-cli undo): one JSON record per line, written ahead. Each
// change's record, with the values it replaces, is in the file before the
// change is sent, and its outcome follows its answer; a change that cannot
// be recorded is not sent. The file is synced to disk at the end of a row
// when the last sync is half a second old, and when the run ends. Records:
//   head        when, the job and mode, the domain, the workbook and its rows
//   controller  the controller, the identity, its invocation ID and update
//               number when the run's first change went out
//   add         an object to be created: DN, class, attributes, and the
//               controller's update number just before it was sent
//   modify      attributes of an object: values before and after, and for an
//               object the run did not make its objectGUID and the versions
//               of its attributes before the run first changed it
//   member      a member to be added to a group (both by objectGUID), and
//               that it was not a member before
//   password    a password to be set (never its value)
//   outcome     id of a change and what became of it: applied, refused or
//               unknown (its answer lost); an applied add carries the new
//               object's objectGUID, creation stamp and attribute versions,
//               read right after the add and before the row's next change
// Passwords are never written. The file is its owner's alone. Every
// connection of a run (lanes included) writes through one journal.
class RunJournal final : public DirectoryWriter {
public:
    struct Head {
        QString job;  // "users" or "groups"
        QString mode; // "create", "restore-same", "restore-other", "update"
        QString workbook;
        int rows = 0;
        QString domain; // the domain's DN
    };

    // Creates the journal file in `folder` (made for its owner alone when
    // missing, never through a symbolic link), named by the time and the
    // mode, and writes its head. Raises JournalError.
    static std::unique_ptr<RunJournal> create(const QString& folder, const Head& head);
    ~RunJournal() override;

    const QString& path() const { return path_; }
    // Whether a record could not be written: the run must end.
    bool hasFailed() const { return failed_; }

    // The jobs: the rows whose changes follow on this thread, and their end.
    void beginRow(int row);
    void endRow();

    // The writer the journal sends through: settling over sending, unless a
    // test puts one of its own in front of the controller.
    void setInner(DirectoryWriter& inner) { inner_ = &inner; }

    void add(LdapConnection& connection, const QString& dn,
             const std::vector<LdapChange>& attributes, const ChangeReference& before) override;
    void modify(LdapConnection& connection, const QString& dn,
                const std::vector<LdapChange>& changes, const KnownValues* known) override;
    void remove(LdapConnection& connection, const QString& dn) override;
    std::optional<LdapEntry> unsent(const QString& dn) const override;

    // Whether a run whose journal lies beside this one (its user's own)
    // recorded that it made the object `guid`.
    bool madeByEarlierRun(const QString& guid) const;

    // "<journal folder>": $XDG_DATA_HOME/kestrane/journal (~/.local/share/…).
    static QString defaultFolder();

private:
    // What the journal knows of an object the run changed: its identity,
    // and whether the run made it.
    struct Known {
        QString guid;
        bool created = false;
        bool versioned = false; // the versions before the run's first change are recorded
    };

    RunJournal(QString path, int descriptor);
    bool write(const QJsonObject& record);
    // Writes a change's record before it is sent; its id. Raises
    // DirectoryError when it cannot be written: the change must not go.
    int writeAhead(QJsonObject record);
    void writeOutcome(int id, const DirectoryError* failure, QJsonObject applied = {});
    void noteController(LdapConnection& connection, const ChangeReference& reference);
    int rowOfThisThread() const;
    std::optional<Known> known(const QString& dn) const;
    void remember(const QString& dn, Known known);
    // At a row's end: to disk, when the last sync is half a second old.
    void syncNowAndThen();

    QJsonObject addRecord(const QString& dn, const std::vector<LdapChange>& attributes,
                          const ChangeReference& reference);
    QJsonObject appliedAdd(LdapConnection& connection, const QString& dn,
                           const ChangeReference& reference);
    std::vector<int> recordModify(LdapConnection& connection, const QString& dn,
                                  const std::vector<LdapChange>& changes, const KnownValues* known);
    int recordAttributes(LdapConnection& connection, const QString& dn,
                         const std::vector<LdapChange>& changes, const KnownValues* known);
    int recordMember(LdapConnection& connection, const QString& groupDn,
                     const QByteArray& memberDn);
    QString guidOf(LdapConnection& connection, const QString& dn);

    QString path_;
    int descriptor_ = -1;
    DirectoryWriter* inner_ = &DirectWriter();
    mutable std::mutex mutex_;
    std::atomic<bool> failed_{false};
    int lastId_ = 0;
    std::chrono::steady_clock::time_point lastSync_;
    std::atomic<bool> controllerWritten_{false};
    std::map<std::thread::id, int> rows_;
    std::map<QString, Known> objects_; // by lower-case DN
    // Values before a change whose answer was lost, by lower-case DN and
    // attribute: sent again, it replaces what it replaced the first time.
    std::map<QString, KnownValues> unsettledBefore_;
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
