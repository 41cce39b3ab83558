#include "prism/gpu/command_worker.h"

namespace Prism {

CommandWorker::CommandWorker(rhi::RenderDevice* device, const std::string& name,
                             rhi::RenderCommandListType commandListType)
    : device(device), name(name) {
    commandQueue = device->createCommandQueue(commandListType);
    commandList = commandQueue->createCommandList();
    commandFence = device->createCommandFence();
}

CommandWorker::~CommandWorker() {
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

CommandWorkerScope::CommandWorkerScope(CommandWorker* worker) : worker(worker) { worker->commandList->begin(); }

CommandWorkerScope::~CommandWorkerScope() {
    worker->commandList->end();
    worker->execute();
    worker->wait();
}

}  // namespace Prism
