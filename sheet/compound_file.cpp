/*
 * Parses a compound file held in memory in a fixed order: header checks, then the sector
 * allocation table (FAT), then the directory chain, then the mini stream and its table, each step
 * needing what the one before it read. Every field is read through bounds-checked little-endian
 * helpers that raise WorkbookDefect, so an offset past the data ends parsing instead of reading
 * beyond it. A stream is then found by walking the root's sibling tree and gathered either from
 * regular sectors or, below the size cutoff, from 64-byte mini sectors.
 */
#include "sheet/compound_file.h"

#include "sheet/workbook_error.h"

#include <vector>

namespace {

// Chain markers: EndOfChain ends a sector chain, and NoStream marks an absent entry or an absent
// start sector.
constexpr quint32 EndOfChain = 0xFFFFFFFE;
constexpr quint32 NoStream = 0xFFFFFFFF;
constexpr qsizetype HeaderDifatEntries = 109;
constexpr qsizetype DirectoryEntrySize = 128;
constexpr qsizetype MiniSectorSize = 64;

[[noreturn]] void damaged(const char* what) {
    throw WorkbookDefect(QStringLiteral("файл повреждён (%1)").arg(QString::fromUtf8(what)));
}

// The bounds check runs before any byte is read, so a structure cut short raises instead of
// reading past the array.
quint32 u32At(const QByteArray& bytes, qsizetype offset) {
    if (offset < 0 || offset + 4 > bytes.size()) {
        damaged("структура контейнера выходит за конец файла");
    }
    const auto byte = [&](qsizetype i) { return quint32(quint8(bytes.at(offset + i))); };
    return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
}

quint16 u16At(const QByteArray& bytes, qsizetype offset) {
    if (offset < 0 || offset + 2 > bytes.size()) {
        damaged("структура контейнера выходит за конец файла");
    }
    return quint16(quint8(bytes.at(offset)) | quint8(bytes.at(offset + 1)) << 8);
}

class CompoundFile {
public:
    explicit CompoundFile(const QByteArray& file) : file_(file) {
        // The file must hold at least the 512-byte header, with 0xFFFE at 0x1C; 0x1E holds the
        // sector-size shift and 0x20 the mini-sector shift.
        if (file_.size() < 512 || u16At(file_, 0x1C) != 0xFFFE) {
            damaged("заголовок контейнера");
        }
        const quint16 shift = u16At(file_, 0x1E);
        // Only shifts 9 and 12 are accepted, that is 512- or 4096-byte sectors, together with
        // 64-byte (shift 6) mini sectors.
        if ((shift != 9 && shift != 12) || u16At(file_, 0x20) != 6) {
            damaged("размер сектора контейнера");
        }
        sectorSize_ = qsizetype(1) << shift;
        // Sector n starts at (n + 1) * sectorSize_, right after the header. A 1636-byte file with
        // 512-byte sectors gives 1635 / 512 = 3 sectors and is padded to 2048 bytes.
        sectorCount_ = (file_.size() - 1) / sectorSize_; // sectors after the header's
        // Writers may end the file inside its last sector; what is missing
        // reads as zeros, as Excel reads it.
        file_.resize((sectorCount_ + 1) * sectorSize_, '\0');
        // The FAT must be read before the directory chain can be followed, and the directory
        // before the mini stream, whose start sits in the root entry.
        readFat();
        directory_ = chainBytes(u32At(file_, 0x30), fat_);
        readMiniStream();
    }

    std::optional<QByteArray> stream(const QString& name) const {
        const std::optional<qsizetype> entry = findInRoot(name);
        if (!entry) {
            return std::nullopt;
        }
        const qsizetype at = *entry * DirectoryEntrySize;
        // The low word of the size is at 0x78; the high word at 0x7C is added only for 4096-byte
        // sectors and ignored for 512-byte ones.
        quint64 size = u32At(directory_, at + 0x78);
        if (sectorSize_ == 4096) {
            size |= quint64(u32At(directory_, at + 0x7C)) << 32;
        }
        const quint32 start = u32At(directory_, at + 0x74);
        // A chain comes back in whole sectors, so it is cut to the stated size once it is known
        // not to be shorter.
        QByteArray bytes = size < miniCutoff_ ? miniChainBytes(start) : chainBytes(start, fat_);
        if (quint64(bytes.size()) < size) {
            damaged("поток короче, чем указано");
        }
        bytes.truncate(qsizetype(size));
        return bytes;
    }

private:
    // The FAT sectors are listed in the header and then in DIFAT sectors.
    void readFat() {
        const quint32 fatSectors = u32At(file_, 0x2C);
        if (fatSectors > quint32(sectorCount_)) {
            damaged("таблица секторов больше файла");
        }
        std::vector<quint32> fatSectorList;
        // The header holds up to 109 FAT sector numbers at 0x4C; only as many as the count at 0x2C
        // are taken.
        for (qsizetype i = 0; i < HeaderDifatEntries && fatSectorList.size() < fatSectors; ++i) {
            fatSectorList.push_back(u32At(file_, 0x4C + i * 4));
        }
        quint32 difat = u32At(file_, 0x44);
        // Each DIFAT sector holds sectorSize / 4 - 1 numbers (127 with 512-byte sectors) and the
        // next DIFAT sector in its last slot.
        const qsizetype perDifat = sectorSize_ / 4 - 1;
        for (qsizetype hops = 0; fatSectorList.size() < fatSectors; ++hops) {
            // More hops than there are sectors means the DIFAT chain revisits a sector, so the
            // loop is stopped there.
            if (difat >= quint32(sectorCount_) || hops > sectorCount_) {
                damaged("цепочка таблицы секторов");
            }
            const qsizetype base = offsetOf(difat);
            for (qsizetype i = 0; i < perDifat && fatSectorList.size() < fatSectors; ++i) {
                fatSectorList.push_back(u32At(file_, base + i * 4));
            }
            difat = u32At(file_, base + perDifat * 4);
        }
        // Each FAT sector adds sectorSize / 4 entries; entry n names the sector that follows
        // sector n.
        fat_.reserve(fatSectorList.size() * std::size_t(sectorSize_ / 4));
        for (const quint32 sector : fatSectorList) {
            if (sector >= quint32(sectorCount_)) {
                damaged("сектор таблицы за концом файла");
            }
            const qsizetype base = offsetOf(sector);
            for (qsizetype i = 0; i < sectorSize_ / 4; ++i) {
                fat_.push_back(u32At(file_, base + i * 4));
            }
        }
    }

