#include "directory/run_journal.h"

#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Scripts start the tool side by side; runs of one job begun in the same
// millisecond must not refuse each other for want of a journal name.
TEST(RunJournal, RunsStartedTogetherEachKeepAJournalOfTheirOwn) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const RunJournal::Head head{QStringLiteral("users"), QStringLiteral("create"),
                                QStringLiteral("book.xlsx"), 1,
                                QStringLiteral("DC=example,DC=test")};
    QSet<QString> paths;
    std::vector<std::unique_ptr<RunJournal>> journals;
    for (int run = 0; run < 20; ++run) {
        journals.push_back(RunJournal::create(folder.path(), head));
        paths.insert(journals.back()->path());
    }
    EXPECT_EQ(paths.size(), 20);
}
