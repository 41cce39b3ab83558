#pragma once
// A stand-in for the front end's save thread on the OS layer, in place of `save_thread_start`
// and `save_thread_stop` at their addresses: the start creates the two-message queue
// 0x802D3D48 and the thread (id 73, priority 2), which takes one command at a time and
// writes the journal line "save <command>"; command 7 stores the chosen answer in
// `pak_manager_port`, command 1 ends the thread ("save thread ends"). The stop posts 1 and
// raises the thread to priority 127, so it ends before the stop returns. Header only:
// include it from targets that link bmk_translated and bmk_testkit_os.
#include <cstdint>
#include <string>

#include "dedara/rdram.h"
#include "n64os/messages.h"
#include "n64os/threads.h"
#include "testkit/game_threads.h"
#include "translated/frontend/frontend_ram.h"

namespace testkit {

class FrontEndSaveThread {
public:
    static constexpr int32_t kId = 73;
    static constexpr int32_t kPriority = 2;
    static constexpr int32_t kStopPriority = 127;

    FrontEndSaveThread(GameThreads& threads, Journal& journal) : threads_(threads), journal_(journal) {}

    void install() {
        namespace fe = bmk::translated::frontend;
        threads_.fakes().add(fe::kSaveThreadStart, [this](uint8_t* rd, DedaraContext*) { start(rd); });
        threads_.fakes().add(fe::kSaveThreadStop, [this](uint8_t* rd, DedaraContext*) { stop(rd); });
    }

    uint8_t pak_port = 0;  // the answer of command 7

private:
    void start(uint8_t* rd) {
        namespace fe = bmk::translated::frontend;
        n64os::N64MesgQueue* q = n64os::mesg_queue(rd, fe::kSaveQueue);
        q->empty_waiters = 0;
        q->full_waiters = 0;
        q->valid_count = 0;
        q->first = 0;
        q->capacity = 2;
        q->messages = threads_.alloc(8);
        const uint32_t word = threads_.alloc(4);
        const uint8_t answer = pak_port;
        Journal& journal = journal_;
        thread_ = threads_.create(kId, kPriority, [word, answer, &journal](uint8_t* r, DedaraContext*) {
            for (;;) {
                n64os::mesg_recv(r, fe::kSaveQueue, word, n64os::kMesgBlock);
                const uint32_t command = dedara::lwu(r, static_cast<int32_t>(word)) & 0xFFu;
                journal.add("save " + std::to_string(command));
                if (command == 7) dedara::sb(r, static_cast<int32_t>(fe::kPakManagerPort), answer);
                if (command == 1) {
                    journal.add("save thread ends");
                    n64os::thread_destroy(r, 0);
                }
            }
        });
        n64os::thread_start(rd, thread_);
    }

    void stop(uint8_t* rd) {
        n64os::mesg_send(rd, bmk::translated::frontend::kSaveQueue, 1, n64os::kMesgBlock);
        n64os::thread_set_priority(rd, thread_, kStopPriority);
    }

    GameThreads& threads_;
    Journal& journal_;
    uint32_t thread_ = 0;
};

}  // namespace testkit
