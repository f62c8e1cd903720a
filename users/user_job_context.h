#pragma once

#include "users/job_host.h"
#include "users/passwords.h"
#include "users/run_log.h"
#include "users/run_state.h"

class DirectoryService;
class PasswordFile;

// What a user run works with; all of it belongs to the worker's thread but
// the host, which answers from the front end's.
struct UserJobContext {
    JobHost& host;
    RunState& state;
    DirectoryService& directory;
    PasswordFile& passwordFile;
    // How many rows may be at the directory at once, each on a connection of
    // its own; 1 runs them one after another.
    int lanes = DefaultLanes;

    static constexpr int DefaultLanes = 4;

    void log(const QString& line) const { RunLog(state, host).appendLine(line); }

    // The password options as the panel shows them now.
    PasswordOptions passwordOptions() const {
        return {host.defaultPassword(), host.generatePasswords(), host.passwordLength(),
                host.passwordSymbols(), host.mustChangePassword()};
    }
};
