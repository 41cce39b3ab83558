// A save state of the scheduler and a loader: the main thread reads a cartridge range one
// piece per retrace (the retrace-paced read) while the scheduler waits for its next
// event. The state is taken between two pieces, the game moves on, and the load brings
// RAM and registers back; both threads continue from where they were saved, the read
// finishes and the scheduler runs the frame the loader sends afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#include <unistd.h>

#include "dedara/rom.h"
#include "n64os/messages.h"
#include "n64os/threads.h"
#include "safe_point_probe.h"
#include "savestate/requests.h"
#include "savestate/state_file.h"
#include "scheduler_game.h"
#include "translated/boot/ram.h"

namespace {

using namespace scheduler_game;
namespace ram = bmk::translated::boot_ram;
namespace savestate = bmk::savestate;

constexpr uint32_t kRomOffset = 0x100000u;
constexpr uint32_t kDest = 0x80240000u;
constexpr uint32_t kPiece = 0x14000u;             // one piece per retrace
constexpr uint32_t kSize = 2 * kPiece + 0x100u;   // three pieces
constexpr uint32_t kFb = 0x80300000u;

uint8_t rom_byte(uint32_t offset) { return static_cast<uint8_t>((offset * 7u + (offset >> 8) + 3u) & 0xFF); }

class SchedulerSaveStateTest : public SchedulerGameTest {
protected:
    void SetUp() override {
        SchedulerGameTest::SetUp();
        savestate::reset_save_state_requests_for_tests();
        safe_point_probe::install();
        dir = std::filesystem::temp_directory_path() / ("bmk_scheduler_state_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        savestate::set_states_folder(dir);
        std::vector<uint8_t> rom(0x200000);
        for (uint32_t k = 0; k < rom.size(); ++k) rom[k] = rom_byte(k);
        dedara::set_rom(std::move(rom));
    }
    void TearDown() override {
        SchedulerGameTest::TearDown();
        savestate::reset_save_state_requests_for_tests();
        std::filesystem::remove_all(dir);
    }

    // The bytes of the read that have arrived, counted from the start up to the first
    // byte that differs from the cartridge.
    uint32_t bytes_read() const {
        uint32_t n = 0;
        while (n < kSize && dedara::lbu(rdram_, sx(kDest + n)) == rom_byte(kRomOffset + n)) ++n;
        return n;
    }
    bool waits_on(uint32_t thread, uint32_t mq) const {
        for (auto* c : n64os::copy_thread_list()) {
            if (c->thread == thread) {
                return c->blocked.load() == 1 && n64os::thread_record(rdram_, thread)->queue == mq &&
                       n64os::mesg_queue(rdram_, mq)->valid_count == 0;
            }
        }
        return false;
    }
    // `read` taken on the idle thread at its next safe point; -1 when none came.
    static int64_t in_turn(std::function<uint64_t()> read) { return safe_point_probe::in_turn(std::move(read)); }
    // Waits until the loader has `bytes` and waits in `loader_queue`, and the scheduler
    // waits for its next event. RAM is read in the OS layer's turn.
    void expect_blocked(uint32_t bytes, uint32_t loader_queue) {
        ASSERT_TRUE(testkit::eventually([&] {
            return settled() && in_turn([&]() -> uint64_t {
                       return waits_on(main_thread, loader_queue) &&
                              waits_on(ram::kSchedulerThread, ram::kSchedEventQueue) && bytes_read() >= bytes;
                   }) == 1;
        }));
        ASSERT_TRUE(settled());
        EXPECT_EQ(in_turn([&]() -> uint64_t { return bytes_read(); }), static_cast<int64_t>(bytes));
    }

    static bmk::SaveStateResult save(const std::filesystem::path& path) { return safe_point_probe::save(path); }
    static bmk::SaveStateResult load(const std::filesystem::path& path) { return safe_point_probe::load(path); }
    static const savestate::SavedThread* saved(const savestate::State& s, uint32_t thread) {
        for (const savestate::SavedThread& t : s.threads) {
            if (t.thread == thread) return &t;
        }
        return nullptr;
    }
    static n64os::UltraThreadContext* live(uint32_t thread) {
        for (auto* c : n64os::copy_thread_list()) {
            if (c->thread == thread) return c;
        }
        return nullptr;
    }

    std::filesystem::path dir;
};

std::vector<std::pair<uint32_t, uint32_t>> chain_of(const savestate::SavedThread& t) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const auto& e : t.chain) out.emplace_back(e.call_site, e.target);
    return out;
}

