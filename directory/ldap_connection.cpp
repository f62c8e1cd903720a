/*
 * Keeps one libldap handle to a controller, opening it on first use and reopening it after a lost
 * connection or time-out. Opening binds either by Kerberos or by a simple bind, and a simple bind
 * is always preceded by StartTLS unless the URI is ldaps. Every read and write goes through run(),
 * which arms a watchdog around the call and maps failures to DirectoryError. run() retries
 * unreachable reads and, when an answer was received, unreachable writes, using a backoff, but
 * only once the server has been reached before. A write whose answer was lost is never resent.
 * add, modify and remove hand the request to writer_, and reads first ask writer_->unsent for
 * objects a check run's plan holds. sendAdd, sendModify and sendRemove are what actually reach the
 * server.
 */
#include "directory/ldap_connection.h"

#include "directory/directory_error.h"
#include "directory/error_texts.h"
#include "directory/ldap_bind.h"
#include "directory/ldap_options.h"
#include "directory/ldap_tls.h"
#include "directory/reconnect_backoff.h"

#include <cstring>
#include <ldap.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <utility>

namespace {

// Splits the duration into whole seconds and the remaining microseconds. For example, 2500 ms
// becomes {2, 500000}.
timeval toTimeval(std::chrono::milliseconds timeout) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(timeout - seconds);
    return {static_cast<time_t>(seconds.count()), static_cast<suseconds_t>(micros.count())};
}

// Returns empty when there is no handle, for instance after initialise failed, so errorFor can
// always call it.
QString diagnosticOf(LDAP* handle) {
    char* message = nullptr;
    if (handle == nullptr ||
        ldap_get_option(handle, LDAP_OPT_DIAGNOSTIC_MESSAGE, &message) != LDAP_OPT_SUCCESS) {
        return {};
    }
    QString text = QString::fromUtf8(message);
    ldap_memfree(message);
    return text;
}

// The watchdog fires a little after libldap's own time-outs would, so that
// those report first whenever they apply.
constexpr std::chrono::milliseconds WatchdogGrace{1500};

// libldap calls this connect callback for each new socket. lc_arg is the watchdog the constructor
// stored, and it receives the socket's descriptor.
int watchSocket(LDAP*, Sockbuf* socket, LDAPURLDesc*, sockaddr*, ldap_conncb* callback) {
    ber_socket_t fd = -1;
    ber_sockbuf_ctrl(socket, LBER_SB_OPT_GET_FD, &fd);
    static_cast<CallWatchdog*>(callback->lc_arg)->watchSocket(fd);
    return 0;
}

void forgetSocket(LDAP*, Sockbuf*, ldap_conncb* callback) {
    static_cast<CallWatchdog*>(callback->lc_arg)->forgetSocket();
}

// These two negative codes mean the connection itself is gone. errorFor treats them, together with
// a time-out, as unreachable.
bool connectionLost(int result) {
    return result == LDAP_SERVER_DOWN || result == LDAP_CONNECT_ERROR;
}

// A controller that takes Kerberos only with a SASL layer of its own and
// refuses one inside TLS (Samba without channel-binding support).
class SaslOverTlsRefused {};

bool isLdaps(const QString& uri) {
    return uri.startsWith(QStringLiteral("ldaps://"), Qt::CaseInsensitive);
}

// The same controller as `uri`, on the plain LDAP port.
QString plainLdapUri(const QString& uri) {
    LDAPURLDesc* parsed = nullptr;
    if (ldap_url_parse(uri.toUtf8().constData(), &parsed) != LDAP_URL_SUCCESS) {
        return uri;
    }
    const QString host = QString::fromUtf8(parsed->lud_host);
    ldap_free_urldesc(parsed);
    return QStringLiteral("ldap://") + host;
}

// Copies one entry into Qt types and frees every libldap allocation it used. Attribute names keep
// the case the server sent them in. Values are copied as raw bytes. An attribute that returns no
// values still gets an empty list, because operator[] inserts it first.
LdapEntry parseEntry(LDAP* handle, LDAPMessage* message) {
    LdapEntry entry;
    char* dn = ldap_get_dn(handle, message);
    entry.dn = QString::fromUtf8(dn);
    ldap_memfree(dn);
    BerElement* ber = nullptr;
    for (char* name = ldap_first_attribute(handle, message, &ber); name != nullptr;
         name = ldap_next_attribute(handle, message, ber)) {
        QList<QByteArray>& values = entry.attributes[QByteArray(name)];
        if (berval** found = ldap_get_values_len(handle, message, name)) {
            for (berval** value = found; *value != nullptr; ++value) {
                values << QByteArray((*value)->bv_val, static_cast<qsizetype>((*value)->bv_len));
            }
            ldap_value_free_len(found);
        }
        ldap_memfree(name);
    }
    ber_free(ber, 0);
    return entry;
}

} // namespace

