#include "tests/support/qt_printing.h"
#include "users/passwords.h"

#include <gtest/gtest.h>
#include <set>

TEST(GeneratePassword, LengthAlphabetAndSymbolPosition) {
    for (int length = MinPasswordLength; length <= MaxPasswordLength; ++length) {
        for (bool withSymbol : {false, true}) {
            const QString password = GeneratePassword(length, withSymbol);
            ASSERT_EQ(password.size(), length);
            const QString body = withSymbol ? password.chopped(1) : password;
            for (QChar c : body) {
                EXPECT_TRUE(AlphanumericAlphabet.contains(c)) << password.toStdString();
            }
            if (withSymbol) {
                EXPECT_TRUE(SymbolAlphabet.contains(password.back())) << password.toStdString();
            }
        }
    }
}

TEST(GeneratePassword, BurstOfCallsNeverRepeatsAndCoversTheAlphabet) {
    // Drawn within the same clock tick, passwords must still differ.
    std::set<QString> passwords;
    std::set<QChar> seen;
    std::set<QChar> symbols;
    for (int i = 0; i < 2000; ++i) {
        const QString password = GeneratePassword(MinPasswordLength, true);
        passwords.insert(password);
        for (QChar c : password.chopped(1)) {
            seen.insert(c);
        }
        symbols.insert(password.back());
    }
    EXPECT_EQ(passwords.size(), 2000u);
    // 10 000 uniform draws leave no character of 62 unseen (and the first and
    // last characters of each alphabet are reachable).
    EXPECT_EQ(seen.size(), 62u);
    EXPECT_EQ(symbols.size(), 13u);
}
