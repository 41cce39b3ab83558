#include "renderer/main_thread_work.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace bmk::renderer {

namespace {

struct Posted {
    const void* owner;
    std::function<void()> work;
};

// Held while posted work runs, so that a cancel waits for it. Taken before work_mutex.
std::mutex run_mutex;
std::mutex work_mutex;
std::vector<Posted> posted;  // guarded by work_mutex

}  // namespace

void post_main_thread_work(const void* owner, std::function<void()> work) {
    std::lock_guard lock(work_mutex);
    posted.push_back(Posted{owner, std::move(work)});
}

void cancel_main_thread_work(const void* owner) {
    std::lock_guard running(run_mutex);
    std::lock_guard lock(work_mutex);
    std::erase_if(posted, [owner](const Posted& p) { return p.owner == owner; });
}

void run_main_thread_work() {
    std::lock_guard running(run_mutex);
    std::vector<Posted> batch;
    {
        std::lock_guard lock(work_mutex);
        batch.swap(posted);
    }
    for (Posted& p : batch) p.work();
}

}  // namespace bmk::renderer