    void readMiniStream() {
        // Entry 0 must be the root, whose type byte is 5.
        if (directory_.size() < DirectoryEntrySize || directory_.at(0x42) != 5) {
            damaged("корневой каталог контейнера");
        }
        miniCutoff_ = u32At(file_, 0x38);
        // A container without small streams may give its root no stream at all.
        const quint32 rootStart = u32At(directory_, 0x74);
        // A zero size counts as no stream and leaves miniStream_ empty, so any mini chain then
        // fails its bounds check.
        if (rootStart != NoStream && u32At(directory_, 0x78) != 0) {
            miniStream_ = chainBytes(rootStart, fat_);
        }
        const quint32 miniFatStart = u32At(file_, 0x3C);
        // Either marker means the container has no mini FAT.
        if (miniFatStart != EndOfChain && miniFatStart != NoStream) {
            const QByteArray table = chainBytes(miniFatStart, fat_);
            for (qsizetype i = 0; i + 4 <= table.size(); i += 4) {
                miniFat_.push_back(u32At(table, i));
            }
        }
    }

    qsizetype offsetOf(quint32 sector) const { return (qsizetype(sector) + 1) * sectorSize_; }

    // The bytes of a chain of regular sectors; the last sector of a file
    // may be cut short.
    QByteArray chainBytes(quint32 start, const std::vector<quint32>& fat) const {
        QByteArray bytes;
        // fat[sector] is read only after the body has checked sector against the table. Every pass
        // adds one sector, so the length check against file_ stops a looping chain after at most
        // as many passes as the file has sectors.
        for (quint32 sector = start; sector != EndOfChain; sector = fat[sector]) {
            if (sector >= fat.size() || sector >= quint32(sectorCount_) ||
                bytes.size() >= file_.size()) {
                damaged("цепочка секторов");
            }
            bytes += file_.mid(offsetOf(sector), sectorSize_);
        }
        return bytes;
    }

    QByteArray miniChainBytes(quint32 start) const {
        QByteArray bytes;
        for (quint32 sector = start; sector != EndOfChain; sector = miniFat_[sector]) {
            // Mini sector n lies at n * 64 within the mini stream; the same length bound as in
            // chainBytes stops a looping chain.
            const qsizetype at = qsizetype(sector) * MiniSectorSize;
            if (sector >= miniFat_.size() || at + MiniSectorSize > miniStream_.size() ||
                bytes.size() >= miniStream_.size()) {
                damaged("цепочка малых секторов");
            }
            bytes += miniStream_.mid(at, MiniSectorSize);
        }
        return bytes;
    }

    QString nameOf(qsizetype entry) const {
        const qsizetype at = entry * DirectoryEntrySize;
        const quint16 bytes = u16At(directory_, at + 0x40);
        // The length at 0x40 counts bytes including the terminating null, so 2 to 64 bytes give 0
        // to 31 UTF-16 units; any other length gives an empty name.
        const qsizetype units = bytes >= 2 && bytes <= 64 ? bytes / 2 - 1 : 0;
        QString name;
        for (qsizetype i = 0; i < units; ++i) {
            name += QChar(u16At(directory_, at + i * 2));
        }
        return name;
    }

    // The root's children form a tree of siblings; storages below are not entered.
    std::optional<qsizetype> findInRoot(const QString& name) const {
        const qsizetype entries = directory_.size() / DirectoryEntrySize;
        std::vector<bool> seen(std::size_t(entries), false);
        // The walk starts from the root's child at 0x4C and pushes each entry's left and right
        // siblings at 0x44 and 0x48, but never its own child, so streams inside storages are not
        // reached.
        std::vector<quint32> pending{u32At(directory_, 0x4C)};
        while (!pending.empty()) {
            const quint32 entry = pending.back();
            pending.pop_back();
            if (entry >= quint32(entries) || seen[entry]) {
                continue; // no sibling, or a loop in a damaged tree
            }
            seen[entry] = true;
            const qsizetype at = qsizetype(entry) * DirectoryEntrySize;
            if (directory_.at(at + 0x42) == 2 &&
                nameOf(entry).compare(name, Qt::CaseInsensitive) == 0) {
                return entry;
            }
            pending.push_back(u32At(directory_, at + 0x44));
            pending.push_back(u32At(directory_, at + 0x48));
        }
        return std::nullopt;
    }

    QByteArray file_;
    qsizetype sectorSize_ = 512;
    qsizetype sectorCount_ = 0;
    std::vector<quint32> fat_;
    QByteArray directory_;
    QByteArray miniStream_;
    std::vector<quint32> miniFat_;
    // Replaced during construction by the cutoff stored in the header at 0x38.
    quint32 miniCutoff_ = 4096;
};

} // namespace

// Each call parses the whole container again.
std::optional<QByteArray> CompoundFileStream(const QByteArray& file, const QString& name) {
    return CompoundFile(file).stream(name);
}
