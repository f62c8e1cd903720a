#include "cli/connection_report.h"

#include <QUrl>

namespace {

QString foundBy(const ServerCandidate& server) {
    switch (server.source) {
    case ServerSource::PathHost:
        return QStringLiteral("путь объекта");
    case ServerSource::Option:
        return QStringLiteral("параметр --server");
    case ServerSource::SettingsFile:
        return QStringLiteral("settings.ini, [directory] server");
    case ServerSource::LdapConf:
        return QStringLiteral("ldap.conf (URI) или LDAPURI");
    case ServerSource::DnsSrv:
        return QStringLiteral("DNS SRV ") + server.detail;
    case ServerSource::DomainName:
        return QStringLiteral("имя домена (в DNS нет записей SRV контроллеров)");
    }
    return {};
}

QString transportOf(const ConnectionReport& report) {
    switch (report.connection.transport) {
    case Transport::Ldaps:
        return QStringLiteral("LDAPS");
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

} // namespace

QStringList ConnectionReportLines(const ConnectionReport& report,
                                  const DirectorySettings& settings) {
    QStringList lines;
    lines << QStringLiteral("Контроллер домена: ") + QUrl(report.connection.uri).host();
    lines << QStringLiteral("Найден: ") + foundBy(report.server);
    for (const QString& reason : report.passedOver) {
        lines << QStringLiteral("Не ответил: ") + reason;
    }
    lines << QStringLiteral("Адрес: ") + report.connection.uri;
    lines << QStringLiteral("Защита соединения: ") + transportOf(report);
    const bool kerberos = settings.authentication == DirectorySettings::Authentication::Kerberos;
    lines << (kerberos ? QStringLiteral("Вход: Kerberos, ") : QStringLiteral("Вход: простой, ")) +
                 report.connection.identity;
    lines << QStringLiteral("Контекст именования: ") + report.namingContext;
    return lines;
}
