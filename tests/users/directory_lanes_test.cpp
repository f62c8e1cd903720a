#include "directory/directory_service.h"
#include "users/directory_lanes.h"

#include <future>
#include <gtest/gtest.h>
#include <latch>
#include <set>

// The run's own connection is open and idle while its rows are on the
// lanes: the first lane works on it instead of opening another.
TEST(DirectoryLanes, TheFirstLaneServesTheRunsOwnDirectoryAndEachOtherOneATwin) {
    DirectoryService own{DirectorySettings{}};
    constexpr int Count = 3;
    std::set<DirectoryService*> served;
    {
        DirectoryLanes lanes(own, Count);
        // Each task waits until all have started: each holds a lane of its own.
        std::latch started(Count);
        std::vector<std::future<DirectoryService*>> tasks;
        for (int i = 0; i < Count; ++i) {
            tasks.push_back(lanes.run<DirectoryService*>([&started](DirectoryService& directory) {
                started.arrive_and_wait();
                return &directory;
            }));
        }
        for (std::future<DirectoryService*>& task : tasks) {
            served.insert(task.get());
        }
    }
    EXPECT_EQ(served.size(), std::size_t(Count));
    EXPECT_EQ(served.count(&own), 1u);
}
