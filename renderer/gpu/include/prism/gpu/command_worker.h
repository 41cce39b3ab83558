// A command queue, one command list and one fence under a name: every thread that records
// GPU work records it on one worker's list and submits it with that worker's fence.
// Not thread-safe: one thread records and submits on a worker at a time.
#pragma once

#include "rhi/rhi.h"

#include <exception>
#include <memory>
#include <string>

namespace Prism {

struct CommandWorker {
    rhi::RenderDevice* device = nullptr;
    std::string name;
    std::unique_ptr<rhi::RenderCommandQueue> commandQueue;
    std::unique_ptr<rhi::RenderCommandList> commandList;
    std::unique_ptr<rhi::RenderCommandFence> commandFence;

    CommandWorker(rhi::RenderDevice* device, const std::string& name, rhi::RenderCommandListType commandListType);
    // Releases the fence, the command list, the queue, then the name.
    ~CommandWorker();
    CommandWorker(const CommandWorker&) = delete;
    CommandWorker& operator=(const CommandWorker&) = delete;

    // Submits the one command list, signalling the fence.
    void execute();
    // Blocks until the queue has signalled the fence.
    void wait();
    // After a refused create: a recording the refusal left open is ended, run and waited
    // for, so that the layouts and uploads it recorded are true on the device.
    void finishOpenRecording();
};

// Declared just after the lock under which a worker's list is recorded: a recording that an
// exception (a create the device refused) leaves open is finished before the lock goes, so
// that no other thread begins the list while it is still recording.
struct OpenRecordingFinisher {
    CommandWorker* worker;
    int exceptions = std::uncaught_exceptions();

    explicit OpenRecordingFinisher(CommandWorker* worker) : worker(worker) {}
    ~OpenRecordingFinisher() {
        if (worker != nullptr && std::uncaught_exceptions() > exceptions) {
            worker->finishOpenRecording();
        }
    }
    OpenRecordingFinisher(const OpenRecordingFinisher&) = delete;
    OpenRecordingFinisher& operator=(const OpenRecordingFinisher&) = delete;
};

// Begins the worker's command list; at the end of the block ends it, executes it and
// waits for it.
struct CommandWorkerScope {
    CommandWorker* worker;

    explicit CommandWorkerScope(CommandWorker* worker);
    ~CommandWorkerScope();
    CommandWorkerScope(const CommandWorkerScope&) = delete;
    CommandWorkerScope& operator=(const CommandWorkerScope&) = delete;
};

}  // namespace Prism
