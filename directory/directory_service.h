#pragma once

#include "directory/ads_path.h"
#include "directory/controller_memory.h"
#include "directory/directory_object.h"
#include "directory/directory_settings.h"
#include "directory/directory_writer.h"
#include "directory/ldap_connection.h"
#include "directory/server_candidates.h"

#include <QString>
#include <map>

class DryRun;
class RunJournal;
#include <memory>
#include <optional>
#include <vector>

// What a bound object must be, as the caller asks for a user, a container or
// a group. A container is any object: in AD users and OUs hold children too.
enum class ObjectInterface { Container, User, Group };

// The connection that serves a path, as an administrator troubleshooting it
// wants to see it.
struct ConnectionReport {
    ServerCandidate server;     // the one in use and how it was found
    QStringList passedOver;     // controllers that did not answer, each with why
    ConnectionFacts connection; // where it is connected, transport, identity
    QString namingContext;      // the controller's default naming context
};

// The directory as a run sees it. One service belongs to one thread, and it
// keeps one connection per server for all of that thread's operations. Paths
// without a host, or whose host is their domain's own name, go to the
// configured server or to a controller found in DNS once per service.
class DirectoryService {
public:
    explicit DirectoryService(DirectorySettings settings);
    // With the machine's knowledge of servers given, for tests.
    DirectoryService(DirectorySettings settings, std::unique_ptr<ServerLookup> lookup);
    DirectoryService(const DirectoryService&) = delete;
    DirectoryService& operator=(const DirectoryService&) = delete;
    ~DirectoryService();

    // Binds the object at `path`; an empty handle when that fails, carrying
    // the reason for the operation that will then fail through it.
    DirectoryObject bindByPath(const QString& path,
                               ObjectInterface expected = ObjectInterface::Container);
    // Binds the object at `path`; raises DirectoryError when that fails.
    DirectoryObject bindByMoniker(const QString& path,
                                  ObjectInterface expected = ObjectInterface::Container);
    // Bind a container that new objects go into, as bindByPath and
    // bindByMoniker do, asking the server once per path: a run puts its
    // objects into a few containers, row after row. A failed bind is not kept.
    DirectoryObject bindContainerByPath(const QString& path);
    // The same for the groups that a run adds members to.
    DirectoryObject bindContainerByMoniker(const QString& path,
                                           ObjectInterface expected = ObjectInterface::Container);

    // Reads ahead, every request sent before the first answer is awaited,
    // what binding each of `dns` would read and the values of `attributes`:
    // an update names its accounts a row at a time. The next bind of each
    // object found then asks nothing, and its handle does not send a value
    // that is already stored. A name not found is bound by asking, as ever.
    // Raises DirectoryError.
    void readAhead(const QString& domainPath, const QStringList& dns,
                   const QList<QByteArray>& values);

    // What the server answered when an object at `key` (a DN) was added while
    // it existed; a run that adds it again gives that answer without asking.
    std::optional<QString> knownToExist(const QString& key) const;
    void noteExists(const QString& key, const QString& answer);

    // Every entry at and below the object at `path` that matches `filter`,
    // paged 1000 entries at a time. Raises DirectoryError.
    std::vector<LdapEntry> searchSubtree(const QString& path, const QByteArray& filter,
                                         const QList<QByteArray>& attributes);

    // The connection the operations on `path` go to, chosen as they would
    // choose it. Raises DirectoryError.
    LdapConnection& connectionFor(const QString& path);

    // Connects as the operations on `path` would and says how. Raises DirectoryError.
    ConnectionReport describeConnection(const QString& path);

    // Another service for another thread, with connections of its own to the
    // servers this one has chosen, and its stop request. A run whose rows go
    // out side by side gives each lane one.
    std::unique_ptr<DirectoryService> twin() const;

    // A check run: every change goes to `dryRun`, none to a server.
    void setDryRun(DryRun* dryRun);
    DryRun* dryRun() const { return dryRun_; }
    // A run's journal: every change is recorded in it before it is sent.
    void setJournal(RunJournal* journal);
    RunJournal* journal() const { return journal_; }
    // The writer changes go through when neither of those is set; the
    // sending one unless given (a test's, in front of the controller).
    void setWriter(DirectoryWriter* writer);

    // The run's stop request: a wait for a server to come back ends when it is set.
    void setCancelFlag(const std::atomic<bool>* cancelled);
    // Whether a server stayed away past the reconnect window: the run's
    // remaining rows cannot be processed.
    bool isLost() const;

private:
    // A server chosen for the paths of one host or one domain.
    struct Chosen {
        LdapConnection* connection = nullptr;
        ServerCandidate server;
        QStringList passedOver;
    };

    const Chosen& serverFor(const AdsPath& path);
    Chosen choose(const AdsPath& path);
    std::optional<Chosen> tryCandidate(const ServerCandidate& candidate, QStringList& passedOver);
    DirectoryWriter* writerInUse() const;
    void useWriter();
    Chosen firstAnswering(const std::vector<ServerCandidate>& candidates, QStringList passedOver);
    LdapConnection& connectionTo(const QString& uri);

    DirectorySettings settings_;
    std::shared_ptr<ServerLookup> lookup_;
    std::map<QString, std::unique_ptr<LdapConnection>> connections_;
    // By "host:" + the path's host or "domain:" + its domain, lower case.
    std::map<QString, Chosen> chosen_;
    // Containers bound, by path: the connection and the object's classes.
    std::map<QString, std::pair<LdapConnection*, QList<QByteArray>>> containers_;
    std::map<QString, QString> existing_; // by lower-case DN: the server's answer
    // Objects read ahead of their bind, by lower-case DN, and what was asked of them.
    std::map<QString, LdapEntry> readAhead_;
    QList<QByteArray> readAheadAttributes_;
    const std::atomic<bool>* cancelled_ = nullptr;
    DryRun* dryRun_ = nullptr;
    RunJournal* journal_ = nullptr;
    DirectoryWriter* writer_ = nullptr;
};
