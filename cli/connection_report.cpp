/*
 * Turns a ConnectionReport and the directory settings into the lines the connection command
 * prints, one fact a line in a fixed order. The helpers read a ServerCandidate's source, SRV
 * record name and site fields. From these they phrase how the controller was found, whether the
 * workstation's site was located, and which protection the connection ended up with.
 */
#include "cli/connection_report.h"

#include <QUrl>
#include <optional>

namespace {

bool siteRecord(const ServerCandidate& server) {
    // An SRV name holding "._sites." was sought within the workstation's site.
    return server.detail.contains(QStringLiteral("._sites."));
}

QString dnsRecord(const ServerCandidate& server) {
    QString text = QStringLiteral("DNS SRV ") + server.detail;
    // A site record names a controller of this computer's site. A domain-wide record while a site
    // is known means that site's controllers did not answer or do not exist. With no site, the
    // record stands alone.
    if (siteRecord(server)) {
        text += QStringLiteral(" (контроллер сайта этого компьютера)");
    } else if (!server.site.isEmpty()) {
        text +=
            QStringLiteral(" (вне сайта этого компьютера: его контроллеры не ответили или их нет)");
    }
    return text;
}

QString foundBy(const ServerCandidate& server) {
    switch (server.source) {
    case ServerSource::Remembered:
        // A remembered controller also tells when it was found, in local time, and the SRV record
        // it came from.
        return QStringLiteral("запомнен при поиске %1, %2; служит, пока отвечает")
            .arg(server.foundAt.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm")),
                 dnsRecord(server));
    case ServerSource::PathHost:
        return QStringLiteral("путь объекта");
    case ServerSource::Option:
        return QStringLiteral("параметр --server");
    case ServerSource::SettingsFile:
        return QStringLiteral("settings.ini, [directory] server");
    case ServerSource::LdapConf:
        return QStringLiteral("ldap.conf (URI) или LDAPURI");
    case ServerSource::DnsSrv:
        return dnsRecord(server);
    case ServerSource::DomainName:
        return QStringLiteral("имя домена (в DNS нет записей SRV контроллеров)");
    }
    // Reached only for a value outside the listed sources, and gives an empty phrase.
    return {};
}

QString transportOf(const ConnectionReport& report, bool kerberos) {
    switch (report.connection.transport) {
    case Transport::Ldaps:
        return kerberos ? QStringLiteral("LDAPS, Kerberos с привязкой к каналу TLS")
                        : QStringLiteral("LDAPS");
    case Transport::StartTls:
        return QStringLiteral("StartTLS");
    case Transport::KerberosSealing:
        break;
    }
    const bool refusedOverTls =
        report.server.uri.startsWith(QStringLiteral("ldaps://"), Qt::CaseInsensitive);
    return refusedOverTls ? QStringLiteral("Kerberos sealing (контроллер не принял Kerberos "
                                           "поверх TLS; соединение на порт 389)")
                          : QStringLiteral("Kerberos sealing");
}

// Which site the workstation is in, when the controllers were sought by it.
std::optional<QString> siteLine(const ServerCandidate& server) {
    // Only a remembered controller, or one found by a site record or by the domain-wide
    // "_ldap._tcp.dc." SRV record, had the site sought. A server from --server or a settings file
    // gets no site line.
    const bool located =
        server.source == ServerSource::Remembered ||
        (server.source == ServerSource::DnsSrv &&
         (siteRecord(server) || server.detail.startsWith(QStringLiteral("_ldap._tcp.dc."))));
    if (!located) {
        return std::nullopt;
    }
    QString text = QStringLiteral("Сайт этого компьютера: ");
    // With a site set, it is named along with the controller that answered. With the site empty
    // but an answering controller known, the address lies in no site subnet. With both empty, no
    // controller answered the LDAP ping.
    if (!server.site.isEmpty()) {
        return text +
               QStringLiteral("%1 (по ответу %2 на LDAP-пинг)").arg(server.site, server.siteFrom);
    }
    if (!server.siteFrom.isEmpty()) {
        return text + QStringLiteral("нет (адрес компьютера не входит в подсети сайтов домена, по "
                                     "ответу %1)")
                          .arg(server.siteFrom);
    }
    return text +
           QStringLiteral("не определён (ни один контроллер не ответил на LDAP-пинг, UDP 389)");
}

} // namespace

QStringList ConnectionReportLines(const ConnectionReport& report,
                                  const DirectorySettings& settings) {
    QStringList lines;
    lines << QStringLiteral("Контроллер домена: ") + QUrl(report.connection.uri).host();
    lines << QStringLiteral("Найден: ") + foundBy(report.server);
    if (const auto site = siteLine(report.server)) {
        lines << *site;
    }
    for (const QString& reason : report.passedOver) {
        lines << QStringLiteral("Не ответил: ") + reason;
    }
    lines << QStringLiteral("Адрес: ") + report.connection.uri;
    const bool kerberos = settings.authentication == DirectorySettings::Authentication::Kerberos;
    lines << QStringLiteral("Защита соединения: ") + transportOf(report, kerberos);
    lines << (kerberos ? QStringLiteral("Вход: Kerberos, ") : QStringLiteral("Вход: простой, ")) +
                 report.connection.identity;
    lines << QStringLiteral("Контекст именования: ") + report.namingContext;
    return lines;
}
