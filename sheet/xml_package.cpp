/*
 * Implements the shared pieces of the zipped XML readers: text conversion, line-end normalisation,
 * the Package and the error wrapper. Package::part finds a member by name regardless of case,
 * inflates it through liborcus, checks its size and CRC against the directory verified before any
 * reading, converts a UTF-16 part to UTF-8 and makes sure it ends in a NUL, which ParseXmlPart
 * needs. ReadZippedWorkbook wraps a whole reading so that any failure of the libraries reaches the
 * caller as a WorkbookDefect.
 */
#include "sheet/xml_package.h"

#include "sheet/cell_text.h"
#include "sheet/workbook_error.h"

#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <cctype>
#include <orcus/parser_base.hpp>

QString Utf8Text(std::string_view bytes) {
    // Bytes that are not UTF-8 raise an error instead of turning silently into replacement
    // characters.
    if (!IsValidUtf8(bytes)) {
        throw WorkbookDefect(QStringLiteral("в тексте ячеек недопустимые байты (не UTF-8)"));
    }
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string WithXmlLineEnds(std::string text) {
    // Text without CR, the usual case, is returned untouched.
    if (text.find('\r') == std::string::npos) {
        return text;
    }
    // Compacts in place, `kept` never passing `at`: "a\r\nb\rc" becomes "a\nb\nc".
    std::size_t kept = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '\r') {
            text[kept++] = '\n';
            if (at + 1 < text.size() && text[at + 1] == '\n') {
                ++at;
            }
        } else {
            text[kept++] = text[at];
        }
    }
    text.resize(kept);
    return text;
}

namespace {

// A part in UTF-16 (marked by its byte order mark), as the parser reads
// it: UTF-8, its declaration saying so; a UTF-8 mark is dropped.
void asUtf8(std::vector<unsigned char>& bytes) {
    // A UTF-8 byte order mark is only dropped; the rest needs no conversion.
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        bytes.erase(bytes.begin(), bytes.begin() + 3);
        return;
    }
    const bool little = bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE;
    const bool big = bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF;
    if (!little && !big) {
        return;
    }
    QString text;
    text.reserve(qsizetype(bytes.size() / 2));
    // Reads code units from byte 2 on, after the mark; an odd last byte is dropped, and a
    // surrogate pair passes as two QChars that toUtf8 joins back into one character.
    for (std::size_t at = 2; at + 1 < bytes.size(); at += 2) {
        text += QChar(
            char16_t(little ? bytes[at] | (bytes[at + 1] << 8) : (bytes[at] << 8) | bytes[at + 1]));
    }
    static const QRegularExpression declared(
        QStringLiteral("encoding=[\"'][Uu][Tt][Ff]-?16[^\"']*[\"']"));
    // The declaration would otherwise still claim UTF-16 for bytes that are now UTF-8.
    text.replace(declared, QStringLiteral("encoding=\"UTF-8\""));
    const QByteArray utf8 = text.toUtf8();
    bytes.assign(utf8.begin(), utf8.end());
}

} // namespace

Package::Package(const QString& path, ZipDirectory directory)
    : stream_(std::make_unique<orcus::zip_archive_stream_fd>(QFile::encodeName(path).constData())),
      archive_(std::make_unique<orcus::zip_archive>(stream_.get())),
      directory_(std::move(directory)) {
    // Members are constructed in declaration order, so the stream exists before the archive that
    // reads it; load reads the archive's directory.
    archive_->load();
}

// bytes_ is declared first, so it holds the data before the blob stream is pointed at it and lives
// as long as the stream does.
Package::Package(const QByteArray& bytes, ZipDirectory directory)
    : bytes_(bytes),
      stream_(std::make_unique<orcus::zip_archive_stream_blob>(
          reinterpret_cast<const uint8_t*>(bytes_.constData()), std::size_t(bytes_.size()))),
      archive_(std::make_unique<orcus::zip_archive>(stream_.get())),
      directory_(std::move(directory)) {
    archive_->load();
}

std::optional<std::vector<unsigned char>> Package::part(const std::string& wanted) const {
    const std::optional<std::string> name = memberNamed(wanted);
    std::vector<unsigned char> bytes;
    // A missing member and one the archive cannot read are alike: no part.
    if (!name || !archive_->read_file_entry(*name, bytes)) {
        return std::nullopt;
    }
    // Size and CRC are checked on the inflated bytes before any conversion changes them.
    CheckInflatedMember(directory_, *name, bytes);
    asUtf8(bytes);
    // An empty part still gets its NUL, so ParseXmlPart's size - 1 never underflows.
    if (bytes.empty() || bytes.back() != '\0') {
        bytes.push_back('\0');
    }
    return bytes;
}

std::vector<unsigned char> Package::requiredPart(const std::string& name) const {
    auto bytes = part(name);
    if (!bytes) {
        throw WorkbookDefect(
            QStringLiteral("это не книга Excel (нет части %1)").arg(QString::fromStdString(name)));
    }
    return std::move(*bytes);
}

// Part names are matched without regard to letter case, as Excel matches
// them (xl/SharedStrings.xml is xl/sharedStrings.xml).
std::optional<std::string> Package::memberNamed(const std::string& wanted) const {
    // An exact match is tried first; only then are all members scanned, comparing byte by byte
    // without regard to ASCII letter case.
    if (directory_.contains(wanted)) {
        return wanted;
    }
    const auto sameLetters = [&wanted](const auto& member) {
        const std::string& name = member.first;
        return name.size() == wanted.size() &&
               std::equal(name.begin(), name.end(), wanted.begin(), [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(a)) ==
                          std::tolower(static_cast<unsigned char>(b));
               });
    };
    const auto found = std::find_if(directory_.begin(), directory_.end(), sameLetters);
    return found == directory_.end() ? std::nullopt : std::optional(found->first);
}

void ReadZippedWorkbook(const std::function<void()>& read) {
    try {
        read();
    } catch (const WorkbookDefect&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw WorkbookDefect(QStringLiteral("не хватает памяти для чтения файла"));
    } catch (const orcus::zip_error&) {
        throw WorkbookDefect(QStringLiteral("файл повреждён (архив книги не читается)"));
    } catch (const orcus::parse_error&) {
        throw WorkbookDefect(QStringLiteral("файл повреждён (часть книги — не правильный XML)"));
    } catch (const std::exception&) {
        throw WorkbookDefect(QStringLiteral("файл повреждён (часть книги не читается)"));
    }
}
