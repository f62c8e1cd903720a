#pragma once

#include <QString>

// The user run's fixed texts: log markers and messages.
namespace UserJobText {
inline const QString Separator = QStringLiteral("-------------------------------------");
inline const QString Created = QStringLiteral("(создан)");
inline const QString Updated = QStringLiteral("(обновлено)");
inline const QString PasswordNotSet =
    QStringLiteral("(пароль не был задан, т.к. не соответствует требованиям сложности)");
inline const QString MissingAccountColumn = QStringLiteral(
    "Отсутствует колонка с именем \"Учетная зпись\"\rСоздание учетных записей невозможно.");
inline const QString MissingDefaultPassword =
    QStringLiteral("Не указан пароль по умолчанию для создаваемых учетных записей!");
inline const QString Unexpected =
    QStringLiteral("Возникла непредвиденная ошибка!\rОбратитесь к разработчику.");

// The summary's last line and the log's last line of a run that a stop ended.
inline QString Stopped(int rowsLeft) {
    return QStringLiteral("Обработка остановлена, не обработано строк: %1").arg(rowsLeft);
}
} // namespace UserJobText
