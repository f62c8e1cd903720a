/*
 * Turns failed LDAP calls into Russian messages for an administrator. DirectoryErrorText tries
 * three sources in order: the fixed missing-object text, then a table keyed by the AD extended
 * code that ExtendedErrorCode reads from the head of the server's diagnostic, then a switch over
 * the LDAP result code, and finally a generic text that carries the numeric code.
 * ClientFailureText handles failures on the client side. It matches the library's words against an
 * ordered list of known causes and otherwise names a general cause with the words quoted. Every
 * returned text passes through TidyMessage, so none ends in a full stop or blank.
 */
#include "directory/error_texts.h"

#include <ldap.h>
#include <map>
#include <utility>
#include <vector>

namespace {

// The texts a Russian Windows shows for the extended codes AD reports most
// often. They are preferred to the LDAP result's text because they say what
// went wrong.
const std::map<quint32, QString>& extendedTexts() {
    // A function-local static, built once on first use and shared by every later call; a code
    // missing from this map falls through to the result-code text rather than failing.
    static const std::map<quint32, QString> texts = {
        {0x005, QStringLiteral("Отказано в доступе")},
        {0x524, QStringLiteral("Указанная учетная запись уже существует")},
        {0x52D, PasswordPolicyText},
        {0x52E, QStringLiteral("Неверное имя пользователя или пароль")},
        {0x562, QStringLiteral("Указанная учетная запись уже является членом группы")},
        {0x1392, QStringLiteral("Объект уже существует")},
        {0x200A, QStringLiteral("Указанный атрибут или значение службы каталогов не существует")},
        {0x200B, QStringLiteral("Указан недопустимый синтаксис атрибута службы каталогов")},
        {0x200C, QStringLiteral("Указанный тип атрибута службы каталогов не определен")},
        {0x200D, QStringLiteral("Указанный атрибут или значение службы каталогов уже существует")},
        {0x2014, QStringLiteral("Запрошенная операция не удовлетворяет одному или нескольким "
                                "ограничениям, связанным с классом объекта")},
        {0x2032, QStringLiteral("Указан недопустимый синтаксис DN")},
        {0x2071, QStringLiteral("Попытка добавить в каталог объект с именем, которое уже "
                                "используется")},
        {0x2098, QStringLiteral("Недостаточно прав для выполнения операции")},
        {0x202B, QStringLiteral("С сервера возвращена ссылка")},
        // SEC_E_BAD_BINDINGS: the channel Kerberos was bound to is not the
        // one the controller's TLS ends in.
        {0x80090346,
         QStringLiteral("Контроллер домена не принял привязку Kerberos к каналу TLS (channel "
                        "binding): скорее всего, TLS между этим компьютером и контроллером "
                        "завершает посредник — прокси или система проверки трафика")},
    };
    return texts;
}

// The texts a Russian Windows shows for LDAP result codes, as ADSI reports them.
QString resultText(int ldapResult) {
    // Returns an empty string for any code not listed. DirectoryErrorText treats the empty result
    // as the signal to use its generic text with the number. Negative client-side codes such as
    // LDAP_SERVER_DOWN and LDAP_TIMEOUT are named here too, so they get a short text before
    // ClientFailureText adds the detail.
    switch (ldapResult) {
    case LDAP_OPERATIONS_ERROR:
        return QStringLiteral("Ошибка операции");
    case LDAP_PROTOCOL_ERROR:
        return QStringLiteral("Ошибка протокола");
    case LDAP_TIMELIMIT_EXCEEDED:
        return QStringLiteral("Превышен лимит времени для этого запроса");
    case LDAP_SIZELIMIT_EXCEEDED:
        return QStringLiteral("Превышен лимит размера для этого запроса");
    case LDAP_STRONG_AUTH_REQUIRED:
        return QStringLiteral(
            "Для этого сервера требуется более надежный метод проверки подлинности");
    case LDAP_NO_SUCH_ATTRIBUTE:
        return QStringLiteral("Указанный атрибут или значение службы каталогов не существует");
    case LDAP_UNDEFINED_TYPE:
        return QStringLiteral("Указанный тип атрибута службы каталогов не определен");
    case LDAP_CONSTRAINT_VIOLATION:
        return QStringLiteral("Нарушение ограничения");
    case LDAP_TYPE_OR_VALUE_EXISTS:
        return QStringLiteral("Указанный атрибут или значение службы каталогов уже существует");
    case LDAP_INVALID_SYNTAX:
        return QStringLiteral("Указан недопустимый синтаксис атрибута службы каталогов");
    case LDAP_NO_SUCH_OBJECT:
        return NoSuchObjectText;
    case LDAP_INVALID_DN_SYNTAX:
        return QStringLiteral("Указан недопустимый синтаксис DN");
    case LDAP_INVALID_CREDENTIALS:
        return QStringLiteral("Неверное имя пользователя или пароль");
    case LDAP_INSUFFICIENT_ACCESS:
        return QStringLiteral("Отказано в доступе");
    case LDAP_BUSY:
        return QStringLiteral("Сервер занят");
    case LDAP_UNAVAILABLE:
        return QStringLiteral("Сервер недоступен");
    case LDAP_UNWILLING_TO_PERFORM:
        return QStringLiteral("Сервер не может обработать запрос");
    case LDAP_NAMING_VIOLATION:
        return QStringLiteral("Нарушение именования");
    case LDAP_OBJECT_CLASS_VIOLATION:
        return QStringLiteral("Нарушение класса объекта");
    case LDAP_NOT_ALLOWED_ON_NONLEAF:
        return QStringLiteral("Операция не допускается для объекта, не являющегося листовым");
    case LDAP_ALREADY_EXISTS:
        return QStringLiteral("Объект уже существует");
    case LDAP_REFERRAL:
        return QStringLiteral("С сервера возвращена ссылка");
    case LDAP_ADMINLIMIT_EXCEEDED:
        return QStringLiteral("Превышен административный предел для этого запроса");
    case LDAP_INAPPROPRIATE_AUTH:
        return QStringLiteral("Неподходящая проверка подлинности");
    case LDAP_CONFIDENTIALITY_REQUIRED:
        return QStringLiteral("Для этой операции требуется защищённое соединение");
    case LDAP_INAPPROPRIATE_MATCHING:
        return QStringLiteral("Неподходящее сопоставление");
    case LDAP_ALIAS_PROBLEM:
    case LDAP_ALIAS_DEREF_PROBLEM:
        return QStringLiteral("Ошибка разыменования псевдонима");
    case LDAP_LOOP_DETECT:
        return QStringLiteral("Обнаружен цикл");
    case LDAP_NOT_ALLOWED_ON_RDN:
        return QStringLiteral("Операция не допускается для RDN");
    case LDAP_NO_OBJECT_CLASS_MODS:
        return QStringLiteral("Нельзя изменить класс объекта");
    case LDAP_AFFECTS_MULTIPLE_DSAS:
        return QStringLiteral("Операция затрагивает несколько серверов каталогов");
    case LDAP_OTHER:
        return QStringLiteral("Неизвестная ошибка");
    case LDAP_SERVER_DOWN:
    case LDAP_CONNECT_ERROR:
        return QStringLiteral("Сервер не работает");
    case LDAP_LOCAL_ERROR:
        return QStringLiteral("Локальная ошибка");
    case LDAP_TIMEOUT:
        return QStringLiteral("Операция возвращена, так как истекло время ожидания");
    case LDAP_AUTH_UNKNOWN:
        return QStringLiteral("Метод проверки подлинности не поддерживается");
    case LDAP_PARAM_ERROR:
        return QStringLiteral("Один или несколько параметров недопустимы");
    case LDAP_NO_MEMORY:
        return QStringLiteral("Недостаточно памяти для обработки команды");
    case LDAP_ENCODING_ERROR:
        return QStringLiteral("Ошибка кодирования запроса");
    case LDAP_DECODING_ERROR:
        return QStringLiteral("Ошибка декодирования ответа");
    case LDAP_FILTER_ERROR:
        return QStringLiteral("Ошибка в фильтре поиска");
    case LDAP_USER_CANCELLED:
        return QStringLiteral("Операция отменена");
    case LDAP_NOT_SUPPORTED:
        return QStringLiteral("Операция не поддерживается");
    case LDAP_REFERRAL_LIMIT_EXCEEDED:
    case LDAP_CLIENT_LOOP:
        return QStringLiteral("Превышен предел переходов по ссылкам");
    default:
        return {};
    }
}

// Causes that libldap, Cyrus SASL and Kerberos name in their own words, by a
// piece of those words; the first that matches says it.
const std::vector<std::pair<QString, QString>>& knownClientCauses() {
    // Order matters, because the first entry whose piece occurs in the words wins and matching
    // ignores case. The specific Kerberos phrases come before the broad "certificate" and "TLS"
    // entries. For example, a message containing "Ticket expired" gets the kinit advice even if it
    // also mentions TLS.
    static const std::vector<std::pair<QString, QString>> causes = {
        {QStringLiteral("No Kerberos credentials available"),
         QStringLiteral("нет билета Kerberos: получите его командой kinit или войдите по имени "
                        "пользователя и паролю")},
        {QStringLiteral("Ticket expired"),
         QStringLiteral("срок действия билета Kerberos истёк: получите новый командой kinit")},
        {QStringLiteral("Server not found in Kerberos database"),
         QStringLiteral("Kerberos не знает сервер под этим именем: укажите имя узла "
                        "контроллера домена, а не его адрес")},
        {QStringLiteral("Clock skew too great"),
         QStringLiteral("часы этого компьютера и контроллера домена расходятся больше, чем "
                        "допускает Kerberos")},
        {QStringLiteral("Cannot contact any KDC"),
         QStringLiteral("нет связи ни с одним центром распространения ключей Kerberos домена")},
        {QStringLiteral("Cannot find KDC"),
         QStringLiteral("не найден центр распространения ключей Kerberos домена")},
        {QStringLiteral("unknown error code"),
         QStringLiteral("не удалось установить защищённое соединение: сертификат сервера не "
                        "доверенный или выдан не этому имени узла")},
        {QStringLiteral("certificate"),
         QStringLiteral("не удалось установить защищённое соединение: сертификат сервера не "
                        "доверенный или выдан не этому имени узла")},
        {QStringLiteral("TLS"),
         QStringLiteral("не удалось установить защищённое соединение (TLS)")},
        {QStringLiteral("Can't contact LDAP server"),
         QStringLiteral("сервер не отвечает: он выключен, порт закрыт или имя узла не находится")},
        {QStringLiteral("Connection refused"),
         QStringLiteral("сервер отказал в соединении: порт закрыт")},
        {QStringLiteral("Timed out"), QStringLiteral("истекло время ожидания ответа сервера")},
    };
    return causes;
}

} // namespace

