#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// One option of kestrane-cli, as it is parsed and as its help shows it.
struct CliOption {
    const char* name;
    const char* valueName;   // nullptr for a flag
    const char* section;     // the help's heading it stands under
    const char* description; // lines after the first indented; %1 the password file
};

// One form of a command: how it is written and what it does.
struct CliUsage {
    const char* line;    // after "kestrane-cli "
    const char* summary; // lines after the first indented
};

// A command, named by its first word, and the options it takes (--help and
// --version aside, which every command takes).
struct CliCommand {
    const char* word;
    std::vector<CliUsage> usages;
    QStringList options;
};

const std::vector<CliOption>& CliOptions();
const std::vector<CliCommand>& CliCommands();
// The command named `word`; null for a word that names none.
const CliCommand* FindCliCommand(const QString& word);

// Every command and option.
QString CliHelpText();
// One command and the options it takes.
QString CliCommandHelpText(const CliCommand& command);
