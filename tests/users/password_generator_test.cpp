#include "tests/support/qt_printing.h"
#include "users/passwords.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>

namespace {

// Digits, lower-case and upper-case letters and symbols: how many kinds the
// password holds. A domain at its default policy wants three.
int kindsOf(const QString& password) {
    const auto any = [&](auto test) {
        return int(std::any_of(password.begin(), password.end(), test));
    };
    return any([](QChar c) { return c.isDigit(); }) + any([](QChar c) { return c.isLower(); }) +
           any([](QChar c) { return c.isUpper(); }) +
           any([](QChar c) { return SymbolAlphabet.contains(c); });
}

} // namespace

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
            EXPECT_GE(kindsOf(password), 3) << password.toStdString();
        }
    }
}

TEST(GeneratePassword, BurstOfCallsNeverRepeatsAndCoversTheAlphabet) {
    // Drawn within the same clock tick, passwords must still differ.
    std::set<QString> passwords;
    std::set<QChar> seen;
    std::set<QChar> symbols;
    for (int i = 0; i < 2000; ++i) {
        const QString password = GeneratePassword(MinPasswordLength, i % 2 == 0);
        passwords.insert(password);
        ASSERT_GE(kindsOf(password), 3) << password.toStdString();
        for (QChar c : i % 2 == 0 ? password.chopped(1) : password) {
            seen.insert(c);
        }
        if (i % 2 == 0) {
            symbols.insert(password.back());
        }
    }
    EXPECT_EQ(passwords.size(), 2000u);
    // 11 000 draws leave no character of 62 unseen, nor 1 000 any of 13
    // symbols (the first and last characters of each alphabet are reachable).
    EXPECT_EQ(seen.size(), 62u);
    EXPECT_EQ(symbols.size(), 13u);
}
