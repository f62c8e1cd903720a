#pragma once

#include "directory/call_watchdog.h"
#include "directory/directory_settings.h"
#include "directory/ldap_change.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <map>
#include <memory>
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

// One encrypted, authenticated connection to one directory server, opened on
// first use and reused for every later operation. When the server went away
// it is opened anew once and the operation retried; every network call is
// bounded by the settings' time-out. Belongs to the thread that uses it.
class LdapConnection {
public:
    LdapConnection(QString uri, DirectorySettings settings);
    LdapConnection(const LdapConnection&) = delete;
    LdapConnection& operator=(const LdapConnection&) = delete;
    ~LdapConnection();

    const QString& uri() const { return uri_; }

    // Reads one entry (a base-scope search). Raises DirectoryError.
    LdapEntry readEntry(const QString& dn, const QList<QByteArray>& attributes);
    // Every entry below and at `base` that matches `filter`, fetched in pages
    // of `pageSize` entries so that no server limit cuts the answer short.
    std::vector<LdapEntry> searchSubtree(const QString& base, const QByteArray& filter,
                                         const QList<QByteArray>& attributes, int pageSize);
    void add(const QString& dn, const std::vector<LdapChange>& attributes);
    void modify(const QString& dn, const std::vector<LdapChange>& changes);

    // Opens the connection now when it is not open yet. Raises DirectoryError.
    void ensureOpen();

private:
    using Operation = std::function<int(ldap*)>;

    void run(const Operation& operation);
    int watched(const Operation& operation);
    void open();
    void close();
    void bind();
    void kerberosBind(bool overTls);
    void simpleBind();
    [[noreturn]] void raise(int result, const QString& context = {});

    QString uri_;
    DirectorySettings settings_;
    timeval timeout_;
    CallWatchdog watchdog_;
    // Tells the watchdog which socket libldap opened.
    std::unique_ptr<ldap_conncb> socketWatch_;
    ldap* handle_ = nullptr;
};
