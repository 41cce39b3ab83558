#include "renderer/main_thread_work.h"

#include <mutex>
#include <vector>

namespace bmk::renderer {

namespace {

std::mutex work_mutex;
std::vector<std::function<void()>> posted;  // guarded by work_mutex

}  // namespace

void post_main_thread_work(std::function<void()> work) {
    std::lock_guard lock(work_mutex);
    posted.push_back(std::move(work));
}

void run_main_thread_work() {
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard lock(work_mutex);
        batch.swap(posted);
    }
    for (auto& work : batch) work();
}

}  // namespace bmk::renderer
