/*
 * Converts between a dotted DNS domain name and the DC= components of a distinguished name, in
 * both directions.
 */
#include "directory/domain_dn.h"

#include <QStringList>

QString DomainDn(const QString& domainName) {
    QString dn = domainName;
    dn.replace(QLatin1Char('.'), QStringLiteral(",DC="));
    return QStringLiteral("DC=") + dn;
}

QString DnsNameOfDn(const QString& dn) {
    QStringList labels;
    for (const QString& component : dn.split(QLatin1Char(','))) {
        const QString trimmed = component.trimmed();
        // Only DC= components count, letter case aside; all the others are dropped, and the labels
        // keep their DN order.
        if (trimmed.startsWith(QStringLiteral("DC="), Qt::CaseInsensitive)) {
            labels << trimmed.mid(3);
        }
    }
    return labels.join(QLatin1Char('.'));
}
