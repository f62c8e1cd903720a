#pragma once

#include <QString>
#include <optional>

class DirectoryService;

// The domain's own password policy, as its root object states it.
struct PasswordPolicy {
    int minLength = 0;
    bool complexity = false; // three kinds of character, the account name not in it
};

// Reads minPwdLength and pwdProperties of the domain's root; none when they
// cannot be read (the rows then meet the directory's own answer).
std::optional<PasswordPolicy> ReadPasswordPolicy(DirectoryService& directory,
                                                 const QString& domainDn);

// The length generated passwords get when none is chosen: the domain's
// minimum, and never below the smallest length offered.
int DefaultPasswordLength(const std::optional<PasswordPolicy>& policy);

// Why generated passwords of `length` characters cannot pass `policy`; empty
// when they can. The generator always draws three kinds of character.
QString GeneratedPasswordRefusal(const PasswordPolicy& policy, int length);
