/*
 * Reads and edits an INI-style file as a list of lines. readProfile turns the file into lines
 * without their ends and remembers whether it used CRLF. value and setValue each scan those lines,
 * tracking the current section by its header line. setValue edits only the first header of the
 * section and writes every line back through QSaveFile, using the line end it remembered.
 */
#include "config/profile_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringList>
#include <optional>

namespace {

struct ProfileText {
    QStringList lines;
    QString lineEnd = QStringLiteral("\n");
};

// A missing or unreadable file gives no lines and LF ends, so value returns empty and setValue
// builds a new file. A leading byte-order mark is dropped so that the first header still matches.
ProfileText readProfile(const QString& path) {
    QFile file(path);
    ProfileText profile;
    if (!file.open(QIODevice::ReadOnly)) {
        return profile;
    }
    QString text = QString::fromUtf8(file.readAll());
    if (text.startsWith(QChar(0xFEFF))) {
        text.remove(0, 1);
    }
    // One CRLF anywhere makes CRLF the end used when writing back, so a file with mixed ends comes
    // back all CRLF.
    if (text.contains(QStringLiteral("\r\n"))) {
        profile.lineEnd = QStringLiteral("\r\n");
    }
    // "[a]\r\nk=1\r\n" splits on LF into "[a]\r", "k=1\r" and "". The loop chops each CR, and the
    // empty last piece is dropped below, which leaves two lines.
    profile.lines = text.split(QLatin1Char('\n'));
    for (QString& line : profile.lines) {
        if (line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
    }
    // Only the one empty piece that a final line end leaves is dropped. setValue adds that end
    // back when it writes.
    if (!profile.lines.isEmpty() && profile.lines.last().isEmpty()) {
        profile.lines.removeLast();
    }
    return profile;
}

// The section's name when the line opens one.
std::optional<QString> sectionOf(const QString& line) {
    const QString trimmed = line.trimmed();
    // "[ a ]" gives "a", and "[]" gives an empty name.
    if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
        return trimmed.mid(1, trimmed.size() - 2).trimmed();
    }
    return std::nullopt;
}

bool isKeyLine(const QString& line, const QString& key) {
    // equals > 0 rejects lines without "=" (-1) and lines that start with "=". Only the text
    // before the first "=" is the key, so a value may itself hold "=".
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    return equals > 0 && line.left(equals).trimmed().compare(key, Qt::CaseInsensitive) == 0;
}

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

QString ProfileFile::value(const QString& section, const QString& key) const {
    bool inSection = false;
    // A header with another name ends the match, and a repeat of the section's header turns it on
    // again. Keys are found in every copy of the section, and the first one in file order wins.
    for (const QString& line : readProfile(path_).lines) {
        if (const auto name = sectionOf(line)) {
            inSection = sameName(*name, section);
        } else if (inSection && isKeyLine(line, key)) {
            // Everything after the first "=" is the value: "k = a=b" gives "a=b".
            return line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed();
        }
    }
    return {};
}

void ProfileFile::setValue(const QString& section, const QString& key, const QString& value) const {
    ProfileText profile = readProfile(path_);
    QStringList& lines = profile.lines;
    const QString entry = key + QLatin1Char('=') + value;
    qsizetype header = -1;
    // The loop stops at the first matching header; later copies of the section are neither
    // searched nor changed.
    for (qsizetype i = 0; i < lines.size() && header < 0; ++i) {
        const auto name = sectionOf(lines[i]);
        if (name && sameName(*name, section)) {
            header = i;
        }
    }
    if (header < 0) {
        // A missing section is appended at the end, with the header and key in the caller's letter
        // case.
        lines << QLatin1Char('[') + section + QLatin1Char(']') << entry;
    } else {
        // Replace the key in place, or add it after the section's last entry.
        qsizetype lastEntry = header;
        bool replaced = false;
        // The scan stops at the next header or at the end. lastEntry skips blank lines, so a new
        // key goes after the last non-blank line: with "[a]", "x=1", "", "[b]", the key is
        // inserted at index 2, ahead of the blank.
        for (qsizetype i = header + 1; i < lines.size() && !sectionOf(lines[i]) && !replaced; ++i) {
            if (isKeyLine(lines[i], key)) {
                // The line takes the caller's key case and loses its old spacing. Later duplicates
                // of the key stay as they are.
                lines[i] = entry;
                replaced = true;
            } else if (!lines[i].trimmed().isEmpty()) {
                lastEntry = i;
            }
        }
        if (!replaced) {
            lines.insert(lastEntry + 1, entry);
        }
    }
    QSaveFile file(path_);
    // The text always ends with a line end. QSaveFile replaces the target only on commit, so a
    // failure leaves the old file in place.
    const QByteArray bytes = (lines.join(profile.lineEnd) + profile.lineEnd).toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw ProfileWriteError(
            QStringLiteral("Unable to write to %1").arg(QDir::toNativeSeparators(path_)));
    }
}
