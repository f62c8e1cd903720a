#include "config/system_error_text.h"
#include "tests/support/qt_printing.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

// Whatever the locale, a reason reads as a Russian desktop shows it, from
// its code or from the text Qt made of it.
TEST(SystemErrorText, ReasonsAreRussianFromTheirCodeOrQtsText) {
    EXPECT_EQ(SystemErrorText(ENOENT), QStringLiteral("Нет такого файла или каталога"));
    EXPECT_EQ(SystemErrorText(ENOSPC),
              QStringLiteral("На устройстве не осталось свободного места"));
    EXPECT_EQ(SystemErrorText(QString::fromLocal8Bit(std::strerror(EACCES))),
              QStringLiteral("Отказано в доступе"));
    QFile missing(QStringLiteral("/nonexistent/kestrane/file"));
    ASSERT_FALSE(missing.open(QIODevice::ReadOnly));
    EXPECT_EQ(SystemErrorText(missing.errorString()),
              QStringLiteral("Нет такого файла или каталога"));
    // What is no reason of the system stays as it came; an unknown code is numbered.
    EXPECT_EQ(SystemErrorText(QStringLiteral("файл пуст")), QStringLiteral("файл пуст"));
    EXPECT_EQ(SystemErrorText(9999), QStringLiteral("Системная ошибка 9999"));
}
