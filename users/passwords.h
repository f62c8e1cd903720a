#pragma once

#include <QString>

class DirectoryObject;
class PasswordFile;

inline constexpr int MinPasswordLength = 6;
inline constexpr int MaxPasswordLength = 15;

inline const QString AlphanumericAlphabet =
    QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
inline const QString SymbolAlphabet = QStringLiteral("!@#$%^&*()?,.");

// The password options of the window, read at the moment a password is needed.
struct PasswordOptions {
    QString defaultPassword; // given to every account when none is generated
    bool generate = false;   // generate one per account and record it
    int length = MinPasswordLength;
    bool withSymbol = false; // a generated password ends with one symbol
    bool mustChange = false; // a new account must change it at its first sign-in
};

// A new password of exactly `length` characters, each drawn uniformly from a
// cryptographically secure source; with a symbol wanted, the last character
// is one of the symbols and the others are alphanumeric.
QString GeneratePassword(int length, bool withSymbol);

// Gives the stored account its initial password: a generated one, recorded
// in `passwordFile` before the directory is asked to set it (with a note
// when it was refused or its answer lost), or the default password. A
// generated password is never set unless the file took its line.
void AssignInitialPassword(DirectoryObject& user, const QString& account,
                           const PasswordOptions& options, PasswordFile& passwordFile);
