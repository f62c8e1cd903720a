#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class DirectoryService;

// Threads that each serve a directory service of their own, so that the
// rows of a run go to the controller side by side: the controller works on
// several connections at once. The first lane borrows the run's own service
// (its connection is open and would sit idle meanwhile), the others are
// twinned from it; the caller leaves `own` alone while the lanes live and
// keeps no more tasks in flight than there are lanes.
class DirectoryLanes {
public:
    DirectoryLanes(DirectoryService& own, int count);
    ~DirectoryLanes();
    DirectoryLanes(const DirectoryLanes&) = delete;
    DirectoryLanes& operator=(const DirectoryLanes&) = delete;

    int count() const { return static_cast<int>(threads_.size()); }

    // Runs `task` on the next free lane with that lane's directory.
    template <typename Result>
    std::future<Result> run(std::function<Result(DirectoryService&)> task) {
        auto packaged =
            std::make_shared<std::packaged_task<Result(DirectoryService&)>>(std::move(task));
        std::future<Result> result = packaged->get_future();
        enqueue([packaged](DirectoryService& directory) { (*packaged)(directory); });
        return result;
    }

private:
    void enqueue(std::function<void(DirectoryService&)> task);
    void serve(DirectoryService& directory);

    std::vector<std::unique_ptr<DirectoryService>> twins_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void(DirectoryService&)>> tasks_;
    bool closing_ = false;
};