// Looks up the attribute by a linear, case-insensitive search, since parseEntry keeps the server's
// spelling. The first match wins, and an absent attribute gives an empty list.
QList<QByteArray> LdapEntry::values(const QByteArray& attribute) const {
    for (const auto& [name, values] : attributes) {
        if (name.compare(attribute, Qt::CaseInsensitive) == 0) {
            return values;
        }
    }
    return {};
}

// The connect time-out never exceeds the operation time-out. The watchdog waits the operation
// time-out plus WatchdogGrace. socketWatch_ carries a pointer to watchdog_, so the two callbacks
// reach this connection's watchdog.
LdapConnection::LdapConnection(QString uri, DirectorySettings settings)
    : uri_(std::move(uri)), settings_(std::move(settings)), facts_{uri_, {}, {}},
      timeout_(toTimeval(settings_.timeout)),
      connectTimeout_(toTimeval(std::min(settings_.connectTimeout, settings_.timeout))),
      watchdog_(settings_.timeout + WatchdogGrace),
      socketWatch_(
          std::make_unique<ldap_conncb>(ldap_conncb{watchSocket, forgetSocket, &watchdog_})) {}

LdapConnection::~LdapConnection() {
    close();
}

// Operations open lazily, so a handle closed by errorFor or dropIfClosedByServer is rebuilt on the
// next attempt.
void LdapConnection::ensureOpen() {
    if (handle_ == nullptr) {
        open();
    }
}

void LdapConnection::open() {
    try {
        connectAndBind();
    } catch (const SaslOverTlsRefused&) {
        // Kerberos still works there, sealed: connect again on 389.
        facts_.uri = plainLdapUri(facts_.uri);
        connectAndBind();
    }
}

// The watchdog covers only the bind. reachedBefore_ is set only after a successful bind, and run()
// relies on it to decide whether an outage is worth waiting out.
void LdapConnection::connectAndBind() {
    initialise();
    try {
        const CallWatchdog::Armed watched(watchdog_);
        bind();
    } catch (...) {
        close();
        throw;
    }
    reachedBefore_ = true;
}

// ldap_initialize only parses the URI. Every option, including the connect callback and the TLS
// policy, is set here before the first request opens a socket. If an option fails, the half-built
// handle is closed.
void LdapConnection::initialise() {
    const QByteArray uri = facts_.uri.toUtf8();
    const int initialised = ldap_initialize(&handle_, uri.constData());
    if (initialised != LDAP_SUCCESS) {
        handle_ = nullptr;
        raise(initialised);
    }
    try {
        const int version = LDAP_VERSION3;
        SetLdapOption(handle_, LDAP_OPT_PROTOCOL_VERSION, &version, "LDAP version 3");
        // AD answers at the domain root with references to other partitions;
        // following them would bind elsewhere without our credentials.
        SetLdapOption(handle_, LDAP_OPT_REFERRALS, LDAP_OPT_OFF, "REFERRALS off");
        SetLdapOption(handle_, LDAP_OPT_NETWORK_TIMEOUT, &connectTimeout_, "NETWORK_TIMEOUT");
        SetLdapOption(handle_, LDAP_OPT_TIMEOUT, &timeout_, "TIMEOUT");
        SetLdapOption(handle_, LDAP_OPT_CONNECT_CB, socketWatch_.get(), "CONNECT_CB");
        ApplyTlsPolicy(handle_, settings_.caCertificateFile);
    } catch (const DirectoryError&) {
        close();
        throw;
    }
}

// The four cases are as follows. ldaps with Kerberos gives Ldaps and binds inside TLS. ldap with
// Kerberos gives KerberosSealing and relies on the SASL layer. ldap with a simple bind first
// upgrades by StartTLS, which records StartTls. ldaps with a simple bind stays Ldaps.
void LdapConnection::bind() {
    const bool kerberos = settings_.authentication == DirectorySettings::Authentication::Kerberos;
    bool overTls = isLdaps(facts_.uri);
    facts_.transport = overTls ? Transport::Ldaps : Transport::KerberosSealing;
    // A simple bind sends the password itself, so it never travels in clear.
    if (!overTls && !kerberos) {
        startTls();
        overTls = true;
    }
    if (kerberos) {
        kerberosBind(overTls);
    } else {
        simpleBind();
    }
}

