#include "users/passwords.h"

#include "directory/directory_error.h"
#include "directory/directory_object.h"
#include "users/password_file.h"

#include <QRandomGenerator>
#include <algorithm>

namespace {

QString drawFrom(const QString& alphabet, int count) {
    // The system generator reads the kernel's CSPRNG; bounded() is uniform.
    QRandomGenerator* source = QRandomGenerator::system();
    QString drawn;
    drawn.reserve(count);
    for (int i = 0; i < count; ++i) {
        drawn += alphabet.at(source->bounded(static_cast<int>(alphabet.size())));
    }
    return drawn;
}

// How many of digits, lower-case and upper-case letters the text holds.
int characterKinds(const QString& text) {
    bool digit = false;
    bool lower = false;
    bool upper = false;
    for (const QChar c : text) {
        digit = digit || c.isDigit();
        lower = lower || c.isLower();
        upper = upper || c.isUpper();
    }
    return int(digit) + int(lower) + int(upper);
}

// A domain at its default policy takes a password with three of the four
// kinds of character. Uniform draws miss that about once in 1 250 passwords,
// whose accounts then stay without one; drawing again until the kinds are
// there keeps every acceptable password equally likely.
QString drawAlphanumeric(int count, int kindsWanted) {
    const int reachable = std::min(kindsWanted, count);
    QString drawn;
    do {
        drawn = drawFrom(AlphanumericAlphabet, count);
    } while (characterKinds(drawn) < reachable);
    return drawn;
}

} // namespace

QString GeneratePassword(int length, bool withSymbol) {
    if (length < 1) {
        return {};
    }
    if (!withSymbol) {
        return drawAlphanumeric(length, 3);
    }
    const QString symbol = drawFrom(SymbolAlphabet, 1);
    return drawAlphanumeric(length - 1, 2) + symbol;
}

void AssignInitialPassword(DirectoryObject& user, const QString& account,
                           const PasswordOptions& options, PasswordFile& passwordFile) {
    if (!options.generate) {
        user.setPassword(options.defaultPassword);
        return;
    }
    const QString password = GeneratePassword(options.length, options.withSymbol);
    // Written before it is set: whatever happens next, no password is ever
    // on an account without its line.
    passwordFile.record(account, password);
    try {
        user.setPassword(password);
    } catch (const DirectoryError& error) {
        if (error.outcomeUnknown()) {
            passwordFile.noteUnknown(account, error.message());
        } else {
            passwordFile.noteRefused(account, error.message());
        }
        throw;
    }
}
