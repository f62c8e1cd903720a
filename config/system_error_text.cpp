/*
 * Maps C error codes, and the C library's text for them, to fixed Russian reasons from one table
 * of 27 pairs, whatever the locale. Both lookups scan the table in order. The code overload falls
 * back to a numbered generic text, and the text overload returns its input.
 */
#include "config/system_error_text.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

namespace {

// The reasons a file, a folder or a connection fails for in practice, in
// the words of the C library's Russian translation.
const std::array<std::pair<int, const char*>, 27>& russianReasons() {
    // This is a function-local static, built once on first use and shared by both overloads.
    static const std::array<std::pair<int, const char*>, 27> reasons = {{
        {ENOENT, "Нет такого файла или каталога"},
        {EACCES, "Отказано в доступе"},
        {EPERM, "Операция не позволена"},
        {ENOSPC, "На устройстве не осталось свободного места"},
        {EDQUOT, "Превышена дисковая квота"},
        {EROFS, "Файловая система доступна только для чтения"},
        {EEXIST, "Файл существует"},
        {ENOTDIR, "Это не каталог"},
        {EISDIR, "Это каталог"},
        {ELOOP, "Слишком много уровней символических ссылок"},
        {ENAMETOOLONG, "Слишком длинное имя файла"},
        {EMFILE, "Слишком много открытых файлов"},
        {ENFILE, "Слишком много открытых файлов в системе"},
        {EIO, "Ошибка ввода/вывода"},
        {EBUSY, "Устройство или ресурс занято"},
        {ETXTBSY, "Текстовый файл занят"},
        {EXDEV, "Ссылка между устройствами недопустима"},
        {ENOMEM, "Невозможно выделить память"},
        {EFBIG, "Файл слишком велик"},
        {EINVAL, "Недопустимый аргумент"},
        {EAGAIN, "Ресурс временно недоступен"},
        {EBADF, "Неправильный дескриптор файла"},
        {EPIPE, "Обрыв канала"},
        {ETIMEDOUT, "Время ожидания соединения истекло"},
        {ECONNREFUSED, "В соединении отказано"},
        {ECONNRESET, "Соединение сброшено другой стороной"},
        {EHOSTUNREACH, "Нет маршрута до узла"},
    }};
    return reasons;
}

} // namespace

QString SystemErrorText(int code) {
    for (const auto& [known, text] : russianReasons()) {
        if (known == code) {
            return QString::fromUtf8(text);
        }
    }
    // A code missing from the table, such as 9999, gives the generic text with 9999 filled in.
    return QStringLiteral("Системная ошибка %1").arg(code);
}

QString SystemErrorText(const QString& errorString) {
    for (const auto& [known, text] : russianReasons()) {
        // Each entry's strerror text is taken in the current locale and decoded as local 8-bit,
        // then compared whole. Text with anything added around it never matches and is returned
        // unchanged.
        if (errorString == QString::fromLocal8Bit(std::strerror(known))) {
            return QString::fromUtf8(text);
        }
    }
    return errorString;
}

QString LastSystemErrorText() {
    // errno is read here, so this must run before any other call that could set it.
    return SystemErrorText(errno);
}
