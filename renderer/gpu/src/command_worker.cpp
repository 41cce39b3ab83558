/*
 * Ties a queue, its command list and a fence together so that recorded work can be submitted and
 * waited for as one step. CommandWorkerScope wraps a block in begin, end, execute and wait, while
 * finishOpenRecording does the closing half for a list left recording.
 */
#include "prism/gpu/command_worker.h"

#include <stdexcept>
#include <string>

namespace Prism {

CommandWorker::CommandWorker(rhi::RenderDevice* device, const std::string& name,
                             rhi::RenderCommandListType commandListType)
    : device(device), name(name) {
    commandQueue = device->createCommandQueue(commandListType);
    commandList = commandQueue->createCommandList();
    commandFence = device->createCommandFence();
    // A worker records and waits with both: without either nothing of it can run.
    if (commandList == nullptr || commandFence == nullptr) {
        throw std::runtime_error("the graphics device refused the " +
                                 std::string(commandList == nullptr ? "command list" : "fence") + " of \"" + name +
                                 "\"");
    }
}

CommandWorker::~CommandWorker() {
    // The fence and the list go before the queue that used them.
    commandFence.reset();
    commandList.reset();
    commandQueue.reset();
    name.clear();
}

void CommandWorker::execute() {
    const rhi::RenderCommandList* lists[] = {commandList.get()};
    commandQueue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, commandFence.get());
}

void CommandWorker::wait() { commandQueue->waitForCommandFence(commandFence.get()); }

void CommandWorker::finishOpenRecording() {
    // Does nothing when the list is already closed, so it may be called whether or not recording
    // had begun.
    if (commandList->isRecording()) {
        commandList->end();
        execute();
        wait();
    }
}

CommandWorkerScope::CommandWorkerScope(CommandWorker* worker) : worker(worker) { worker->commandList->begin(); }

CommandWorkerScope::~CommandWorkerScope() {
    // Also runs when an exception leaves the block. The list must be recording at this point, so a
    // block that executes it midway has to begin it again.
    worker->commandList->end();
    worker->execute();
    worker->wait();
}

}  // namespace Prism
