/*
 * Turns the arguments after the program's name into a CliRequest, raising CliUsageError for
 * anything it cannot use. ParseCliArguments registers every option of CliOptions() with a
 * QCommandLineParser and answers --help first. It then refuses options the named command does not
 * take, answers --version, picks the command from the positional words, and copies and checks each
 * option value. The helpers above it check numbers, password options and export options along the
 * way. BoxesForColumnsOption stands apart and is called once a sheet's header row is known.
 */
#include "cli/cli_options.h"

#include "cli/cli_option_table.h"
#include "config/file_places.h"
#include "sheet/column_tables.h"
#include "users/passwords.h"

#include <QCommandLineParser>

namespace {

// A name's position in this list is the number --mode stores in JobOptions::mode, so the order of
// the list is part of its meaning.
const QStringList ModeNames = {QStringLiteral("create"), QStringLiteral("restore-same"),
                               QStringLiteral("restore-other"), QStringLiteral("update")};

// Trims and converts with toInt: " 3 " gives 3, while "0", "-2", "x" or a number beyond int's
// range (toInt then fails) raise CliUsageError quoting the option and the text as given.
int positiveNumber(const QString& text, const QString& option) {
    bool ok = false;
    const int number = text.trimmed().toInt(&ok);
    if (!ok || number < 1) {
        throw CliUsageError(
            QStringLiteral("--%1: «%2» — не положительное целое число").arg(option, text));
    }
    return number;
}

void applyPasswordOptions(const QCommandLineParser& parser, JobOptions& options) {
    if (parser.isSet(QStringLiteral("password"))) {
        // Only a given --password replaces the default, which is empty; otherwise the password may
        // still come from --password-file later.
        options.defaultPassword = parser.value(QStringLiteral("password"));
    }
    // Set before mustChangePassword, which depends on it: --generate alone gives false, a typed
    // password alone gives true, and --must-change-password makes it true in every case.
    options.generatePasswords = parser.isSet(QStringLiteral("generate"));
    // A typed password is shared by every account of the run: each must
    // change it at its first sign-in unless told otherwise.
    options.mustChangePassword =
        parser.isSet(QStringLiteral("must-change-password")) ||
        (!options.generatePasswords && !parser.isSet(QStringLiteral("no-must-change-password")));
    options.passwordSymbols = parser.isSet(QStringLiteral("symbols"));
    options.setPasswordOnUpdate = parser.isSet(QStringLiteral("set-password"));
    if (parser.isSet(QStringLiteral("length"))) {
        // The value passes positiveNumber first, so "0" or "abc" gets the integer message, and
        // only a positive number outside MinPasswordLength..MaxPasswordLength gets the range
        // message.
        options.passwordLength =
            positiveNumber(parser.value(QStringLiteral("length")), QStringLiteral("length"));
        if (options.passwordLength < MinPasswordLength ||
            options.passwordLength > MaxPasswordLength) {
            throw CliUsageError(QStringLiteral("--length: длина пароля от %1 до %2")
                                    .arg(MinPasswordLength)
                                    .arg(MaxPasswordLength));
        }
    }
}

// Keeps "not given" apart from "given empty": an absent option yields nullopt, which leaves the
// value to settings.ini or to the domain, while an option given with an empty value yields an
// empty string.
std::optional<QString> optionalValue(const QCommandLineParser& parser, const char* name) {
    const QString option = QString::fromLatin1(name);
    return parser.isSet(option) ? std::optional<QString>(parser.value(option)) : std::nullopt;
}

void applyExportOptions(const QCommandLineParser& parser, CliRequest& request) {
    request.exportBase = parser.value(QStringLiteral("base"));
    const QString form = parser.value(QStringLiteral("for"));
    // An empty or "restore-other" --for leaves membershipForm at its default, RestoreOther; only
    // "restore-same" changes it, and any other word is refused.
    if (form == QStringLiteral("restore-same")) {
        request.membershipForm = MembershipForm::RestoreSame;
    } else if (!form.isEmpty() && form != QStringLiteral("restore-other")) {
        throw CliUsageError(QStringLiteral("--for: restore-same или restore-other"));
    }
}

// "VERB users|groups FILE": which sheet the verb is for; none for other words.
std::optional<Grid> sheetCommand(const QStringList& positional, const QString& verb) {
    // Needs exactly three words. "export users out.xlsx" gives Users, while "export users" or
    // "export people out.xlsx" give nullopt and fall through to the usage error in
    // ParseCliArguments.
    if (positional.size() != 3 || positional[0] != verb) {
        return std::nullopt;
    }
    if (positional[1] == QStringLiteral("users")) {
        return Grid::Users;
    }
    if (positional[1] == QStringLiteral("groups")) {
        return Grid::Groups;
    }
    return std::nullopt;
}

// An option the command does not take would be silently ignored: it is refused.
void refuseOptionsNotTaken(const QCommandLineParser& parser, const CliCommand& command) {
    // Every option the parser saw is checked against the command's list. --version is let through
    // because every command takes it, and --help never gets here because it returns earlier.
    for (const QString& name : parser.optionNames()) {
        if (!command.options.contains(name) && name != QStringLiteral("version")) {
            const QString word = QString::fromLatin1(command.word);
            throw CliUsageError(
                QStringLiteral("--%1 не относится к команде %2 (kestrane-cli %2 --help)")
                    .arg(name, word));
        }
    }
}

} // namespace