void LdapConnection::startTls() {
    const int started = ldap_start_tls_s(handle_, nullptr, nullptr);
    if (started != LDAP_SUCCESS) {
        raise(started, QStringLiteral("StartTLS"));
    }
    facts_.transport = Transport::StartTls;
}

// LDAP_STRONG_AUTH_REQUIRED in answer to a bind inside TLS is read as a controller that insists on
// its own SASL layer. open() catches the exception and reconnects on plain LDAP.
void LdapConnection::kerberosBind(bool overTls) {
    const int bound = BindKerberos(handle_, overTls);
    if (bound == LDAP_STRONG_AUTH_REQUIRED && overTls) {
        throw SaslOverTlsRefused{};
    }
    if (bound != LDAP_SUCCESS) {
        raise(bound);
    }
    facts_.identity = SaslIdentity(handle_);
}

// The identity recorded is the configured user name. A Kerberos bind records instead the principal
// that the server reports.
void LdapConnection::simpleBind() {
    if (settings_.user.isEmpty() || settings_.password.isEmpty()) {
        // An empty password would make an anonymous bind that AD accepts and
        // every later write then fails in puzzling ways.
        throw DirectoryError(
            QStringLiteral("Не заданы имя пользователя и пароль для входа в каталог"));
    }
    const int bound = BindSimple(handle_, settings_.user, settings_.password);
    if (bound != LDAP_SUCCESS) {
        raise(bound);
    }
    facts_.identity = settings_.user;
}

// Safe to call repeatedly because it does nothing once handle_ is null. The destructor, errorFor
// and dropIfClosedByServer all rely on that.
void LdapConnection::close() {
    if (handle_ != nullptr) {
        ldap_unbind_ext_s(handle_, nullptr, nullptr);
        handle_ = nullptr;
    }
}

void LdapConnection::raise(int result, const QString& context) {
    throw errorFor(result, context);
}

// If the watchdog fired, the call was cut off, so any result is reported as a time-out. Only
// negative (client-side) codes get the URI, the context and the ClientFailureText detail appended.
// Closing on an unreachable result leaves handle_ null, so the next attempt opens afresh.
DirectoryError LdapConnection::errorFor(int result, const QString& context) {
    if (watchdog_.fired()) {
        result = LDAP_TIMEOUT;
    }
    const QString diagnostic = diagnosticOf(handle_);
    QString message = DirectoryErrorText(result, diagnostic);
    if (result < 0) {
        // Client-side failures (connection, TLS, Kerberos) say more than
        // their code; the administrator needs the cause to act.
        const QString detail = ClientFailureText(result, diagnostic);
        const QString where =
            context.isEmpty() ? facts_.uri : facts_.uri + QLatin1Char(' ') + context;
        message += QStringLiteral(": ") + where + QStringLiteral(": ") + detail;
    }
    // After a lost connection or a time-out the connection's state is
    // unknown; the next operation opens a new one.
    const bool unreachable = connectionLost(result) || result == LDAP_TIMEOUT;
    if (unreachable) {
        close();
    }
    return DirectoryError(
        TidyMessage(message),
        unreachable ? DirectoryError::Cause::Unreachable : DirectoryError::Cause::Refused, result);
}

