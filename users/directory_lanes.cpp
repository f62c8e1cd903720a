/*
 * Runs queued directory tasks on worker threads that all take from one deque guarded by the mutex.
 * The first thread uses the run's own service and each further thread uses a twin of it.
 */
#include "users/directory_lanes.h"

#include "directory/directory_service.h"

DirectoryLanes::DirectoryLanes(DirectoryService& own, int count) {
    std::vector<DirectoryService*> served{&own};
    // A count of 1 or less still makes exactly one lane, the one on `own`.
    for (int i = 1; i < count; ++i) {
        twins_.push_back(own.twin());
        served.push_back(twins_.back().get());
    }
    for (DirectoryService* service : served) {
        threads_.emplace_back([this, service] { serve(*service); });
    }
}

DirectoryLanes::~DirectoryLanes() {
    {
        const std::lock_guard lock(mutex_);
        closing_ = true;
    }
    ready_.notify_all();
    for (std::thread& thread : threads_) {
        thread.join();
    }
}

void DirectoryLanes::enqueue(std::function<void(DirectoryService&)> task) {
    {
        const std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    ready_.notify_one();
}

void DirectoryLanes::serve(DirectoryService& directory) {
    while (true) {
        std::function<void(DirectoryService&)> task;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [this] { return closing_ || !tasks_.empty(); });
            // The wait ends with a task or on closing. A closing lane keeps running tasks until
            // the deque is empty, so the destructor's joins wait for every queued task.
            if (tasks_.empty()) {
                return;
            }
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        // The task runs outside the lock, so other lanes can take tasks meanwhile.
        task(directory);
    }
}
