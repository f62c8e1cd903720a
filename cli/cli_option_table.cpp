/*
 * Holds the option and command tables shared by the argument parser and the help texts, and builds
 * those texts from them. CliOptions gives each option's name, value name, help section and
 * description; CliCommands gives each command's word, usage lines and the option names it accepts.
 * Help is assembled by walking the tables: usageLines for commands, optionLines for options
 * grouped under section headings, and row lays each entry out in two columns. Options with no
 * section, help and version, never appear in the option lists.
 */
#include "cli/cli_option_table.h"

#include "config/file_places.h"

namespace {

// The options for reaching the directory, appended to every command that connects.
const QStringList Connection = {QStringLiteral("domain"), QStringLiteral("server"),
                                QStringLiteral("user"), QStringLiteral("bind-password-file")};

// Where descriptions start, and the indent of their further lines.
constexpr qsizetype DescriptionColumn = 25;
// The column where usage summaries start; it is wider than the option column because usage lines
// are long.
constexpr qsizetype SummaryColumn = 43;

// Each line break in a text is followed by `column` blanks, so further lines align: with column
// 25, "a\nb" becomes "a\n" plus 25 blanks plus "b".
QString indented(const char* text, qsizetype column) {
    return QString::fromUtf8(text).replace(QLatin1Char('\n'),
                                           QLatin1Char('\n') + QString(column, QLatin1Char(' ')));
}

// "  left" and the text beside it: after three blanks when left is a little
// too long, on the next line when it is far too long.
QString row(const QString& left, const QString& text, qsizetype column) {
    // With column 25, "  --mode MODE" (13 characters) is padded to 25. "  --workbook-password-file
    // FILE" (31) gets three blanks. Any line of 37 or more puts the text on a new line indented by
    // 25.
    QString line = QStringLiteral("  ") + left;
    if (line.size() < column - 1) {
        line += QString(column - line.size(), QLatin1Char(' '));
    } else if (line.size() < column + 12) {
        line += QStringLiteral("   ");
    } else {
        line += QLatin1Char('\n') + QString(column, QLatin1Char(' '));
    }
    return line + text + QLatin1Char('\n');
}

// One row per usage line, each prefixed with the program's name and aligned at SummaryColumn.
QString usageLines(const CliCommand& command) {
    QString text;
    for (const CliUsage& usage : command.usages) {
        text += row(QStringLiteral("kestrane-cli ") + QString::fromUtf8(usage.line),
                    indented(usage.summary, SummaryColumn), SummaryColumn);
    }
    return text;
}

// The options named in `wanted` (every one when empty), under their headings.
QString optionLines(const QStringList& wanted) {
    // Walks the options in table order and prints a heading whenever the section changes, so one
    // section's options must stand together in the table or its heading repeats.
    QString text;
    QString section;
    for (const CliOption& option : CliOptions()) {
        const QString name = QString::fromLatin1(option.name);
        // Options without a section, and those not wanted when a list is given, are skipped.
        if (option.section == nullptr || (!wanted.isEmpty() && !wanted.contains(name))) {
            continue;
        }
        if (section != QString::fromUtf8(option.section)) {
            section = QString::fromUtf8(option.section);
            text += section + QStringLiteral(":\n");
        }
        QString left = QStringLiteral("--") + name;
        // Flags have no value name and show as "--name" alone.
        if (option.valueName != nullptr) {
            left += QLatin1Char(' ') + QString::fromLatin1(option.valueName);
        }
        text += row(left, indented(option.description, DescriptionColumn), DescriptionColumn);
    }
    // Puts the password file's path into the one description that carries %1, the --generate one.
    return text.replace(QStringLiteral("%1"), PasswordFilePath());
}

// Explains where the log goes and the exit codes; only the full help ends with it.
const char* const Closing =
    "\nЖурнал выводится в стандартный вывод, сообщения — в стандартный поток ошибок.\n"
    "Код выхода: 0 — каждая строка сделала своё, 1 — хотя бы одна не сделала (пропущена, с "
    "неизвестным\nисходом, с непредвиденной ошибкой или не обработана после Ctrl+C), 2 — запуск "
    "невозможен.\n";

} // namespace

