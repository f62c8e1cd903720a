// libFuzzer target over the workbook parser, the code that reads a hostile
// file in the reading child: any crash, hang or leak it finds is a bug, and
// a damaged file must end in WorkbookError. Built and run by scripts/fuzz.
#include "sheet/workbook_error.h"
#include "sheet/workbook_parser.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir folder;
    // Separated values are told by their name: input that is no zip and no
    // compound file is read as one, so that their parser is fuzzed too.
    const bool container = size > 0 && (data[0] == 'P' || data[0] == 0xD0);
    const QString path =
        folder.filePath(container ? QStringLiteral("input") : QStringLiteral("input.csv"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return 0;
    }
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    file.close();
    try {
        ParseWorkbook(path);
    } catch (const WorkbookError&) {
    }
    return 0;
}
