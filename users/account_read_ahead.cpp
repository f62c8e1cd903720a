/*
 * Reads ahead, for a window of up to 200 user rows starting at the row about to be processed, the
 * accounts those rows name by distinguished name. beforeRow keeps the window read in knownFrom_
 * and knownTo_, and sends a new read only when a row falls outside it.
 */
#include "users/account_read_ahead.h"

#include "directory/directory_error.h"
#include "directory/directory_service.h"
#include "directory/domain_dn.h"
#include "sheet/column_tables.h"
#include "users/job_host.h"

AccountReadAhead::AccountReadAhead(JobHost& host, DirectoryService& directory,
                                   QList<QByteArray> attributes)
    : host_(host), directory_(directory),
      domainPath_(QStringLiteral("LDAP://") + DomainDn(host.domainName())),
      attributes_(std::move(attributes)) {}

void AccountReadAhead::beforeRow(int row) {
    constexpr int Batch = 200;
    if (row >= knownFrom_ && row < knownTo_) {
        return;
    }
    knownFrom_ = row;
    // The window stops at the grid's row count: from row 150 of a 260-row grid it covers rows 150
    // to 259.
    knownTo_ = std::min(row + Batch, host_.rowCount(Grid::Users));
    const QStringList dns = dnsOfRows(knownFrom_, knownTo_);
    if (dns.isEmpty()) {
        return;
    }
    try {
        directory_.readAhead(domainPath_, dns, attributes_);
    } catch (const DirectoryError&) {
        // each bind asks for itself
    }
}

QStringList AccountReadAhead::dnsOfRows(int from, int end) {
    // The headers are in row 0. indexOf gives -1 when there is no DN column, and the loop
    // condition then reads no rows.
    const qsizetype dnColumn =
        host_.rowCells(Grid::Users, 0).indexOf(UserHeader::DistinguishedName);
    QStringList dns;
    for (int row = from; dnColumn >= 0 && row < end; ++row) {
        const QString dn = host_.rowCells(Grid::Users, row).value(dnColumn);
        if (!dn.isEmpty()) {
            dns << dn;
        }
    }
    return dns;
}
