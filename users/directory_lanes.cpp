#include "users/directory_lanes.h"

#include "directory/directory_service.h"

DirectoryLanes::DirectoryLanes(const DirectoryService& model, int count) {
    for (int i = 0; i < count; ++i) {
        directories_.push_back(model.twin());
    }
    for (const auto& directory : directories_) {
        threads_.emplace_back([this, service = directory.get()] { serve(*service); });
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
            if (tasks_.empty()) {
                return;
            }
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task(directory);
    }
}