CliRequest ParseCliArguments(const QStringList& arguments) {
    QCommandLineParser parser;
    // In long-option mode a single dash before a word means the same as two, so -dry-run is read
    // as --dry-run rather than as a run of letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const CliOption& option : CliOptions()) {
        // A null valueName registers a flag; otherwise the option takes a value, and parser.value
        // returns an empty string when the option is not given.
        parser.addOption(option.valueName == nullptr
                             ? QCommandLineOption(QString::fromLatin1(option.name))
                             : QCommandLineOption(QString::fromLatin1(option.name), QString(),
                                                  QString::fromLatin1(option.valueName)));
    }
    // QCommandLineParser treats the first element as the program's name, and the arguments arrive
    // without it, so one is put in front.
    if (!parser.parse(QStringList{QStringLiteral("kestrane-cli")} + arguments)) {
        throw CliUsageError(parser.errorText());
    }
    CliRequest request;
    // The first positional word may name no command (null). Then no option is refused below, and
    // the word later meets the usage error.
    const CliCommand* named = FindCliCommand(parser.positionalArguments().value(0));
    // Help is answered before options are checked, so --help shows help even beside options the
    // command would refuse. With no known command word, helpCommand stays empty, which means every
    // command.
    if (parser.isSet(QStringLiteral("help"))) {
        request.helpRequested = true;
        request.helpCommand = named != nullptr ? QString::fromLatin1(named->word) : QString();
        return request;
    }
    // Done before --version, so an option the command does not take is refused even when --version
    // is also given.
    if (named != nullptr) {
        refuseOptionsNotTaken(parser, *named);
    }
    if (parser.isSet(QStringLiteral("version"))) {
        request.versionRequested = true;
        return request;
    }
    const QStringList positional = parser.positionalArguments();
    const QString command = positional.value(0);
    // Each branch checks the word and the word count together, so "users a.xlsx extra" matches
    // none and ends in the usage error below.
    if (command == QStringLiteral("ous") && positional.size() == 1) {
        request.command = CliRequest::Command::Ous;
    } else if (command == QStringLiteral("connection") && positional.size() == 1) {
        request.command = CliRequest::Command::Connection;
    } else if ((command == QStringLiteral("users") || command == QStringLiteral("groups")) &&
               positional.size() == 2) {
        request.command = command == QStringLiteral("users") ? CliRequest::Command::Users
                                                             : CliRequest::Command::Groups;
        request.workbook = positional[1];
    } else if (const auto kind = sheetCommand(positional, QStringLiteral("export"))) {
        request.command = *kind == Grid::Users ? CliRequest::Command::ExportUsers
                                               : CliRequest::Command::ExportGroups;
        request.workbook = positional[2];
    } else if (const auto templateKind = sheetCommand(positional, QStringLiteral("template"))) {
        request.command = *templateKind == Grid::Users ? CliRequest::Command::TemplateUsers
                                                       : CliRequest::Command::TemplateGroups;
        request.workbook = positional[2];
    } else if (command == QStringLiteral("read") && positional.size() == 2) {
        request.command = CliRequest::Command::Read;
        request.workbook = positional[1];
    } else if (command == QStringLiteral("undo") && positional.size() == 2) {
        request.command = CliRequest::Command::Undo;
        request.workbook = positional[1];
    } else {
        throw CliUsageError(QStringLiteral(
            "укажите команду: kestrane-cli users|groups WORKBOOK, kestrane-cli export "
            "users|groups OUT.xlsx, kestrane-cli template users|groups OUT.xlsx, kestrane-cli read "
            "WORKBOOK, kestrane-cli undo JOURNAL, kestrane-cli ous или kestrane-cli connection "
            "(--help)"));
    }
    // The options are copied whatever the command is; those a named command does not take were
    // already refused, so their fields keep their defaults.
    applyExportOptions(parser, request);
    request.tree = parser.isSet(QStringLiteral("tree"));
    request.dryRun = parser.isSet(QStringLiteral("dry-run"));
    request.force = parser.isSet(QStringLiteral("force"));
    const QString mode = parser.value(QStringLiteral("mode"));
    if (!mode.isEmpty()) {
        // indexOf gives the name's position, so "update" gives 3; a name not in ModeNames gives
        // -1, which is then refused.
        request.options.mode = static_cast<int>(ModeNames.indexOf(mode));
        if (request.options.mode < 0) {
            throw CliUsageError(QStringLiteral("--mode: один из режимов %1")
                                    .arg(ModeNames.join(QStringLiteral(", "))));
        }
    }
    applyPasswordOptions(parser, request.options);
    // Kept apart because passwordLength holds 6 whether or not --length was given; without
    // --length, generated passwords follow the domain's policy.
    request.lengthGiven = parser.isSet(QStringLiteral("length"));
    request.options.addToGroups = parser.isSet(QStringLiteral("add-to-groups"));
    request.options.startOu = parser.value(QStringLiteral("start-ou"));
    request.domain = optionalValue(parser, "domain");
    request.upnSuffix = optionalValue(parser, "upn-suffix");
    request.server = optionalValue(parser, "server");
    request.groupsWorkbook = parser.value(QStringLiteral("groups-workbook"));
    request.columns = parser.value(QStringLiteral("columns"));
    // "--rows 2,5" gives [2, 5], and " 3, 4" works because each piece is trimmed. An empty piece,
    // as in "2,,5", fails positiveNumber, and repeated numbers are kept as given.
    if (parser.isSet(QStringLiteral("rows"))) {
        for (const QString& row : parser.value(QStringLiteral("rows")).split(QLatin1Char(','))) {
            request.rows << positiveNumber(row, QStringLiteral("rows"));
        }
    }
    request.bindUser = parser.value(QStringLiteral("user"));
    request.bindPasswordFile = parser.value(QStringLiteral("bind-password-file"));
    if (!request.bindUser.isEmpty() && request.bindPasswordFile.isEmpty()) {
        throw CliUsageError(QStringLiteral(
            "--user требует --bind-password-file FILE (или - для стандартного ввода)"));
    }
    request.passwordFile = parser.value(QStringLiteral("password-file"));
    // The default password has a single source, so --password and --password-file are refused
    // together.
    if (!request.passwordFile.isEmpty() && parser.isSet(QStringLiteral("password"))) {
        throw CliUsageError(QStringLiteral("--password и --password-file вместе не задаются"));
    }
    request.workbookPasswordFile = parser.value(QStringLiteral("workbook-password-file"));
    // Counts the password files given as "-". Standard input can feed only one, so
    // "--password-file - --workbook-password-file -" counts 2 and is refused.
    const int fromStandardInput = int(request.passwordFile == QStringLiteral("-")) +
                                  int(request.bindPasswordFile == QStringLiteral("-")) +
                                  int(request.workbookPasswordFile == QStringLiteral("-"));
    if (fromStandardInput > 1) {
        throw CliUsageError(QStringLiteral(
            "стандартный ввод даёт только один пароль: --password-file -, --bind-password-file - "
            "или --workbook-password-file -"));
    }
    return request;
}

