/*
 * Stands in for the routines around the main loop, so that the loop can run on a test's RDRAM with
 * no hardware. The constructor builds the front-end and fight images and installs a fake for each
 * neighbouring routine; a test then plants the cartridge and tables, sets pads and enters the
 * loop. Time passes only inside the message-receive fake: a blocking receive on an empty frame
 * queue counts one retrace and delivers the task replies that have fallen due. The message-send
 * fake captures each graphics task and schedules its reply, so the two share the in-flight list
 * and the retrace count.
 */
#include "harness.h"

#include <zlib.h>

#include <cmath>

#include "testkit/ram_model.h"

namespace mainloop_test {

namespace {

uint32_t u32(int64_t r) { return static_cast<uint32_t>(r); }
// Registers hold 32-bit values sign-extended to 64 bits, so 0x80500000 becomes 0xFFFFFFFF80500000;
// u32 drops the upper half again.
int64_t reg(uint32_t v) { return static_cast<int32_t>(v); }

// zlib stream at `src` in RDRAM, unpacked into a host buffer.
std::vector<uint8_t> inflate_from_rdram(const uint8_t* rdram, uint32_t src) {
    // The packed length isn't known, so a fixed 256 KiB is read; a stream must end within it, and
    // whatever follows its end is ignored.
    std::vector<uint8_t> in(256 * 1024);
    dedara::rdram_read_bytes(rdram, reg(src), in.data(), static_cast<uint32_t>(in.size()));
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) throw std::runtime_error("inflateInit");
    std::vector<uint8_t> out;
    uint8_t chunk[16384];
    zs.next_in = in.data();
    zs.avail_in = static_cast<uInt>(in.size());
    int rc = Z_OK;
    // Each pass yields at most 16384 bytes, so a 40000-byte result takes three: 16384, 16384 and
    // 7232. Cut-off or corrupt input also leaves the loop, with a code other than Z_STREAM_END.
    while (rc == Z_OK) {
        zs.next_out = chunk;
        zs.avail_out = sizeof chunk;
        rc = inflate(&zs, Z_NO_FLUSH);
        out.insert(out.end(), chunk, chunk + (sizeof chunk - zs.avail_out));
    }
    inflateEnd(&zs);
    if (rc != Z_STREAM_END) throw std::runtime_error("not a zlib stream");
    return out;
}

}  // namespace

DedaraContext fresh_context() {
    DedaraContext ctx{};
    dedara::init_context(&ctx);
    ctx.sp = reg(kTestStack);
    return ctx;
}

// The default fakes go in here, so a test that wants its own version of one adds it after
// construction.
Harness::Harness(uint8_t* rdram) : rdram_(rdram) {
    front_end_image = testkit::fight_run::front_end_image();
    fight_image = testkit::fight_run::fight_image();
    install();
}

std::vector<uint8_t> Harness::fighter_image(uint32_t character) const { return testkit::fight_run::fighter_image(character); }
std::vector<uint8_t> Harness::asset_image(uint32_t asset) const { return testkit::fight_run::asset_image(asset); }

// The DMA fakes read from this host copy, so it has to be planted before the loop loads anything.
void Harness::plant_cartridge() { rom = testkit::fight_run::plant_cartridge(rdram_); }

void Harness::plant_resident_tables() { testkit::fight_run::plant_resident_tables(rdram_); }

// Records are 6 bytes apart: a halfword of buttons, then the two signed stick bytes, so x = -80 is
// stored as 0xB0. The controller-read fake points at four such records, which limits pad to 0-3.
void Harness::set_pad(unsigned pad, uint16_t buttons, int8_t x, int8_t y) {
    const uint32_t record = ml::kPadTable + 6 * pad;
    dedara::sh(rdram_, reg(record), buttons);
    dedara::sb(rdram_, reg(record + 2), static_cast<uint8_t>(x));
    dedara::sb(rdram_, reg(record + 3), static_cast<uint8_t>(y));
}

// Receives are left out because their number follows the waiting for retraces and replies, not the
// order of the loop's work.
std::vector<uint32_t> Harness::call_sequence() const {
    std::vector<uint32_t> out;
    for (const auto& c : fakes.calls()) {
        if (c.vram != callee::kMesgRecv) out.push_back(c.vram);
    }
    return out;
}

// The marker carries the routine's own address, so a decoded list shows which passes drew and in
// what order. The address is captured by value because the fake runs long after the installing
// loop has ended.
void Harness::marker_by_address(uint32_t vram) {
    fakes.add(vram, [vram](uint8_t* rd, DedaraContext* ctx) {
        dedara::dl_append(rd, u32(ctx->a0), frame_dl_buffer(rd), kMarkerOp, vram);
    });
}

// Unlike the by-address kind, the caller takes the list position from v0, so the result of the put
// must be returned there.
void Harness::marker_by_value(uint32_t vram) {
    fakes.add(vram, [vram](uint8_t* rd, DedaraContext* ctx) {
        ctx->v0 = reg(dedara::dl_put(rd, u32(ctx->a0), frame_dl_buffer(rd), kMarkerOp, vram));
    });
}

