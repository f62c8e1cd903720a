#pragma once

#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

// Writes a compound file (the container of .xls) holding one stream, so
// that a test can make workbooks of BIFF versions no library writes. The
// stream is padded to 4096 bytes, so that the file needs no small-stream
// storage.
void WriteCompoundFile(const QString& path, const QString& streamName, QByteArray stream);
// The same with several streams, each padded likewise.
void WriteCompoundFile(const QString& path,
                       const std::vector<std::pair<QString, QByteArray>>& streams);

// A BIFF record: its type, its length and `data`.
QByteArray BiffRecordBytes(quint16 type, const QByteArray& data);
