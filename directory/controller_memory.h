#pragma once

#include "directory/server_candidates.h"

#include <QString>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>

// Which controller serves a domain, remembered from one search to the next
// as the Windows DC locator caches its choice: runs made one after another
// (a group run and the user run after it, a run and its undo) then meet the
// same replica, not two that have not yet replicated each other's changes.
class ControllerMemory {
public:
    virtual ~ControllerMemory() = default;
    // The controller found for `domain`, with the time it was found.
    virtual std::optional<ServerCandidate> recall(const QString& domain) = 0;
    virtual void remember(const QString& domain, const ServerCandidate& controller) = 0;
};

// For the life of the process: the window's, shared by its runs' threads.
class ProcessControllerMemory final : public ControllerMemory {
public:
    std::optional<ServerCandidate> recall(const QString& domain) override;
    void remember(const QString& domain, const ServerCandidate& controller) override;

private:
    std::mutex mutex_;
    std::map<QString, ServerCandidate> controllers_;
};

// In a file of the user's own, each choice for a limited time: kestrane-cli's,
// whose runs are processes of their own. Twelve hours by default, as long
// as the Windows DC locator keeps a choice before it looks again. A file
// the user does not own alone, or cannot read, is not believed; one that
// cannot be written is left as it is.
class FileControllerMemory final : public ControllerMemory {
public:
    static constexpr std::chrono::hours DefaultLifetime{12};

    explicit FileControllerMemory(QString path, std::chrono::seconds lifetime = DefaultLifetime);
    // $XDG_CACHE_HOME/kestrane/controllers.json (~/.cache/kestrane/...).
    static QString defaultPath();

    std::optional<ServerCandidate> recall(const QString& domain) override;
    void remember(const QString& domain, const ServerCandidate& controller) override;

private:
    QString path_;
    std::chrono::seconds lifetime_;
};
