/*
 * Copies a game thread's context and resume chain, and later calls an entry function with that
 * chain loaded as the record to resume from.
 */
#include "testkit/thread_snapshot.h"

#include <cstring>

namespace testkit {

ThreadSnapshot capture_thread(const DedaraContext* ctx) {
    ThreadSnapshot s;
    std::memcpy(static_cast<void*>(&s.ctx), ctx, sizeof(DedaraContext));
    s.chain = dedara::game_thread_locals.resume;
    return s;
}

void resume_thread(uint8_t* rdram, ThreadSnapshot& s, dedara::Func* entry) {
    dedara::ResumeRecord& r = dedara::game_thread_locals.resume;
    std::memset(static_cast<void*>(&r), 0, sizeof r);
    for (uint32_t i = 0; i < s.chain.depth; ++i) r.entries[i] = s.chain.entries[i];
    r.count = s.chain.depth;
    // The byte copy may have brought a pointer into the context it was taken from, so it is aimed
    // into this one.
    s.ctx.odd_float_base = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(&s.ctx) + 260);
    // Raised only after the record is complete, and lowered once the entry returns.
    dedara::resume_in_progress.store(1);
    entry(rdram, &s.ctx);
    dedara::resume_in_progress.store(0);
}

void resume_at_site(uint8_t* rdram, dedara::Func* entry, uint32_t site) {
    ThreadSnapshot s{};
    dedara::init_context(&s.ctx);
    s.chain.depth = 1;
    s.chain.entries[0] = {site, 0};
    resume_thread(rdram, s, entry);
}

}  // namespace testkit
