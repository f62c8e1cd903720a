#include "users/passwords.h"

#include "directory/directory_object.h"
#include "users/password_file.h"

#include <QRandomGenerator>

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

} // namespace

QString GeneratePassword(int length, bool withSymbol) {
    if (length < 1) {
        return {};
    }
    if (!withSymbol) {
        return drawFrom(AlphanumericAlphabet, length);
    }
    const QString symbol = drawFrom(SymbolAlphabet, 1);
    return drawFrom(AlphanumericAlphabet, length - 1) + symbol;
}

void AssignInitialPassword(DirectoryObject& user, const QString& account,
                           const PasswordOptions& options, const PasswordFile& passwordFile) {
    if (!options.generate) {
        user.setPassword(options.defaultPassword);
        return;
    }
    const QString password = GeneratePassword(options.length, options.withSymbol);
    passwordFile.ensureAppendable();
    user.setPassword(password);
    passwordFile.record(account, password);
}