TEST_F(SchedulerSaveStateTest, SchedulerAndLoaderContinueAfterTheRestore) {
    fill_gfx_task(0, kFb, 0);
    dedara::sw(rdram_, sx(kLoadArgs), kRomOffset);
    dedara::sw(rdram_, sx(kLoadArgs + 4), kDest);
    dedara::sw(rdram_, sx(kLoadArgs + 8), kSize);
    boot(kLoader, false);
    expect_blocked(0, ram::kMainClientQueue);

    // Retrace 1: the first piece.
    start_retraces();
    expect_blocked(kPiece, ram::kMainClientQueue);

    const auto path = dir / "loader.bmkstate";
    const bmk::SaveStateResult saved_result = save(path);
    ASSERT_TRUE(saved_result.ok) << saved_result.message;
    EXPECT_EQ(saved_result.message.rfind("saved " + path.string() + " (2 threads, ", 0), 0u) << saved_result.message;
    std::string error;
    const std::shared_ptr<savestate::State> state = savestate::read_state_file(path, error);
    ASSERT_TRUE(state) << error;
    const savestate::SavedThread* loader_saved = saved(*state, main_thread);
    const savestate::SavedThread* scheduler_saved = saved(*state, ram::kSchedulerThread);
    ASSERT_TRUE(loader_saved && scheduler_saved);
    // The loader waits for a retrace inside the read, called from the scenario, called
    // through a pointer from game_main; the scheduler waits for its next event.
    EXPECT_EQ(chain_of(*loader_saved), (std::vector<std::pair<uint32_t, uint32_t>>{
                                           {0x8000F9AAu, kLoader}, {0x8000FB02u, 0}, {0x800007C6u, 0}}));
    EXPECT_EQ(chain_of(*scheduler_saved), (std::vector<std::pair<uint32_t, uint32_t>>{{0x80001F22u, 0}}));

    // The game moves on: retrace 2 brings the second piece.
    next_retrace();
    expect_blocked(2 * kPiece, ram::kMainClientQueue);

    const bmk::SaveStateResult loaded = load(path);
    ASSERT_TRUE(loaded.ok) << loaded.message;
    expect_blocked(kPiece, ram::kMainClientQueue);

    // RAM is the captured RAM, but for the host side of the two re-created threads.
    std::vector<uint8_t> now(rdram_, rdram_ + savestate::kRdramSize);
    std::vector<uint8_t> expected = state->rdram;
    for (uint32_t t : {main_thread, ram::kSchedulerThread}) {
        const uint32_t host_side = t - 0x80000000u + 0x20;
        std::memset(now.data() + host_side, 0, 8);
        std::memset(expected.data() + host_side, 0, 8);
    }
    EXPECT_TRUE(now == expected);
    // Registers are the captured registers.
    for (const savestate::SavedThread* t : {loader_saved, scheduler_saved}) {
        n64os::UltraThreadContext* c = live(t->thread);
        ASSERT_TRUE(c);
        const dedara::ThreadSaveView* view = c->save_view.load();
        ASSERT_TRUE(view && view->context);
        EXPECT_EQ(std::memcmp(view->context, t->context.data(), offsetof(DedaraContext, odd_float_base)), 0);
        EXPECT_EQ(std::memcmp(&view->context->status, t->context.data() + offsetof(DedaraContext, status), 8), 0);
    }

    // Both continue: the read takes its second and third pieces on the next retraces
    // (the scheduler's messages), then the loader's frame is started, shown and answered.
    next_retrace();
    expect_blocked(2 * kPiece, ram::kMainClientQueue);
    next_retrace();
    ASSERT_TRUE(testkit::eventually(
        [&] { return settled() && in_turn([&]() -> uint64_t { return word(kLoadDone); }) == 1; }));
    expect_blocked(kSize, kGfxReplyQueue);
    next_retrace();
    expect_blocked(kSize, kParkQueue);
    EXPECT_EQ(in_turn([&]() -> uint64_t { return word(kGfxReplies); }), 1);
    EXPECT_EQ(in_turn([&]() -> uint64_t { return word(kGfxReplies + 4); }), 0x100);
    EXPECT_EQ(in_turn([&]() -> uint64_t { return word(ram::kLastFramebuffer); }), static_cast<int64_t>(kFb));
    EXPECT_EQ(in_turn([&]() -> uint64_t { return dedara::lbu(rdram_, sx(kDest + kSize)); }), 0);  // nothing past the range
    ASSERT_TRUE(renderer().wait_for("send_display_list", 1));
    EXPECT_EQ(renderer().count("send_display_list"), 1u);
}

}  // namespace
