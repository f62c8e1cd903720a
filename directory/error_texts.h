#pragma once

#include <QString>
#include <optional>

// The message an AD administrator knows for a failed LDAP call: the Russian
// Windows text for the LDAP result, refined by the AD extended error code that the
// server puts at the head of its diagnostic ("0000052D: ..."), with trailing
// blanks, control characters and full stops removed. A missing object is
// always "На сервере нет такого объекта".
QString DirectoryErrorText(int ldapResult, const QString& diagnostic);

// What went wrong on this side of a call that never got the server's answer
// (libldap's negative results: no connection, TLS, Kerberos), in Russian:
// the known causes in words an administrator can act on; a cause not known
// here is named in general words, with the library's own text quoted.
QString ClientFailureText(int ldapResult, const QString& diagnostic);

// The AD extended error code at the head of a diagnostic, if there is one.
std::optional<quint32> ExtendedErrorCode(const QString& diagnostic);

// Removes trailing blanks, control characters and full stops.
QString TidyMessage(QString message);

// A path that names no object of a directory.
inline const QString BadPathText = QStringLiteral("Передан недопустимый путь к объекту каталога");
inline const QString NoSuchObjectText = QStringLiteral("На сервере нет такого объекта");
// A password the domain's policy refuses (AD's extended error 0x52D).
inline const QString PasswordPolicyText =
    QStringLiteral("Не удается обновить пароль. Введенный пароль не обеспечивает требований "
                   "домена к длине пароля, его сложности или истории обновления");