void Harness::install() {
    // Routines with no effect the loop depends on.
    for (uint32_t vram : {callee::kMesgQueueCreate, callee::kSetEventMesg, callee::kViBlack, callee::kViSetMode,
                          callee::kViSwapBuffer, callee::kViSetSpecialFeatures, callee::kNoop80002C20,
                          callee::kNoop80002CA0, callee::kNoop80036CA0, callee::kMainQueueSetup,
                          callee::kSchedulerInit, callee::kSchedulerAddClient, callee::kLoadSegment, callee::kFightTlbSetup,
                          callee::kSegmentBuffersAssign, callee::kFighterPalettesLoad, callee::kSegmentRecordRead,
                          callee::kSegmentEntryInit, callee::kSpriteSetLoad, callee::kAssetRecordLoad,
                          callee::kMatrixPoolReset, callee::kGameBuffersSetup, callee::kSegmentEntries69Init,
                          callee::kAnimCountersStep, callee::kOrthoMatrixInit, callee::kFxTimerStep,
                          callee::kFxTableUpdate, callee::kParticleBurstsReset, callee::kParticleBurstSpawn,
                          callee::kParticleBurstsUpdate, callee::kSpriteTableLookup, callee::kCameraProjectionSetup,
                          callee::kCameraSetRangeMode, callee::kCameraMatricesBuild, callee::kTrackedPointToScene,
                          callee::kPointToScene, callee::kCameraUpdate, callee::kSceneFrameUpdate,
                          callee::kSceneCounterStep, callee::kSceneDirectionSet, callee::kPointProject,
                          callee::kDepthScale, callee::kSoundStop, callee::kSoundEventPost,
                          callee::kSoundClassVolumeSet, callee::kFunc8003021C, callee::kFunc800302E0,
                          callee::kAudioInit, callee::kMusicPlay, callee::kMusicChange, callee::kMusicSetVolume,
                          callee::kControllerSetup, callee::kControllerInit, callee::kControllerStartRead,
                          callee::kMtxPerspective, callee::kFightInit, kSceneDrawCallback, kSceneObjectCallback,
                          kScenePerFrameCallback}) {
        fakes.add(vram);
    }
    for (uint32_t vram : {callee::kDraw3dScene, callee::kDraw3dSceneLate, callee::kDrawTrackedSprites,
                          callee::kSpriteObjectDraw, callee::kDrawText2d, callee::kDraw2dLayer, callee::kDraw2dPanel}) {
        marker_by_address(vram);
    }
    for (uint32_t vram : {callee::kEffectListDraw, callee::kParticleBurstsDraw, callee::kDrawOverlayImageList}) {
        marker_by_value(vram);
    }

    fakes.add(callee::kMemClear, [](uint8_t* rd, DedaraContext* ctx) {
        const std::vector<uint8_t> zero(static_cast<std::size_t>(u32(ctx->a1)), 0);
        dedara::rdram_write_bytes(rd, ctx->a0, zero.data(), static_cast<uint32_t>(zero.size()));
    });
    auto dma = [this](uint8_t* rd, DedaraContext* ctx) {
        // Past the planted images the cartridge reads as zeros.
        const uint32_t src = u32(ctx->a0), size = u32(ctx->a2);
        std::vector<uint8_t> bytes(size, 0);
        // The sum is widened so that it can't wrap at 32 bits. With a 0x1000-byte cartridge, a
        // read of 0x20 bytes at 0xFF0 copies 16 bytes and leaves 16 zeros.
        for (uint32_t i = 0; i < size && static_cast<std::size_t>(src) + i < rom.size(); ++i) bytes[i] = rom[src + i];
        dedara::rdram_write_bytes(rd, ctx->a1, bytes.data(), size);
    };
    fakes.add(callee::kRomDmaRead, dma);
    fakes.add(callee::kRomDmaReadBlocks, dma);
    fakes.add(callee::kInflate, [](uint8_t* rd, DedaraContext* ctx) {
        // The whole stream is unpacked on the host before anything is written, so source and
        // destination may overlap.
        const std::vector<uint8_t> out = inflate_from_rdram(rd, u32(ctx->a0));
        dedara::rdram_write_bytes(rd, ctx->a1, out.data(), static_cast<uint32_t>(out.size()));
    });
    fakes.add(callee::kFrontEndMain, [](uint8_t* rd, DedaraContext*) {
        dedara::sb(rd, reg(ml::kMatchSetup + 0), 2);
        dedara::sb(rd, reg(ml::kMatchSetup + 1), 5);
        dedara::sb(rd, reg(ml::kSceneNumber), 3);
        dedara::sb(rd, reg(ml::kControlMode), 1);
        dedara::sb(rd, reg(ml::kFightMusicTrack), 4);
    });
    fakes.add(kSceneSetup, [](uint8_t* rd, DedaraContext*) {
        // The ml:: name is the RAM slot and the plain name is the address of the fake routine
        // stored in it.
        dedara::sw(rd, reg(ml::kSceneDrawCallback), kSceneDrawCallback);
        dedara::sw(rd, reg(ml::kSceneObjectCallback), kSceneObjectCallback);
        dedara::sw(rd, reg(ml::kScenePerFrameCallback), kScenePerFrameCallback);
    });
    fakes.add(callee::kControllerRead, [this](uint8_t* rd, DedaraContext* ctx) {
        for (uint32_t p = 0; p < 4; ++p) dedara::sw(rd, reg(ml::kPadPointerTable + 4 * p), ml::kPadTable + 6 * p);
        dedara::sb(rd, reg(ml::kPresentPads), 0x3);
        // The hook runs after the defaults are written, so it can change them, and before the
        // count moves on, so the first read is number 0.
        if (on_controller_read) on_controller_read(controller_reads, rd);
        ++controller_reads;
        ctx->v0 = reg(ml::kPadPointerTable);
    });
    fakes.add(callee::kFightFrame, [this](uint8_t* rd, DedaraContext* ctx) {
        fight_frame_commands.emplace_back(u32(ctx->a0), u32(ctx->a1));
        if (on_fight_frame) on_fight_frame(fight_frames, rd);
        ++fight_frames;
        ctx->v0 = 0x1234;
    });
    fakes.add(callee::kSoundPlay, [](uint8_t* rd, DedaraContext* ctx) {
        // Each a1 value gets its own address, 16 bytes apart: a1 = 3 gives 0x80500030.
        const uint32_t object = 0x80500000u + (u32(ctx->a1) << 4);
        if (u32(ctx->a2) != 0) dedara::sw(rd, ctx->a2, object);
        ctx->v0 = reg(object);
    });
    fakes.add(callee::kSinF, [](uint8_t*, DedaraContext* ctx) {
        dedara::fpr_s(ctx, 0) = std::sin(dedara::fpr_s(ctx, 12));
    });
    fakes.add(callee::kCosF, [](uint8_t*, DedaraContext* ctx) {
        dedara::fpr_s(ctx, 0) = std::cos(dedara::fpr_s(ctx, 12));
    });
    fakes.add(callee::kMesgSend, [this](uint8_t* rd, DedaraContext* ctx) {
        ctx->v0 = 0;
        if (u32(ctx->a0) != ml::kGfxTaskQueue) return;
        SentTask t;
        t.task = u32(ctx->a1);
        // Everything a test compares is copied now, since the record is scribbled over below.
        for (uint32_t i = 0; i < 24; ++i) t.words[i] = dedara::lwu(rd, reg(t.task + 4 * i));
        t.list = testkit::decode_display_list(rd, t.words[ml::kTaskDisplayList / 4]);
        t.parity = dedara::lbu(rd, reg(ml::kFrameParityByte));
        t.pending = dedara::lwu(rd, reg(ml::kPendingTaskCount));
        sent.push_back(std::move(t));
        // The reply is read before the scribble destroys it. Sent at retrace 10 with a delay of 2,
        // it arrives at retrace 12; delays of 0 and 1 both arrive at 11, because the count goes up
        // before replies are checked.
        in_flight_.push_back({dedara::lwu(rd, reg(u32(ctx->a1) + ml::kTaskReplyMessage)), retraces + task_delay});
        // The task is handed over: the frame that sends this record next fills every field
        // of it again, all but the microcode size at +0x2C, which nothing writes (0 since
        // the clear at start).
        const uint32_t code_size = dedara::lwu(rd, reg(u32(ctx->a1) + 0x2C));
        testkit::scribble(rd, u32(ctx->a1), 24 * 4);
        dedara::sw(rd, reg(u32(ctx->a1) + 0x2C), code_size);
    });
    fakes.add(callee::kMesgRecv, [this](uint8_t* rd, DedaraContext* ctx) {
        if (u32(ctx->a0) != ml::kFrameQueue) {
            ctx->v0 = 0;
            return;
        }
        if (queue.empty()) {
            // A non-blocking receive reports an empty queue with -1 and lets no time pass, so a
            // polling loop can drain the queue without causing a retrace.
            if (ctx->a2 == 0) {
                ctx->v0 = -1;
                return;
            }
            // This bounds a run that would otherwise wait forever: max_retraces retraces are
            // delivered and the next one throws.
            if (++retraces > max_retraces) throw StopRun();
            // Due replies are queued ahead of the retrace message, so the loop sees a finished
            // task before the retrace on which it finished.
            for (auto it = in_flight_.begin(); it != in_flight_.end();) {
                if (it->due <= retraces) {
                    queue.push_back(it->message);
                    it = in_flight_.erase(it);
                } else {
                    ++it;
                }
            }
            dedara::sh(rd, reg(kRetraceRecord), ml::kMessageRetrace);
            queue.push_back(kRetraceRecord);
        }
        dedara::sw(rd, ctx->a1, queue.front());
        queue.pop_front();
        ctx->v0 = 0;
    });
}

// Searches the registered routines, not the fakes, so a test can fetch the real one while a fake
// stands at its address. The section must match as well as the address; with no match the result
// is null, which callers must check.
dedara::Func* routine_at(uint32_t section, uint32_t vram) {
    for (const auto& f : dedara::registered_functions())
        if (f.section == section && f.vram == vram) return f.func;
    return nullptr;
}

}  // namespace mainloop_test
