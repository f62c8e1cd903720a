/*
 * Reads the domain root's minimum password length and complexity flag, and judges whether
 * generated passwords of a chosen length can meet them. ReadPasswordPolicy gives no policy when
 * the bind or a read raises DirectoryError, or when minPwdLength does not convert to a number.
 * DefaultPasswordLength turns the policy into a starting length, and GeneratedPasswordRefusal
 * names the first reason a length cannot pass.
 */
#include "users/password_policy.h"

#include "directory/directory_error.h"
#include "directory/directory_service.h"
#include "users/passwords.h"

#include <algorithm>

namespace {

constexpr int PasswordComplex = 0x1; // DOMAIN_PASSWORD_COMPLEX in pwdProperties
// A complexity policy wants three kinds of character, so a generated password shorter than three
// can never meet it, however its characters are drawn.
constexpr int KindsComplexityWants = 3;

} // namespace

std::optional<PasswordPolicy> ReadPasswordPolicy(DirectoryService& directory,
                                                 const QString& domainDn) {
    try {
        const DirectoryObject domain =
            directory.bindByMoniker(QStringLiteral("LDAP://") + domainDn);
        bool ok = false;
        PasswordPolicy policy;
        policy.minLength = domain.value("minPwdLength").toInt(&ok);
        // Without a readable minimum there is no policy at all, not a policy of length zero.
        if (!ok) {
            return std::nullopt;
        }
        policy.complexity = (domain.value("pwdProperties").toInt() & PasswordComplex) != 0;
        return policy;
    } catch (const DirectoryError&) {
        return std::nullopt;
    }
}

int DefaultPasswordLength(const std::optional<PasswordPolicy>& policy) {
    const int wanted = policy ? policy->minLength : 0;
    // No policy gives 0, clamped up to 6; a minimum of 8 stays 8; a minimum of 20 is cut to 15.
    return std::clamp(wanted, MinPasswordLength, MaxPasswordLength);
}

QString GeneratedPasswordRefusal(const PasswordPolicy& policy, int length) {
    // No generated length can reach a minimum above 15, so this refusal asks for a hand-set
    // password instead of a longer one.
    if (policy.minLength > MaxPasswordLength) {
        return QStringLiteral("Политика паролей домена требует не меньше %1 знаков, а "
                              "создаваемый пароль бывает не длиннее %2. Задайте пароль сами, "
                              "не генерируя его.")
            .arg(policy.minLength)
            .arg(MaxPasswordLength);
    }
    // With minimum 7 and complexity, length 6 is refused and the text names max(7, 3) = 7; with
    // minimum 0 and complexity, length 2 names 3.
    if (length < policy.minLength || (policy.complexity && length < KindsComplexityWants)) {
        return QStringLiteral("Пароль длиной %1 не пройдёт политику паролей домена: она требует "
                              "не меньше %2 знаков. Увеличьте длину пароля.")
            .arg(length)
            .arg(std::max(policy.minLength, policy.complexity ? KindsComplexityWants : 0));
    }
    return {};
}
