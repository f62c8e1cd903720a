#pragma once

#include <QString>
#include <vector>

// A run as its journal tells it, for a list to choose from.
struct JournalSummary {
    QString path;
    QString time; // as the head records it
    QString job;  // "users" or "groups"
    QString mode;
    QString workbook;
    int changes = 0;
    int undone = 0;

    // "13.12.2026 02:03:11 — пользователи, создание учетных записей, users.xlsx: изменений 3"
    QString text() const;
};

// The latest journals of `folder`, newest first; unreadable files are left out.
std::vector<JournalSummary> RecentJournals(const QString& folder, int limit = 20);