// Without --columns the boxes are those BoxesTickedForHeaders ticks for this header row. Otherwise
// every fixed box is included, "all" adds each selectable column's box, and any other value is
// read as comma-separated headers. Each header is matched exactly, without trimming, so a space
// after a comma makes the next header fail. Repeated headers collapse in the set.
QSet<QString> BoxesForColumnsOption(const QString& columns, const QStringList& headerRow) {
    if (columns.isEmpty()) {
        const QStringList boxes = BoxesTickedForHeaders(headerRow);
        return {boxes.begin(), boxes.end()};
    }
    QSet<QString> boxes;
    for (const UserColumn& column : UserColumns()) {
        if (column.fixedBox) {
            boxes << column.box;
        }
    }
    const auto selectable = SelectableUserColumns();
    if (columns == QStringLiteral("all")) {
        for (const UserColumn* column : selectable) {
            boxes << column->box;
        }
        return boxes;
    }
    for (const QString& header : columns.split(QLatin1Char(','))) {
        const auto found =
            std::find_if(selectable.begin(), selectable.end(),
                         [&](const UserColumn* column) { return column->header == header; });
        // A header that names no selectable column is refused rather than skipped.
        if (found == selectable.end()) {
            throw CliUsageError(
                QStringLiteral("--columns: «%1» не колонка, которую можно выбрать").arg(header));
        }
        boxes << (*found)->box;
    }
    return boxes;
}
