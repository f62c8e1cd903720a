#pragma once

#include "directory/controller_memory.h"
#include "directory/directory_settings.h"

#include <QString>
#include <optional>

class ProfileFile;
class QWidget;

// How this program run reaches the directory. The first use takes the
// Kerberos ticket when the user has one; otherwise a small dialog asks for a
// user name and password. The user name and the server are kept in the
// settings file (section "directory"); the password only in memory.
class DirectorySignIn {
public:
    explicit DirectorySignIn(const ProfileFile& settings) : settings_(settings) {}
    DirectorySignIn(const DirectorySignIn&) = delete;
    DirectorySignIn& operator=(const DirectorySignIn&) = delete;
    // The password kept for the window's runs is overwritten, not just freed.
    ~DirectorySignIn();

    // The settings for the next run; none when the user cancelled the dialog.
    std::optional<DirectorySettings> settingsFor(QWidget* parent);

    static bool hasKerberosTicket();

private:
    const ProfileFile& settings_;
    QString user_;
    QString password_;
    // The controller found for a domain serves every later run of this
    // window while it answers.
    std::shared_ptr<ControllerMemory> controllers_ = std::make_shared<ProcessControllerMemory>();
};
