/*
 * Maps ADsPaths to LDAP connections and hands out DirectoryObject handles over them. Each path
 * resolves to a server key (its domain for serverless paths, otherwise its host). The choice for a
 * key is made once and cached in chosen_. Connections are made lazily, one per URI, and each gets
 * the current cancel flag and the writer picked by writerInUse. A domain's controller is chosen by
 * trying the remembered one, then the resolved candidates in order, and remembering the one that
 * answers. Binds can use a one-shot read-ahead cache, and the ...ByPath variants turn bind
 * failures into empty handles that carry the reason.
 */
#include "directory/directory_service.h"

#include "directory/directory_error.h"
#include "directory/domain_dn.h"
#include "directory/dry_run.h"
#include "directory/error_texts.h"
#include "directory/run_journal.h"

#include <algorithm>

namespace {

const QString NoInterfaceText = QStringLiteral("Такой интерфейс не поддерживается");

bool hasClass(const QList<QByteArray>& classes, const char* wanted) {
    for (const QByteArray& objectClass : classes) {
        if (objectClass.compare(wanted, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

// Container fits any classes; User and Group need a matching objectClass value, compared
// case-insensitively.
void checkInterface(const QList<QByteArray>& classes, ObjectInterface expected) {
    const bool fits = expected == ObjectInterface::Container ||
                      (expected == ObjectInterface::User && hasClass(classes, "user")) ||
                      (expected == ObjectInterface::Group && hasClass(classes, "group"));
    if (!fits) {
        throw DirectoryError(NoInterfaceText);
    }
}

} // namespace

DirectoryService::DirectoryService(DirectorySettings settings)
    : DirectoryService(std::move(settings), nullptr) {}

DirectoryService::DirectoryService(DirectorySettings settings, std::unique_ptr<ServerLookup> lookup)
    : settings_(std::move(settings)), lookup_(std::move(lookup)) {
    if (!lookup_) {
        lookup_ = std::make_unique<SystemServerLookup>(settings_.timeout);
    }
}

DirectoryService::~DirectoryService() = default;

LdapConnection& DirectoryService::connectionTo(const QString& uri) {
    // operator[] inserts an empty pointer on the first use of a URI, so each URI gets one
    // connection for the service's life; a new one takes the current cancel flag and writer.
    auto& connection = connections_[uri];
    if (!connection) {
        connection = std::make_unique<LdapConnection>(uri, settings_);
        connection->setCancelFlag(cancelled_);
        connection->setWriter(writerInUse());
    }
    return *connection;
}

LdapConnection& DirectoryService::connectionFor(const QString& path) {
    const auto parsed = ParseAdsPath(path);
    if (!parsed) {
        throw DirectoryError(BadPathText);
    }
    return *serverFor(*parsed).connection;
}

// A dry run wins over a journal, and a journal over a plain writer; with none set the result is
// null.
DirectoryWriter* DirectoryService::writerInUse() const {
    if (dryRun_ != nullptr) {
        return dryRun_;
    }
    if (journal_ != nullptr) {
        return journal_;
    }
    return writer_;
}

void DirectoryService::useWriter() {
    // connectionTo applies the writer only to connections it makes, so each setter pushes the new
    // choice to every existing one.
    for (auto& [uri, connection] : connections_) {
        connection->setWriter(writerInUse());
    }
}

void DirectoryService::setJournal(RunJournal* journal) {
    journal_ = journal;
    useWriter();
}

void DirectoryService::setDryRun(DryRun* dryRun) {
    dryRun_ = dryRun;
    useWriter();
}

void DirectoryService::setWriter(DirectoryWriter* writer) {
    writer_ = writer;
    useWriter();
}

void DirectoryService::setCancelFlag(const std::atomic<bool>* cancelled) {
    cancelled_ = cancelled;
    for (auto& [uri, connection] : connections_) {
        connection->setCancelFlag(cancelled);
    }
}

bool DirectoryService::isLost() const {
    return std::any_of(connections_.begin(), connections_.end(),
                       [](const auto& entry) { return entry.second->isLost(); });
}

const DirectoryService::Chosen& DirectoryService::serverFor(const AdsPath& path) {
    // Serverless paths share one choice per domain and named servers one per host. Both keys are
    // lower-cased, so paths that differ only in case resolve once.
    const QString key = IsServerless(path)
                            ? QStringLiteral("domain:") + DomainOfPath(path).toLower()
                            : QStringLiteral("host:") + path.server.toLower();
    // A choice, once made, holds for the service's life; a choose() that throws caches nothing, so
    // the next call tries again.
    if (const auto found = chosen_.find(key); found != chosen_.end()) {
        return found->second;
    }
    Chosen chosen = choose(path);
    return chosen_.emplace(key, std::move(chosen)).first->second;
}

DirectoryService::Chosen DirectoryService::choose(const AdsPath& path) {
    // A server named outright is connected to when first used.
    if (const auto named = NamedServerFor(path, settings_, *lookup_)) {
        return {&connectionTo(named->uri), *named, {}};
    }
    const QString domain = DomainOfPath(path);
    // A serverless path with no domain in it leaves nowhere to look.
    if (domain.isEmpty()) {
        throw DirectoryError(BadPathText);
    }
    // The controller an earlier search found serves while it answers, so
    // that this run meets the replica the runs before it changed.
    ControllerMemory* const memory = settings_.controllerMemory.get();
    const std::optional<ServerCandidate> remembered =
        memory != nullptr ? memory->recall(domain) : std::nullopt;
    QStringList passedOver;
    // A remembered controller that answers with a refusal throws from tryCandidate; only one that
    // cannot be reached falls through to the domain's candidates.
    if (remembered) {
        if (auto chosen = tryCandidate(*remembered, passedOver)) {
            return std::move(*chosen);
        }
    }
    std::vector<ServerCandidate> candidates = ControllersOfDomain(domain, *lookup_);
    if (remembered) {
        // It did not answer just now: not waited for a second time.
        std::erase_if(candidates,
                      [&](const ServerCandidate& c) { return c.uri == remembered->uri; });
        if (candidates.empty()) {
            // passedOver then holds just the remembered controller's failure, which becomes the
            // error.
            throw DirectoryError(passedOver.front(), DirectoryError::Cause::Unreachable);
        }
    }
    // A first candidate of ServerSource::DomainName is taken without a probe and is not written to
    // memory.
    if (candidates.front().source == ServerSource::DomainName) {
        return {&connectionTo(candidates.front().uri), candidates.front(), passedOver};
    }
    // Of the controllers that DNS lists, the first that answers is kept.
    Chosen chosen = firstAnswering(candidates, std::move(passedOver));
    // Only a fresh pick is written: a remembered controller that answers returned above, so it
    // keeps the time it was first found.
    if (memory != nullptr) {
        memory->remember(domain, chosen.server);
    }
    return chosen;
}

std::optional<DirectoryService::Chosen>
DirectoryService::tryCandidate(const ServerCandidate& candidate, QStringList& passedOver) {
    // The connection stays in connections_ even when the probe fails, so a later use of the same
    // URI reuses it.
    LdapConnection& connection = connectionTo(candidate.uri);
    try {
        connection.ensureOpen();
        return Chosen{&connection, candidate, passedOver};
    } catch (const DirectoryError& error) {
        if (!error.unreachable()) {
            throw;
        }
        // Each unreachable candidate adds its message; the Chosen carries them, so the report
        // shows which controllers were passed over.
        passedOver << error.message();
        return std::nullopt;
    }
}

DirectoryService::Chosen
DirectoryService::firstAnswering(const std::vector<ServerCandidate>& candidates,
                                 QStringList passedOver) {
    for (const ServerCandidate& candidate : candidates) {
        if (auto chosen = tryCandidate(candidate, passedOver)) {
            return std::move(*chosen);
        }
    }
    // With two candidates that are both silent, the message lists both failures, separated by ";
    // ".
    throw DirectoryError(QStringLiteral("Сервер не работает: не ответил ни один контроллер домена, "
                                        "названный в DNS (") +
                             passedOver.join(QStringLiteral("; ")) + QLatin1Char(')'),
                         DirectoryError::Cause::Unreachable);
}

ConnectionReport DirectoryService::describeConnection(const QString& path) {
    const auto parsed = ParseAdsPath(path);
    if (!parsed) {
        throw DirectoryError(BadPathText);
    }
    const Chosen& chosen = serverFor(*parsed);
    // The empty DN reads the server's root entry, whose defaultNamingContext tells which naming
    // context the chosen server holds.
    const LdapEntry root =
        chosen.connection->readEntry(QString(), {QByteArrayLiteral("defaultNamingContext")});
    return {chosen.server, chosen.passedOver, chosen.connection->facts(),
            QString::fromUtf8(root.values("defaultNamingContext").value(0))};
}

std::vector<LdapEntry> DirectoryService::searchSubtree(const QString& path,
                                                       const QByteArray& filter,
                                                       const QList<QByteArray>& attributes) {
    constexpr int PageSize = 1000;
    const auto parsed = ParseAdsPath(path);
    if (!parsed) {
        throw DirectoryError(BadPathText);
    }
    // The connection is asked to page the search 1000 entries at a time.
    return serverFor(*parsed).connection->searchSubtree(parsed->dn, filter, attributes, PageSize);
}

void DirectoryService::readAhead(const QString& domainPath, const QStringList& dns,
                                 const QList<QByteArray>& values) {
    // The identity and attribute versions come along: a journal records
    // them with the object's first change, without asking again.
    const QList<QByteArray> attributes =
        values + QList<QByteArray>{QByteArrayLiteral("objectGUID"),
                                   QByteArrayLiteral("replPropertyMetaData")};
    readAheadAttributes_ = attributes;
    for (LdapEntry& entry :
         connectionFor(domainPath)
             .readEntries(dns, QByteArrayLiteral("(objectClass=*)"),
                          QList<QByteArray>{QByteArrayLiteral("objectClass")} + attributes)) {
        // Keyed by lower-cased DN so bindByMoniker finds the entry whatever case the path uses; a
        // DN read twice keeps the later entry.
        readAhead_[entry.dn.toLower()] = std::move(entry);
    }
}

DirectoryObject DirectoryService::bindByMoniker(const QString& path, ObjectInterface expected) {
    auto parsed = ParseAdsPath(path);
    if (!parsed) {
        throw DirectoryError(BadPathText);
    }
    LdapConnection& connection = *serverFor(*parsed).connection;
    const QByteArray objectClass = QByteArrayLiteral("objectClass");
    // A read-ahead entry spares the objectClass read and gives the handle known values, so stage()
    // can skip replaces that store nothing new.
    if (const auto known = readAhead_.find(parsed->dn.toLower()); known != readAhead_.end()) {
        const LdapEntry entry = std::move(known->second);
        readAhead_.erase(known); // read once: a later bind asks again
        const QList<QByteArray> classes = entry.values(objectClass);
        checkInterface(classes, expected);
        return DirectoryObject::bound(connection, std::move(*parsed), classes, readAheadAttributes_,
                                      entry);
    }
    // Without a read-ahead, only objectClass is read, and the handle knows no values.
    const LdapEntry entry = connection.readEntry(parsed->dn, {objectClass});
    const QList<QByteArray> classes = entry.values(objectClass);
    checkInterface(classes, expected);
    return DirectoryObject::bound(connection, std::move(*parsed), classes);
}

DirectoryObject DirectoryService::bindContainerByMoniker(const QString& path,
                                                         ObjectInterface expected) {
    // Keyed by the path text as given, not lower-cased. A hit rebinds with no server read and no
    // known values, and the path is not checked again since it parsed when it was cached.
    if (const auto known = containers_.find(path); known != containers_.end()) {
        checkInterface(known->second.second, expected);
        return DirectoryObject::bound(*known->second.first, *ParseAdsPath(path),
                                      known->second.second);
    }
    DirectoryObject container = bindByMoniker(path, expected);
    // Only the connection and the classes are cached, not the handle, so each call returns a fresh
    // handle with nothing pending.
    containers_[path] = {container.connection_, container.objectClasses()};
    return container;
}

std::unique_ptr<DirectoryService> DirectoryService::twin() const {
    // The twin shares the lookup, the cancel flag and the writers but opens its own connections,
    // one per URI already chosen. The writers are copied before those connections are made, so
    // connectionTo hands each the same writer. Read-ahead, container and existence caches start
    // empty.
    auto twin = std::make_unique<DirectoryService>(settings_);
    twin->lookup_ = lookup_;
    twin->cancelled_ = cancelled_;
    twin->dryRun_ = dryRun_;
    twin->journal_ = journal_;
    twin->writer_ = writer_;
    for (const auto& [key, chosen] : chosen_) {
        twin->chosen_.emplace(
            key, Chosen{&twin->connectionTo(chosen.server.uri), chosen.server, chosen.passedOver});
    }
    return twin;
}

std::optional<QString> DirectoryService::knownToExist(const QString& key) const {
    // Keys are lower-cased on both storing and lookup, so they match regardless of case; the
    // answer is returned as it was stored.
    const auto known = existing_.find(key.toLower());
    return known == existing_.end() ? std::nullopt : std::optional<QString>(known->second);
}

void DirectoryService::noteExists(const QString& key, const QString& answer) {
    existing_[key.toLower()] = answer;
}

DirectoryObject DirectoryService::bindContainerByPath(const QString& path) {
    // A bind failure becomes an empty handle; the error surfaces at the first operation through
    // it, naming the path and the reason.
    try {
        return bindContainerByMoniker(path);
    } catch (const DirectoryError& error) {
        return DirectoryObject::unbound(path, error.message());
    }
}

DirectoryObject DirectoryService::bindByPath(const QString& path, ObjectInterface expected) {
    // Same as bindContainerByPath, for an object of the expected interface.
    try {
        return bindByMoniker(path, expected);
    } catch (const DirectoryError& error) {
        return DirectoryObject::unbound(path, error.message());
    }
}
