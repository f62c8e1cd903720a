#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class DirectoryService;
class JobHost;

// Reads the accounts that the coming rows of an update name, with the values
// of the attributes the run may write, a batch at a time, every read sent
// before the first answer is awaited. Each row's bind then finds its account
// known, and a value the row would store again is not sent. Only a shortcut:
// a read that fails leaves each bind to ask for itself.
class AccountReadAhead {
public:
    AccountReadAhead(JobHost& host, DirectoryService& directory, QList<QByteArray> attributes);

    // Before row `row` is processed: reads the batch from it on, unless done.
    void beforeRow(int row);

private:
    // The accounts' DNs of rows [from, end); empty when the sheet has no DN column.
    QStringList dnsOfRows(int from, int end);

    JobHost& host_;
    DirectoryService& directory_;
    QString domainPath_;
    QList<QByteArray> attributes_;
    int knownFrom_ = 0; // the batch read: rows [knownFrom_, knownTo_)
    int knownTo_ = 0;
};
