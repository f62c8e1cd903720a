#pragma once

#include <QString>
#include <optional>

// The message an AD administrator knows for a failed LDAP call: the Windows
// text for the LDAP result, refined by the AD extended error code that the
// server puts at the head of its diagnostic ("0000052D: ..."), with trailing
// blanks, control characters and full stops removed. A missing object is
// always "There is no such object on the server".
QString DirectoryErrorText(int ldapResult, const QString& diagnostic);

// The AD extended error code at the head of a diagnostic, if there is one.
std::optional<quint32> ExtendedErrorCode(const QString& diagnostic);

// Removes trailing blanks, control characters and full stops.
QString TidyMessage(QString message);

inline const QString NoSuchObjectText = QStringLiteral("There is no such object on the server");
// A password the domain's policy refuses (AD's extended error 0x52D).
inline const QString PasswordPolicyText =
    QStringLiteral("Unable to update the password. The value provided for the new password does "
                   "not meet the length, complexity, or history requirements of the domain");