// Built once on first call; the returned reference stays valid for the whole program. Each entry
// is name, value name (null for a flag), section and description.
const std::vector<CliOption>& CliOptions() {
    static const std::vector<CliOption> options = {
        {"mode", "MODE", "Режим и размещение",
         "режим: create, restore-same, restore-other или update (по умолчанию create)"},
        {"upn-suffix", "TEXT", "Режим и размещение",
         "суффикс UPN (по умолчанию \"@\" + домен строчными буквами)"},
        {"start-ou", "DN", "Режим и размещение",
         "начальное подразделение, например OU=Branch,DC=corp,DC=local"},
        {"password", "TEXT", "Пароли",
         "пароль для создаваемых учетных записей (встроенного нет: без\n--generate он "
         "обязателен); виден другим пользователям\nкомпьютера в списке процессов — лучше "
         "--password-file"},
        {"password-file", "FILE", "Пароли",
         "пароль по умолчанию из первой строки файла; \"-\" — стандартный ввод"},
        {"generate", nullptr, "Пароли", "создавать пароли и записывать их в файл паролей: %1"},
        {"length", "N", "Пароли",
         "длина создаваемого пароля, 6–15 (минимум политики домена, не меньше 6)"},
        {"symbols", nullptr, "Пароли", "создаваемый пароль оканчивается символом"},
        {"must-change-password", nullptr, "Пароли",
         "создаваемые и восстановленные учетные записи меняют пароль при\nпервом входе (так по "
         "умолчанию, если пароль задан, а не создаётся)"},
        {"no-must-change-password", nullptr, "Пароли",
         "не требовать смены пароля при первом входе"},
        {"set-password", nullptr, "Пароли",
         "в режиме update задать пароль и включить учетную запись"},
        {"add-to-groups", nullptr, "Группы",
         "добавлять восстановленные учетные записи в их группы"},
        {"groups-workbook", "FILE", "Группы", "лист групп, в котором ищутся группы"},
        {"dry-run", nullptr, "Проверка",
         "ничего не менять: план изменений, которые сделал бы запуск (по строке\nна изменение, в "
         "его порядке), и проблемы строк, которые ему помешали бы;\npasswords.txt не трогается. "
         "Код выхода: 0 — проблем нет, 1 — есть, 2 —\nпроверка невозможна (у undo — план "
         "отмены)"},
        {"columns", "LIST", "Строки и колонки",
         "all или HEADER,HEADER,...: колонки для записи (по умолчанию все\nизвестные колонки "
         "листа)"},
        {"rows", "LIST", "Строки и колонки",
         "N,N,...: только эти строки данных (с 1, как их нумерует окно после\nзагрузки)"},
        {"tree", nullptr, "Подразделения", "показать подразделения деревом"},
        {"force", nullptr, "Отмена",
         "отменить и то, что изменили после запуска (иначе оставляется)"},
        {"base", "DN", "Выгрузка", "выгрузить только это поддерево (по умолчанию весь домен)"},
        {"for", "MODE", "Выгрузка",
         "restore-same или restore-other: для какого режима записать\n«Членство в группах» (по "
         "умолчанию restore-other)"},
        {"domain", "NAME", "Подключение",
         "домен, например corp.local (по умолчанию из settings.ini)"},
        {"server", "URI", "Подключение",
         "сервер LDAP, например ldaps://dc1.corp.local (по умолчанию из\nsettings.ini, затем URI "
         "из ldap.conf, затем контроллер домена из\nзаписей DNS SRV, ближайший по сайту)"},
        {"user", "NAME", "Подключение", "простой вход с этим именем; без него — билет Kerberos"},
        {"bind-password-file", "FILE", "Подключение",
         "файл с паролем для --user; \"-\" — стандартный ввод"},
        {"workbook-password-file", "FILE", "Книги",
         "пароль зашифрованной книги из первой строки файла; \"-\" —\nстандартный ввод (книга, "
         "защищённая только от изменения структуры,\nоткрывается без пароля)"},
        {"help", nullptr, nullptr, nullptr},
        {"version", nullptr, nullptr, nullptr},
    };
    return options;
}

