#pragma once

#include "users/run_state.h"

#include <QString>

// The user run's fixed texts: log markers and messages.
namespace UserJobText {
inline const QString Separator = QStringLiteral("-------------------------------------");
inline const QString Created = QStringLiteral("(создан)");
// An account that an earlier run added and could not give its password.
inline const QString Finished = QStringLiteral("(создание завершено)");
inline const QString Updated = QStringLiteral("(обновлено)");
inline const QString PasswordNotSet =
    QStringLiteral("(пароль не был задан, т.к. не соответствует требованиям сложности)");
inline const QString MissingAccountColumn = QStringLiteral(
    "Отсутствует колонка с именем \"Учетная зпись\"\rСоздание учетных записей невозможно.");
inline const QString MissingDefaultPassword =
    QStringLiteral("Не указан пароль по умолчанию для создаваемых учетных записей!");
inline const QString Unexpected =
    QStringLiteral("Возникла непредвиденная ошибка!\rОбратитесь к разработчику.");

// The summary's last line and the log's last line of a run that ended
// before its last row.
inline QString Halted(RunHalt reason, int rowsLeft) {
    const QString left = QStringLiteral("не обработано строк: %1").arg(rowsLeft);
    switch (reason) {
    case RunHalt::DirectoryLost:
        return QStringLiteral("Обработка прервана: контроллер домена недоступен, ") + left;
    case RunHalt::PasswordFileFailed:
        return QStringLiteral("Обработка прервана: пароль не удалось записать в файл паролей, ") +
               left;
    case RunHalt::JournalFailed:
        return QStringLiteral(
                   "Обработка прервана: изменение не удалось записать в журнал запуска, ") +
               left;
    case RunHalt::None:
    case RunHalt::Stopped:
        break;
    }
    return QStringLiteral("Обработка остановлена, ") + left;
}

// The halt line of a run that left rows unprocessed; empty when it left none.
inline QString HaltLine(const RunState& state) {
    const int left = state.rowsLeft;
    return left > 0 ? Halted(state.halt, left) : QString();
}

// The status of a row whose change went out without an answer.
inline QString UnknownOutcome(const QString& message) {
    return QStringLiteral("(ответ контроллера не получен, изменение могло быть применено: %1)")
        .arg(message);
}

// The summary's line that names the run's journal; empty without one.
inline QString JournalLine(const QString& path) {
    return path.isEmpty() ? QString() : QStringLiteral("\rЖурнал запуска: ") + path;
}

// Whether a row's status says that it did its work.
inline bool IsSuccess(const QString& status) {
    return status == Created || status == Finished || status == Updated;
}

// A status as a reason, without its parentheses.
inline QString Reason(const QString& status) {
    return status.startsWith(QLatin1Char('(')) && status.endsWith(QLatin1Char(')'))
               ? status.mid(1, status.size() - 2)
               : status;
}
} // namespace UserJobText
