#include "users/ou_path.h"

#include "directory/directory_service.h"
#include "directory/relative_name.h"
#include "users/text_positions.h"

#include <exception>

namespace {

struct OuPlacement {
    QString name;   // the OU's name as the DN writes it
    QString parent; // DN of the container it is created in
};

OuPlacement placementOf(const QString& entry, const QString& domainDn) {
    const qsizetype k = PositionOf(QStringLiteral(",OU="), entry);
    OuPlacement placement{SubstringFrom(entry, 4, k - 4),
                          SubstringFrom(entry, k + 1, OuRemainderCap)};
    if (placement.name.isEmpty()) {
        // No OU above this one: it sits directly under the domain.
        placement.name = SubstringFrom(entry, 4, PositionOf(QStringLiteral(",DC="), entry) - 4);
        placement.parent = domainDn;
    }
    return placement;
}

// Creates one OU; returns the line's status marker.
QString createOu(const OuPlacement& placement, DirectoryService& directory, bool& created) {
    created = false;
    const QString parentPath = QStringLiteral("LDAP://") + placement.parent;
    // Every row of a restore attempts the OUs of its chain again; once the
    // directory has said that one exists, it is not asked again this run.
    const QString key = placement.name + QLatin1Char(',') + placement.parent;
    if (const std::optional<QString> known = directory.knownToExist(key)) {
        return QStringLiteral("(") + *known + QStringLiteral(")");
    }
    try {
        DirectoryObject parent = directory.bindContainerByMoniker(parentPath);
        // The name is DN text; the new object takes its plain value.
        DirectoryObject ou = parent.create(QStringLiteral("OrganizationalUnit"),
                                           QStringLiteral("OU=") + UnescapeDnValue(placement.name));
        ou.setInfo();
        created = true;
        return QStringLiteral("(создана)");
    } catch (const DirectoryError& error) {
        if (error.alreadyExists()) {
            directory.noteExists(key, error.message());
        }
        return QStringLiteral("(") + error.message() + QStringLiteral(")");
    } catch (const std::exception& error) {
        return QStringLiteral("(") + QString::fromUtf8(error.what()) + QStringLiteral(")");
    }
}

// An OU name taken from a chain entry must be one RDN value: an unescaped
// "," or "=" means the entry reaches into something that is not an OU (a
// start OU such as CN=Users), and creating it would make a junk OU at the root.
bool isOneRdnValue(const QString& name) {
    return IndexOfUnescaped(name, QLatin1Char(',')) < 0 &&
           IndexOfUnescaped(name, QLatin1Char('=')) < 0;
}

QString refusalOf(const OuPlacement& placement) {
    return QStringLiteral("«%1» — не имя подразделения: «,» и «=» в нём не экранированы "
                          "(начальное подразделение должно быть OU)")
        .arg(placement.name);
}

} // namespace

QString AdaptDn(const QString& dn, const QString& domainDn) {
    return SubstringFrom(dn, 1, PositionOf(QStringLiteral("DC="), dn) - 1) + domainDn;
}

QStringList CollectOuPath(const QString& dn, const QString& startOu) {
    QStringList entries;
    qsizetype p = PositionOf(QStringLiteral(",OU"), dn);
    QString rest = SubstringFrom(dn, p + 1, OuRemainderCap);
    while (p > 0) {
        QString entry = rest;
        if (!startOu.isEmpty()) {
            const QString tail =
                SubstringFrom(entry, PositionOf(QStringLiteral(",DC="), entry), OuRemainderCap);
            entry.replace(tail, QLatin1Char(',') + startOu);
        }
        entries << entry;
        // Step past this entry's own "OU=" to the next one.
        const qsizetype q = PositionOf(QStringLiteral("OU="), SubstringFrom(rest, 4, rest.size()));
        rest = SubstringFrom(rest, q + 3, OuRemainderCap);
        p = q;
    }
    return entries;
}

OuPathOutcome CreateOuPath(const QStringList& ouPath, const QString& domainDn,
                           DirectoryService& directory, LogSink& log) {
    OuPathOutcome outcome;
    for (qsizetype i = ouPath.size() - 1; i >= 0; --i) {
        const OuPlacement placement = placementOf(ouPath.at(i), domainDn);
        if (!isOneRdnValue(placement.name)) {
            // The OUs below it would only fail one by one; the object's row
            // fails with this reason instead.
            log.appendLine(QStringLiteral("OU: ") + placement.name +
                           QStringLiteral(" (не имя подразделения: «,» и «=» не экранированы)"));
            outcome.refusal = refusalOf(placement);
            return outcome;
        }
        bool created = false;
        const QString marker = createOu(placement, directory, created);
        outcome.created += created ? 1 : 0;
        log.appendLine(QStringLiteral("OU: ") + placement.name + QLatin1Char(' ') + marker);
    }
    if (!ouPath.isEmpty()) {
        outcome.container = ouPath.first();
    }
    return outcome;
}