const std::vector<CliCommand>& CliCommands() {
    // The lambda runs once, so the shared option lists are joined only on first call.
    static const std::vector<CliCommand> commands = [] {
        // Options that both sheet commands, users and groups, accept.
        const QStringList sheetRun = {QStringLiteral("mode"), QStringLiteral("start-ou"),
                                      QStringLiteral("rows"), QStringLiteral("dry-run"),
                                      QStringLiteral("workbook-password-file")};
        // Options only the users command accepts.
        const QStringList userRun = {QStringLiteral("upn-suffix"),
                                     QStringLiteral("password"),
                                     QStringLiteral("password-file"),
                                     QStringLiteral("generate"),
                                     QStringLiteral("length"),
                                     QStringLiteral("symbols"),
                                     QStringLiteral("must-change-password"),
                                     QStringLiteral("no-must-change-password"),
                                     QStringLiteral("set-password"),
                                     QStringLiteral("add-to-groups"),
                                     QStringLiteral("groups-workbook"),
                                     QStringLiteral("columns")};
        return std::vector<CliCommand>{
            {"users",
             {{"users WORKBOOK [options]", "обработать лист пользователей"}},
             sheetRun + userRun + Connection},
            {"groups",
             {{"groups WORKBOOK [options]", "обработать лист групп"}},
             sheetRun + Connection},
            {"ous",
             {{"ous [--tree] [--domain NAME]", "подразделения домена (с --tree — деревом)"}},
             QStringList{QStringLiteral("tree")} + Connection},
            {"export",
             {{"export users OUT.xlsx [--base DN] [--for restore-same|restore-other]",
               "выгрузить пользователей домена в книгу, которую\nчитают режимы восстановления"},
              {"export groups OUT.xlsx [--base DN]", "выгрузить группы домена"}},
             QStringList{QStringLiteral("base"), QStringLiteral("for")} + Connection},
            {"template",
             {{"template users|groups OUT.xlsx",
               "пустая книга со всеми колонками листа и\nпояснением, что нужно каждому режиму"}},
             {}},
            {"read",
             {{"read WORKBOOK",
               "лист, который загрузила бы программа, как CSV\n(RFC 4180, UTF-8) в стандартный "
               "вывод"}},
             {QStringLiteral("workbook-password-file")}},
            {"undo",
             {{"undo JOURNAL [--dry-run] [--force]",
               "отменить запуск по его журналу (журналы —\nв ~/.local/share/kestrane/journal)"}},
             QStringList{QStringLiteral("dry-run"), QStringLiteral("force")} + Connection},
            {"connection",
             {{"connection [--domain NAME]",
               "как и куда подключается запуск: контроллер домена,\nкак он найден, сайт, защита "
               "соединения, вход, контекст"}},
             Connection},
        };
    }();
    return commands;
}

// Matches the command word exactly and case-sensitively. Returns a pointer into the static table,
// which stays valid, or nullptr for an unknown or empty word.
const CliCommand* FindCliCommand(const QString& word) {
    for (const CliCommand& command : CliCommands()) {
        if (word == QString::fromLatin1(command.word)) {
            return &command;
        }
    }
    return nullptr;
}

// The intro, every command's usage, a hint for per-command help, all options with their sections,
// then the closing note.
QString CliHelpText() {
    QString text = QStringLiteral(
        "kestrane-cli — создание, восстановление и обновление учетных записей AD из книг "
        "Excel.\n\n");
    for (const CliCommand& command : CliCommands()) {
        text += usageLines(command);
    }
    text += QStringLiteral("\nkestrane-cli COMMAND --help — одна команда и её параметры.\n\n");
    return text + optionLines({}) + QString::fromUtf8(Closing);
}

// One command's usage, then only the options it accepts, under their section headings.
QString CliCommandHelpText(const CliCommand& command) {
    QString text = usageLines(command);
    if (!command.options.isEmpty()) {
        text += QLatin1Char('\n') + optionLines(command.options);
    }
    return text;
}
