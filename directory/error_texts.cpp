#include "directory/error_texts.h"

#include <ldap.h>
#include <map>

namespace {

// Windows texts for the extended codes AD reports most often. They are
// preferred to the LDAP result's text because they say what went wrong.
const std::map<quint32, QString>& extendedTexts() {
    static const std::map<quint32, QString> texts = {
        {0x005, QStringLiteral("Access is denied")},
        {0x524, QStringLiteral("The specified account already exists")},
        {0x52D, PasswordPolicyText},
        {0x52E, QStringLiteral("The user name or password is incorrect")},
        {0x562, QStringLiteral("The specified account name is already a member of the group")},
        {0x1392, QStringLiteral("The object already exists")},
        {0x200A,
         QStringLiteral("The specified directory service attribute or value does not exist")},
        {0x200B,
         QStringLiteral("The attribute syntax specified to the directory service is invalid")},
        {0x200C,
         QStringLiteral("The attribute type specified to the directory service is not defined")},
        {0x200D,
         QStringLiteral("The specified directory service attribute or value already exists")},
        {0x2014, QStringLiteral("The requested operation did not satisfy one or more constraints "
                                "associated with the class of the object")},
        {0x2032, QStringLiteral("An invalid dn syntax has been specified")},
        {0x2071, QStringLiteral("An attempt was made to add an object to the directory with a name "
                                "that is already in use")},
        {0x2098, QStringLiteral("Insufficient access rights to perform the operation")},
    };
    return texts;
}

// Windows texts for LDAP result codes, as ADSI reports them.
QString resultText(int ldapResult) {
    switch (ldapResult) {
    case LDAP_OPERATIONS_ERROR:
        return QStringLiteral("An operations error occurred");
    case LDAP_PROTOCOL_ERROR:
        return QStringLiteral("A protocol error occurred");
    case LDAP_TIMELIMIT_EXCEEDED:
        return QStringLiteral("The time limit for this request was exceeded");
    case LDAP_SIZELIMIT_EXCEEDED:
        return QStringLiteral("The size limit for this request was exceeded");
    case LDAP_STRONG_AUTH_REQUIRED:
        return QStringLiteral("A more secure authentication method is required for this server");
    case LDAP_NO_SUCH_ATTRIBUTE:
        return QStringLiteral("The specified directory service attribute or value does not exist");
    case LDAP_UNDEFINED_TYPE:
        return QStringLiteral(
            "The attribute type specified to the directory service is not defined");
    case LDAP_CONSTRAINT_VIOLATION:
        return QStringLiteral("A constraint violation occurred");
    case LDAP_TYPE_OR_VALUE_EXISTS:
        return QStringLiteral("The specified directory service attribute or value already exists");
    case LDAP_INVALID_SYNTAX:
        return QStringLiteral("The attribute syntax specified to the directory service is invalid");
    case LDAP_NO_SUCH_OBJECT:
        return NoSuchObjectText;
    case LDAP_INVALID_DN_SYNTAX:
        return QStringLiteral("An invalid dn syntax has been specified");
    case LDAP_INVALID_CREDENTIALS:
        return QStringLiteral("The user name or password is incorrect");
    case LDAP_INSUFFICIENT_ACCESS:
        return QStringLiteral("Access is denied");
    case LDAP_BUSY:
        return QStringLiteral("The server is busy");
    case LDAP_UNAVAILABLE:
        return QStringLiteral("The server is unavailable");
    case LDAP_UNWILLING_TO_PERFORM:
        return QStringLiteral("The server is unwilling to process the request");
    case LDAP_NAMING_VIOLATION:
        return QStringLiteral("A naming violation occurred");
    case LDAP_OBJECT_CLASS_VIOLATION:
        return QStringLiteral("An object class violation occurred");
    case LDAP_NOT_ALLOWED_ON_NONLEAF:
        return QStringLiteral("The operation is not allowed on a non-leaf object");
    case LDAP_ALREADY_EXISTS:
        return QStringLiteral("The object already exists");
    case LDAP_SERVER_DOWN:
    case LDAP_CONNECT_ERROR:
        return QStringLiteral("The server is not operational");
    case LDAP_LOCAL_ERROR:
        return QStringLiteral("A local error occurred");
    case LDAP_TIMEOUT:
        return QStringLiteral("This operation returned because the timeout period expired");
    case LDAP_AUTH_UNKNOWN:
        return QStringLiteral("The authentication method is not supported");
    case LDAP_PARAM_ERROR:
        return QStringLiteral("One or more parameters are illegal");
    case LDAP_NO_MEMORY:
        return QStringLiteral("Not enough memory is available to process this command");
    default:
        return {};
    }
}

} // namespace

std::optional<quint32> ExtendedErrorCode(const QString& diagnostic) {
    // AD writes eight hexadecimal digits and a colon at the head of the text.
    if (diagnostic.size() < 9 || diagnostic.at(8) != QLatin1Char(':')) {
        return std::nullopt;
    }
    bool ok = false;
    const quint32 code = diagnostic.left(8).toUInt(&ok, 16);
    return ok ? std::optional<quint32>(code) : std::nullopt;
}

QString TidyMessage(QString message) {
    while (!message.isEmpty()) {
        const QChar last = message.back();
        if (last.unicode() > 32 && last != QLatin1Char('.')) {
            break;
        }
        message.chop(1);
    }
    return message;
}

QString DirectoryErrorText(int ldapResult, const QString& diagnostic) {
    if (ldapResult == LDAP_NO_SUCH_OBJECT) {
        return NoSuchObjectText;
    }
    if (const auto code = ExtendedErrorCode(diagnostic)) {
        const auto found = extendedTexts().find(*code);
        if (found != extendedTexts().end()) {
            return TidyMessage(found->second);
        }
    }
    QString text = resultText(ldapResult);
    if (text.isEmpty()) {
        text = QString::fromUtf8(ldap_err2string(ldapResult)) +
               QStringLiteral(" (LDAP %1)").arg(ldapResult);
    }
    return TidyMessage(text);
}