QString ClientFailureText(int ldapResult, const QString& diagnostic) {
    // The server-side diagnostic is preferred when present. Without it, libldap's own text for the
    // result code is what gets matched and quoted.
    const QString words =
        diagnostic.isEmpty() ? QString::fromUtf8(ldap_err2string(ldapResult)) : diagnostic;
    for (const auto& [piece, text] : knownClientCauses()) {
        if (words.contains(piece, Qt::CaseInsensitive)) {
            return text;
        }
    }
    // Unlike the table lookup, this test is case-sensitive. Only the upper-case markers "SASL" or
    // "GSS" select the Kerberos wording. Anything else is called a client-side error, and both
    // forms quote the library text after tidying.
    const QString general =
        words.contains(QStringLiteral("SASL")) || words.contains(QStringLiteral("GSS"))
            ? QStringLiteral("ошибка проверки подлинности Kerberos")
            : QStringLiteral("ошибка на стороне клиента");
    return QStringLiteral("%1; сообщение библиотеки: «%2»").arg(general, TidyMessage(words));
}

// Example: "0000052D: SvcErr..." has ':' at index 8, so the first eight characters parse as hex,
// giving 0x52D. A shorter text, a missing colon, or non-hex digits such as "0000ZZZZ:" give
// nullopt.
std::optional<quint32> ExtendedErrorCode(const QString& diagnostic) {
    // AD writes eight hexadecimal digits and a colon at the head of the text.
    if (diagnostic.size() < 9 || diagnostic.at(8) != QLatin1Char(':')) {
        return std::nullopt;
    }
    bool ok = false;
    const quint32 code = diagnostic.left(8).toUInt(&ok, 16);
    return ok ? std::optional<quint32>(code) : std::nullopt;
}

// Chops characters from the end while each is a full stop or has a code of 32 or less, which
// covers space, tab and newline. For example, "Сервер занят.\r\n" becomes "Сервер занят". Full
// stops inside the text stay, and a text of only dots and blanks becomes empty.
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

// A missing object always gets NoSuchObjectText, whatever extended code the diagnostic carries.
// The header promises this.
QString DirectoryErrorText(int ldapResult, const QString& diagnostic) {
    if (ldapResult == LDAP_NO_SUCH_OBJECT) {
        return NoSuchObjectText;
    }
    // An extended code that the table does not know is ignored. The result code then decides the
    // text.
    if (const auto code = ExtendedErrorCode(diagnostic)) {
        const auto found = extendedTexts().find(*code);
        if (found != extendedTexts().end()) {
            return TidyMessage(found->second);
        }
    }
    QString text = resultText(ldapResult);
    // This is the last resort for result codes the switch does not name. The number is kept so the
    // administrator can still look it up.
    if (text.isEmpty()) {
        text = QStringLiteral("Ошибка службы каталогов (код LDAP %1)").arg(ldapResult);
    }
    return TidyMessage(text);
}
