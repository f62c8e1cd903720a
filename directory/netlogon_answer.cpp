#include "directory/netlogon_answer.h"

#include <QStringList>

namespace {

constexpr quint16 SamLogonResponseEx = 23;
constexpr quint16 SamUserUnknownEx = 25; // the same answer for an unknown user name
constexpr qsizetype NamesAt = 24;        // after opcode, padding, flags and the domain's GUID
constexpr int MostJumps = 16;

quint32 le32(QByteArrayView data, qsizetype at) {
    return quint32(quint8(data[at])) | quint32(quint8(data[at + 1])) << 8 |
           quint32(quint8(data[at + 2])) << 16 | quint32(quint8(data[at + 3])) << 24;
}

// An RFC 1035 name, perhaps compressed by pointers to earlier names of the
// same answer; moves `at` past it. None when it leaves the data or loops.
std::optional<QString> readName(QByteArrayView data, qsizetype& at) {
    QStringList labels;
    qsizetype cursor = at;
    std::optional<qsizetype> resumeAt;
    for (int jumps = 0;;) {
        if (cursor >= data.size()) {
            return std::nullopt;
        }
        const quint8 length = quint8(data[cursor]);
        if (length == 0) {
            at = resumeAt.value_or(cursor + 1);
            return labels.join(QLatin1Char('.'));
        }
        if ((length & 0xC0) == 0xC0) {
            if (cursor + 1 >= data.size() || ++jumps > MostJumps) {
                return std::nullopt;
            }
            if (!resumeAt) {
                resumeAt = cursor + 2;
            }
            // Only backwards, as a writer compresses, so a name cannot loop.
            const qsizetype target = qsizetype(length & 0x3F) << 8 | quint8(data[cursor + 1]);
            if (target >= cursor) {
                return std::nullopt;
            }
            cursor = target;
            continue;
        }
        if (length > 63 || cursor + 1 + length > data.size()) {
            return std::nullopt;
        }
        labels << QString::fromUtf8(data.sliced(cursor + 1, length));
        cursor += 1 + length;
    }
}

} // namespace

std::optional<NetlogonAnswer> ParseNetlogonAnswer(QByteArrayView data) {
    if (data.size() < NamesAt) {
        return std::nullopt;
    }
    const quint16 opcode = quint16(quint8(data[0]) | quint8(data[1]) << 8);
    if (opcode != SamLogonResponseEx && opcode != SamUserUnknownEx) {
        return std::nullopt;
    }
    NetlogonAnswer answer;
    answer.flags = le32(data, 4);
    qsizetype at = NamesAt;
    // Forest, domain, host, NetBIOS domain, NetBIOS host, user, then the sites.
    QString names[8];
    for (QString& name : names) {
        const std::optional<QString> read = readName(data, at);
        if (!read) {
            return std::nullopt;
        }
        name = *read;
    }
    answer.forest = names[0];
    answer.domain = names[1];
    answer.host = names[2];
    answer.dcSite = names[6];
    answer.clientSite = names[7];
    return answer;
}
