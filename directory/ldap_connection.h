#pragma once

#include "directory/call_watchdog.h"
#include "directory/directory_error.h"
#include "directory/directory_settings.h"
#include "directory/directory_writer.h"
#include "directory/ldap_change.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sys/time.h>
#include <vector>

struct ldap;
struct ldap_conncb;

// The attributes of one entry, by attribute name as the server spelled it.
struct LdapEntry {
    QString dn;
    std::map<QByteArray, QList<QByteArray>> attributes;

    QList<QByteArray> values(const QByteArray& attribute) const;
};

// How a connection is encrypted.
enum class Transport {
    Ldaps,          // TLS from the first byte (ldaps://)
    StartTls,       // plain LDAP turned into TLS before the bind
    KerberosSealing // plain LDAP sealed by the Kerberos SASL layer
};

// What an open connection is: where it went, how it is encrypted and who it
// authenticated as.
struct ConnectionFacts {
    QString uri;
    Transport transport = Transport::Ldaps;
    QString identity; // the Kerberos principal or the simple-bind name
};

// One encrypted, authenticated connection to one directory server, opened on
// first use and reused for every later operation. When the server went away
// it is opened anew once and the operation retried; every network call is
// bounded by the settings' time-outs. Belongs to the thread that uses it.
class LdapConnection {
public:
    LdapConnection(QString uri, DirectorySettings settings);
    LdapConnection(const LdapConnection&) = delete;
    LdapConnection& operator=(const LdapConnection&) = delete;
    ~LdapConnection();

    // The URI it was made for; facts().uri is where it is connected.
    const QString& uri() const { return uri_; }
    // Transport and identity are known once it is open.
    const ConnectionFacts& facts() const { return facts_; }

    // Reads one entry (a base-scope search). Raises DirectoryError.
    LdapEntry readEntry(const QString& dn, const QList<QByteArray>& attributes);
    // Whether the object at `dn` holds any child: one level, at most one
    // entry asked for. Raises DirectoryError.
    bool hasChildren(const QString& dn);
    // Every entry below and at `base` that matches `filter`, fetched in pages
    // of `pageSize` entries so that no server limit cuts the answer short.
    std::vector<LdapEntry> searchSubtree(const QString& base, const QByteArray& filter,
                                         const QList<QByteArray>& attributes, int pageSize);
    // Reads each of `dns` that matches `filter`, all requests sent before
    // the first answer is awaited; the entries found, the others left out.
    // Only a name the server does not know counts as not found: any other
    // refusal of one read raises.
    std::vector<LdapEntry> readEntries(const QStringList& dns, const QByteArray& filter,
                                       const QList<QByteArray>& attributes);

    // Changes, each through the connection's writer.
    void add(const QString& dn, const std::vector<LdapChange>& attributes);
    // `known`: values the caller read ahead of the attributes the changes
    // alter, by lower-case name; a journal need not read them again.
    void modify(const QString& dn, const std::vector<LdapChange>& changes,
                const KnownValues* known = nullptr);
    // Deletes one entry; a container must be empty.
    void remove(const QString& dn);
    // The writer every change goes through; the sending one unless set.
    void setWriter(DirectoryWriter* writer) { writer_ = writer ? writer : &DirectWriter(); }
    DirectoryWriter& writer() const { return *writer_; }

    // Where the controller stands now: its invocation ID (asked once) and
    // its highest committed update number; or, when this connection's last
    // write was an add whose stamp has been read since, that stamp's update
    // number, which saves a round trip per add. Raises DirectoryError.
    ChangeReference changeReference();
    // The update number of the add this connection has just made, as its
    // creation stamp shows it.
    void noteOwnAdd(quint64 usn) { afterOwnAdd_ = usn; }

    // Opens the connection now when it is not open yet. Raises DirectoryError.
    void ensureOpen();

    // A run's stop request: waits for a server to come back end when it is set.
    void setCancelFlag(const std::atomic<bool>* cancelled) { cancelled_ = cancelled; }
    // Whether the server stayed away for the whole reconnect window at the
    // last operation.
    bool isLost() const { return lost_; }

private:
    friend class DirectSender; // the sending writer: the only one that sends
    void sendAdd(const QString& dn, const std::vector<LdapChange>& attributes);
    void sendModify(const QString& dn, const std::vector<LdapChange>& changes);
    void sendRemove(const QString& dn);

    using Operation = std::function<int(ldap*)>;
    // Reads are tried again after a reconnect; a write whose answer is lost
    // raises an error of unknown outcome instead, since it may have been applied.
    enum class Kind { Read, Write };

    void run(const Operation& operation, Kind kind);
    std::optional<DirectoryError> attempt(const Operation& operation, Kind kind);
    void dropIfClosedByServer();
    int watched(const Operation& operation);
    void open();
    void connectAndBind();
    void initialise();
    void close();
    void bind();
    void startTls();
    void kerberosBind(bool overTls);
    void simpleBind();
    [[noreturn]] void raise(int result, const QString& context = {});
    // The error for a failed call, in an administrator's words; closes the
    // connection when its state is no longer known.
    DirectoryError errorFor(int result, const QString& context = {});

    QString uri_;
    DirectorySettings settings_;
    // Where to connect: uri_, or the same controller sealed on 389 after it
    // refused Kerberos over TLS.
    ConnectionFacts facts_;
    timeval timeout_;
    DirectoryWriter* writer_ = &DirectWriter();
    QByteArray invocation_;              // the controller's invocation ID, once asked
    std::optional<quint64> afterOwnAdd_; // dropped by the next write
    timeval connectTimeout_;
    CallWatchdog watchdog_;
    // Tells the watchdog which socket libldap opened.
    std::unique_ptr<ldap_conncb> socketWatch_;
    ldap* handle_ = nullptr;
    const std::atomic<bool>* cancelled_ = nullptr;
    bool reachedBefore_ = false;
    bool lost_ = false;
};