// poll with a zero time-out never blocks. A socket that the peer has half-closed or reset is
// dropped before a request is written to it, and ensureOpen then reconnects.
void LdapConnection::dropIfClosedByServer() {
    // A server that restarted, or closed an idle connection, leaves a socket
    // that the peer has shut; a request sent there would be lost unseen.
    ber_socket_t fd = -1;
    if (handle_ == nullptr || ldap_get_option(handle_, LDAP_OPT_DESC, &fd) != LDAP_OPT_SUCCESS ||
        fd < 0) {
        return;
    }
    pollfd watch{fd, POLLRDHUP, 0};
    if (::poll(&watch, 1, 0) > 0 && (watch.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) {
        close();
    }
}

// Trace of a read that hits LDAP_SERVER_DOWN on a server bound earlier: errorFor closes the
// handle, backoff.wait() sleeps, and the next attempt reopens. When the window runs out or a
// cancel stops the wait, the error is thrown. lost_ is set only when no cancel caused the stop.
void LdapConnection::run(const Operation& operation, Kind kind) {
    dropIfClosedByServer();
    ReconnectBackoff backoff(settings_.reconnectWindow, cancelled_);
    for (;;) {
        const std::optional<DirectoryError> failure = attempt(operation, kind);
        if (!failure) {
            lost_ = false;
            return;
        }
        // A refusal is final, and a change whose answer was lost must not be
        // sent again blindly; anything else is tried again once the server is back.
        if (!failure->unreachable() || failure->outcomeUnknown()) {
            throw *failure;
        }
        // A server never reached is not waited for: it is not coming back.
        if (!reachedBefore_ || !backoff.wait()) {
            lost_ = !backoff.cancelled();
            throw *failure;
        }
    }
}

// A failure to open is returned as is, even for a write, because no request left. A write that
// fails as unreachable instead keeps its message and code but is marked Cause::Unknown.
std::optional<DirectoryError> LdapConnection::attempt(const Operation& operation, Kind kind) {
    try {
        ensureOpen();
    } catch (const DirectoryError& error) {
        return error; // nothing was sent
    }
    const int result = watched(operation);
    if (result == LDAP_SUCCESS) {
        return std::nullopt;
    }
    DirectoryError error = errorFor(result);
    if (error.unreachable() && kind == Kind::Write) {
        return DirectoryError(error.message(), DirectoryError::Cause::Unknown, error.resultCode());
    }
    return error;
}

// Arms the watchdog for exactly this one call. Each retry in run() gets a fresh period.
int LdapConnection::watched(const Operation& operation) {
    const CallWatchdog::Armed armed(watchdog_);
    return operation(handle_);
}

// An object that the plan added is returned without asking the server. The lambda may run more
// than once under run()'s retries, and each run reassigns entry.
LdapEntry LdapConnection::readEntry(const QString& dn, const QList<QByteArray>& attributes) {
    if (std::optional<LdapEntry> added = writer_->unsent(dn)) {
        return *added;
    }
    const QByteArray base = dn.toUtf8();
    std::vector<char*> names;
    for (const QByteArray& attribute : attributes) {
        names.push_back(const_cast<char*>(attribute.constData()));
    }
    names.push_back(nullptr);
    LdapEntry entry;
    run(
        [&](LDAP* handle) {
            LDAPMessage* reply = nullptr;
            int result =
                ldap_search_ext_s(handle, base.constData(), LDAP_SCOPE_BASE, "(objectClass=*)",
                                  names.data(), 0, nullptr, nullptr, nullptr, 1, &reply);
            if (result == LDAP_SUCCESS) {
                LDAPMessage* first = ldap_first_entry(handle, reply);
                // A base-scope search that succeeds but returns no entry is reported as a missing
                // object, so callers see one error for both cases.
                if (first == nullptr) {
                    result = LDAP_NO_SUCH_OBJECT;
                } else {
                    entry = parseEntry(handle, first);
                }
            }
            ldap_msgfree(reply);
            return result;
        },
        Kind::Read);
    return entry;
}

// The searches are sent together and their answers collected afterwards, so one round of waiting
// covers many DNs. A DN the server does not know is simply absent from the result. Plan-added
// objects are used only with the match-all filter and are appended after the server's entries.
std::vector<LdapEntry> LdapConnection::readEntries(const QStringList& dns, const QByteArray& filter,
                                                   const QList<QByteArray>& attributes) {
    std::vector<QByteArray> bases;
    std::vector<LdapEntry> added; // a check run's own objects, as they stand in its plan
    for (const QString& dn : dns) {
        // Only what a read of every object would find: a filter is not applied to them.
        const bool plain = filter == "(objectClass=*)";
        if (std::optional<LdapEntry> entry = plain ? writer_->unsent(dn) : std::nullopt) {
            added.push_back(std::move(*entry));
        } else {
            bases.push_back(dn.toUtf8());
        }
    }
    std::vector<char*> names;
    for (const QByteArray& attribute : attributes) {
        names.push_back(const_cast<char*>(attribute.constData()));
    }
    names.push_back(nullptr);
    std::vector<LdapEntry> entries;
    run(
        [&](LDAP* handle) {
            // A retry reruns the whole batch, so entries from a failed pass must not remain.
            entries.clear();
            std::vector<int> requests;
            for (const QByteArray& base : bases) {
                int id = 0;
                const int sent =
                    ldap_search_ext(handle, base.constData(), LDAP_SCOPE_BASE, filter.constData(),
                                    names.data(), 0, nullptr, nullptr, nullptr, 1, &id);
                if (sent != LDAP_SUCCESS) {
                    return sent;
                }
                requests.push_back(id);
            }
            for (const int id : requests) {
                // Each answer may take the full time-out, as ldap_result
                // waits for it: a slow but healthy controller is not cut off
                // in the middle of a long batch.
                watchdog_.extend();
                LDAPMessage* reply = nullptr;
                timeval wait = timeout_;
                // ldap_result returns 0 on its own time-out and -1 on error. The handle's result
                // code then tells which. A code still at LDAP_SUCCESS is reported as a time-out.
                if (ldap_result(handle, id, LDAP_MSG_ALL, &wait, &reply) <= 0) {
                    ldap_msgfree(reply);
                    int code = LDAP_TIMEOUT;
                    ldap_get_option(handle, LDAP_OPT_RESULT_CODE, &code);
                    return code == LDAP_SUCCESS ? LDAP_TIMEOUT : code;
                }
                // The entry is taken before the result code is checked. A reply whose code is
                // LDAP_NO_SUCH_OBJECT has no entry and so adds nothing.
                if (LDAPMessage* first = ldap_first_entry(handle, reply)) {
                    entries.push_back(parseEntry(handle, first));
                }
                int code = LDAP_SUCCESS;
                // The last argument 1 frees reply, so no ldap_msgfree follows on this path.
                const int parsed =
                    ldap_parse_result(handle, reply, &code, nullptr, nullptr, nullptr, nullptr, 1);
                if (parsed != LDAP_SUCCESS) {
                    return parsed;
                }
                // Absent is only what the server does not know; busy,
                // unwilling or a limit is a failed read, not a missing object.
                if (code != LDAP_SUCCESS && code != LDAP_NO_SUCH_OBJECT) {
                    return code;
                }
            }
            return LDAP_SUCCESS;
        },
        Kind::Read);
    std::move(added.begin(), added.end(), std::back_inserter(entries));
    return entries;
}

namespace {

// The cookie of the paged-results control in a search's result; empty on the last page.
QByteArray nextPageCookie(LDAP* handle, LDAPMessage* reply, int& result) {
    LDAPControl** controls = nullptr;
    int code = LDAP_SUCCESS;
    // The reply is not freed here (0) because the caller frees it. A successful parse hands the
    // server's own result code back through result.
    result = ldap_parse_result(handle, reply, &code, nullptr, nullptr, nullptr, &controls, 0);
    if (result == LDAP_SUCCESS) {
        result = code;
    }
    QByteArray cookie;
    if (result == LDAP_SUCCESS && controls != nullptr) {
        if (LDAPControl* page = ldap_control_find(LDAP_CONTROL_PAGEDRESULTS, controls, nullptr)) {
            ber_int_t estimate = 0;
            berval next{0, nullptr};
            if (ldap_parse_pageresponse_control(handle, page, &estimate, &next) == LDAP_SUCCESS) {
                cookie = QByteArray(next.bv_val, static_cast<qsizetype>(next.bv_len));
                ber_memfree(next.bv_val);
            }
        }
    }
    ldap_controls_free(controls);
    return cookie;
}

} // namespace

// Asks for no attributes ("1.1") with a size limit of one, so at most one child is sent back. A
// missing base is not turned into false; its error goes through run().
bool LdapConnection::hasChildren(const QString& dn) {
    const QByteArray base = dn.toUtf8();
    char noAttributes[] = "1.1";
    char* names[] = {noAttributes, nullptr};
    bool found = false;
    run(
        [&](LDAP* handle) {
            LDAPMessage* reply = nullptr;
            int result =
                ldap_search_ext_s(handle, base.constData(), LDAP_SCOPE_ONELEVEL, "(objectClass=*)",
                                  names, 0, nullptr, nullptr, nullptr, 1, &reply);
            found = ldap_count_entries(handle, reply) > 0;
            ldap_msgfree(reply);
            // A second child is what a limit of one stops at.
            if (result == LDAP_SIZELIMIT_EXCEEDED) {
                found = true;
                result = LDAP_SUCCESS;
            }
            return result;
        },
        Kind::Read);
    return found;
}

std::vector<LdapEntry> LdapConnection::searchSubtree(const QString& base, const QByteArray& filter,
                                                     const QList<QByteArray>& attributes,
                                                     int pageSize) {
    const QByteArray searchBase = base.toUtf8();
    std::vector<char*> names;
    for (const QByteArray& attribute : attributes) {
        names.push_back(const_cast<char*>(attribute.constData()));
    }
    names.push_back(nullptr);
    std::vector<LdapEntry> entries;
    QByteArray cookie;
    // Each page is its own run(), so a retry repeats only the current page with the same cookie.
    // The first pass sends an empty cookie, and a page without a cookie ends the loop.
    do {
        run(
            [&](LDAP* handle) {
                berval current{static_cast<ber_len_t>(cookie.size()), cookie.data()};
                LDAPControl* page = nullptr;
                // Criticality 1 makes the server refuse the search rather than ignore paging and
                // return everything at once.
                int result = ldap_create_page_control(handle, pageSize, &current, 1, &page);
                if (result != LDAP_SUCCESS) {
                    return result;
                }
                LDAPControl* controls[] = {page, nullptr};
                LDAPMessage* reply = nullptr;
                result = ldap_search_ext_s(handle, searchBase.constData(), LDAP_SCOPE_SUBTREE,
                                           filter.constData(), names.data(), 0, controls, nullptr,
                                           nullptr, LDAP_NO_LIMIT, &reply);
                ldap_control_free(page);
                if (result == LDAP_SUCCESS) {
                    for (LDAPMessage* entry = ldap_first_entry(handle, reply); entry != nullptr;
                         entry = ldap_next_entry(handle, entry)) {
                        entries.push_back(parseEntry(handle, entry));
                    }
                    cookie = nextPageCookie(handle, reply, result);
                }
                ldap_msgfree(reply);
                return result;
            },
            Kind::Read);
    } while (!cookie.isEmpty());
    return entries;
}

// An add carries an empty ChangeReference.
void LdapConnection::add(const QString& dn, const std::vector<LdapChange>& attributes) {
    writer_->add(*this, dn, attributes, {});
}

void LdapConnection::modify(const QString& dn, const std::vector<LdapChange>& changes,
                            const KnownValues* known) {
    writer_->modify(*this, dn, changes, known);
}

void LdapConnection::remove(const QString& dn) {
    writer_->remove(*this, dn);
}

// Returns the controller's invocationId with a USN. A position saved right after this connection's
// own add is used once and then cleared by std::exchange. Otherwise the root entry (empty DN) is
// read for highestCommittedUSN and dsServiceName. invocationId is read from the dsServiceName
// object only while it is not yet cached, so if it comes back empty it is tried again on the next
// call.
ChangeReference LdapConnection::changeReference() {
    if (afterOwnAdd_ && !invocation_.isEmpty()) {
        // Nothing of this connection was written since that add: the
        // controller stood there at most a row's work before now.
        return {invocation_, *std::exchange(afterOwnAdd_, std::nullopt)};
    }
    const QByteArray usn = QByteArrayLiteral("highestCommittedUSN");
    const QByteArray service = QByteArrayLiteral("dsServiceName");
    const LdapEntry root = readEntry(QString(), {usn, service});
    if (invocation_.isEmpty()) {
        const QString settings = QString::fromUtf8(root.values(service).value(0));
        if (!settings.isEmpty()) {
            invocation_ = readEntry(settings, {QByteArrayLiteral("invocationId")})
                              .values(QByteArrayLiteral("invocationId"))
                              .value(0);
        }
    }
    return {invocation_, root.values(usn).value(0).toULongLong()};
}

void LdapConnection::sendAdd(const QString& dn, const std::vector<LdapChange>& attributes) {
    // Any write after the saved add makes that position stale, so it is cleared before sending.
    // Each send method does the same.
    afterOwnAdd_.reset();
    const QByteArray target = dn.toUtf8();
    // Built outside the lambda so retries reuse it. attributes outlives it, as LdapModArray
    // requires, because it is the caller's argument.
    LdapModArray mods(attributes);
    run(
        [&](LDAP* handle) {
            return ldap_add_ext_s(handle, target.constData(), mods.get(), nullptr, nullptr);
        },
        Kind::Write);
}

void LdapConnection::sendRemove(const QString& dn) {
    afterOwnAdd_.reset();
    const QByteArray target = dn.toUtf8();
    run(
        [&](LDAP* handle) {
            return ldap_delete_ext_s(handle, target.constData(), nullptr, nullptr);
        },
        Kind::Write);
}

void LdapConnection::sendModify(const QString& dn, const std::vector<LdapChange>& changes) {
    afterOwnAdd_.reset();
    const QByteArray target = dn.toUtf8();
    LdapModArray mods(changes);
    run(
        [&](LDAP* handle) {
            return ldap_modify_ext_s(handle, target.constData(), mods.get(), nullptr, nullptr);
        },
        Kind::Write);
}
