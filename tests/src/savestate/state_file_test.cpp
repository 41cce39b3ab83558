// The ".bmkstate" file: layout, reading, and the refusal of bad files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <functional>
#include <random>

#include <unistd.h>

#include <xxhash.h>

#include "dedara/sections.h"
#include "state_samples.h"
#include "testkit/planted_links.h"
#include "testkit/testkit.h"

namespace {

using namespace bmk::savestate;
using savestate_test::sample_state;
using savestate_test::set_queue_register;
using savestate_test::set_ram_word;

constexpr std::size_t kAfterRam = 20 + kRdramSize;
constexpr std::size_t kTlbCountOffset = kAfterRam + 4 + 4 + 96;

uint32_t word_at(const std::vector<uint8_t>& f, std::size_t offset) {
    return static_cast<uint32_t>(f[offset]) | static_cast<uint32_t>(f[offset + 1]) << 8 |
           static_cast<uint32_t>(f[offset + 2]) << 16 | static_cast<uint32_t>(f[offset + 3]) << 24;
}
void set_word_at(std::vector<uint8_t>& f, std::size_t offset, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The file as a writer without the digest trailer left it.
std::vector<uint8_t> without_trailer(std::vector<uint8_t> f) {
    f.erase(f.end() - static_cast<std::ptrdiff_t>(std::min<std::size_t>(f.size(), 16)), f.end());
    return f;
}

std::string parse_error(std::span<const uint8_t> file) {
    std::string error;
    auto state = parse_state(file, error);
    return state ? "" : error;
}

TEST(StateFileTest, LayoutAndRoundTrip) {
    const State s = sample_state();
    const std::vector<uint8_t> f = serialize_state(s);
    EXPECT_EQ(std::string(f.begin(), f.begin() + 8), "BMKSTATE");
    EXPECT_EQ(word_at(f, 8), 1u);
    EXPECT_EQ(word_at(f, 12), 544u);
    EXPECT_EQ(word_at(f, 16), 0x800000u);
    EXPECT_EQ(f[20 + 4093], s.rdram[4093]);
    EXPECT_EQ(word_at(f, 8388628), 0x80100000u);  // idle thread
    EXPECT_EQ(word_at(f, 8388632), 0x80100040u);  // run-queue head
    EXPECT_EQ(word_at(f, 8388636), 0x80110000u);  // SP event queue
    EXPECT_EQ(word_at(f, 8388732), 32u);          // TLB count
    EXPECT_EQ(word_at(f, 8388736 + 6 * 20 + 12), 0x801DB000u);
    const std::size_t threads = 8388736 + 32 * 20 + 4 + 2 * 8 + 4 + 12 + 4 + 4;
    EXPECT_EQ(word_at(f, threads - 4), 0xC0FFEEu);
    EXPECT_EQ(word_at(f, threads), 2u);
    EXPECT_EQ(word_at(f, threads + 4 + 16 + 544), 3u);  // first thread's chain length
    const std::size_t trailer = threads + 4 + (16 + 544 + 4 + 3 * 8) + (16 + 544 + 4);
    EXPECT_EQ(f.size(), trailer + 16);
    EXPECT_EQ(std::string(f.begin() + trailer, f.begin() + trailer + 8), "BMKXXH64");
    const uint64_t digest = XXH3_64bits(f.data(), trailer + 8);
    EXPECT_EQ(word_at(f, trailer + 8), static_cast<uint32_t>(digest));
    EXPECT_EQ(word_at(f, trailer + 12), static_cast<uint32_t>(digest >> 32));

    std::string error;
    auto back = parse_state(f, error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(serialize_state(*back), f);
    EXPECT_EQ(back->threads[0].chain[1].target, 0x80003000u);
    EXPECT_EQ(back->overlays[0].name, "seg2");
    EXPECT_EQ(validate_state(*back), "");

    // A file without the trailer reads as before, trailing bytes after its last thread
    // ignored; bytes after a trailer are not.
    const std::vector<uint8_t> older = without_trailer(f);
    EXPECT_EQ(parse_error(older), "");
    std::vector<uint8_t> longer = older;
    longer.insert(longer.end(), {1, 2, 3});
    EXPECT_EQ(parse_error(longer), "");
    longer = f;
    longer.insert(longer.end(), {1, 2, 3});
    EXPECT_EQ(parse_error(longer), "corrupt save state: its digest trailer doesn't follow its last field");
}

TEST(StateFileTest, HeaderErrors) {
    const std::vector<uint8_t> f = serialize_state(sample_state());
    struct Case {
        std::function<void(std::vector<uint8_t>&)> change;
        const char* error;
    };
    const Case cases[] = {
        {[](auto& v) { v.clear(); }, "not a save state"},
        {[](auto& v) { v.resize(7); }, "not a save state"},
        {[](auto& v) { v[7] = 'X'; }, "not a save state"},
        {[](auto& v) { v.resize(11); }, "save state version differs"},
        {[](auto& v) { set_word_at(v, 8, 2); }, "save state version differs"},
        {[](auto& v) { v.resize(15); }, "save state from a different build"},
        {[](auto& v) { set_word_at(v, 12, 552); }, "save state from a different build"},
        {[](auto& v) { v.resize(19); }, "bad RDRAM size"},
        {[](auto& v) { set_word_at(v, 16, 0x400000); }, "bad RDRAM size"},
        {[](auto& v) { v.resize(20 + 100); }, "truncated save state"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> v = f;
        c.change(v);
        EXPECT_EQ(parse_error(v), c.error);
    }
}

TEST(StateFileTest, EveryCutIsTruncated) {
    const std::vector<uint8_t> f = serialize_state(sample_state());
    const std::size_t fields = f.size() - 16;
    for (std::size_t cut = kAfterRam; cut < fields; ++cut) {
        ASSERT_EQ(parse_error(std::span(f).first(cut)), "truncated save state") << cut;
    }
    // Cut at the trailer, the file is an older writer's; cut inside it, a torn trailer.
    EXPECT_EQ(parse_error(std::span(f).first(fields)), "");
    for (std::size_t cut = fields + 1; cut < f.size(); ++cut) {
        ASSERT_EQ(parse_error(std::span(f).first(cut)),
                  "corrupt save state: its digest trailer doesn't follow its last field")
            << cut;
    }
}

// Two states joined at an offset, as a write torn between two saves leaves them, and
// single damaged bytes: the digest at the end matches neither. The second state loads one
// more overlay, so that its fields after RAM sit 16 bytes later than the first's.
TEST(StateFileTest, TornAndDamagedFilesAreRefused) {
    State first = sample_state();
    State second = sample_state();
    for (std::size_t i = 0; i < kRdramSize; i += 512) second.rdram[i] ^= 0x5A;
    second.count_generator = 77;
    second.overlays.push_back({0x80200000u, 0x100, "seg0"});
    const std::vector<uint8_t> a = serialize_state(first), b = serialize_state(second);
    ASSERT_EQ(parse_error(a), "");
    ASSERT_EQ(parse_error(b), "");
    // Joined inside the RAM image the fields read well: only the digest can tell. Joined
    // after it, the fields may also run past the end of the file.
    const std::size_t splices[] = {64 << 10, 1 << 20, 4 << 20, 8 << 20, kAfterRam - 1, kAfterRam + 120,
                                   a.size() - 600, a.size() - 17, a.size() - 9};
    for (std::size_t at : splices) {
        for (const auto& [head, tail] : {std::pair{&a, &b}, std::pair{&b, &a}}) {
            std::vector<uint8_t> torn(head->begin(), head->begin() + at);
            torn.insert(torn.end(), tail->begin() + at, tail->end());
            const std::string error = parse_error(torn);
            if (at < kAfterRam) {
                EXPECT_EQ(error, "corrupt save state: its digest doesn't match its contents") << at;
            } else {
                EXPECT_TRUE(error == "corrupt save state: its digest doesn't match its contents" ||
                            error == "truncated save state")
                    << at << ": " << error;
            }
        }
    }
    const std::size_t damaged[] = {20, 20 + (3 << 20) + 1, kAfterRam, kTlbCountOffset + 7, a.size() - 30,
                                   a.size() - 8, a.size() - 1};
    for (std::size_t at : damaged) {
        std::vector<uint8_t> v = a;
        v[at] ^= 0x01;
        EXPECT_EQ(parse_error(v), "corrupt save state: its digest doesn't match its contents") << at;
    }
    // A trailer written twice; a trailer whose digest matches but that ends the file away
    // from the last field.
    std::vector<uint8_t> twice = a;
    twice.insert(twice.end(), a.end() - 16, a.end());
    EXPECT_EQ(parse_error(twice), "corrupt save state: its digest doesn't match its contents");
    std::vector<uint8_t> moved = without_trailer(a);
    moved.insert(moved.end(), {0, 0, 0, 0});
    moved.insert(moved.end(), a.end() - 16, a.end() - 8);
    const uint64_t digest = XXH3_64bits(moved.data(), moved.size());
    for (int i = 0; i < 8; ++i) moved.push_back(static_cast<uint8_t>(digest >> (8 * i)));
    EXPECT_EQ(parse_error(moved), "corrupt save state: its digest trailer doesn't follow its last field");
}

TEST(StateFileTest, ImpossibleCountsAreTruncatedFiles) {
    State one = sample_state();
    one.threads.resize(1);
    const std::vector<uint8_t> f = without_trailer(serialize_state(one));
    const std::size_t sections = kTlbCountOffset + 4 + 32 * 20;
    const std::size_t overlays = sections + 4 + 2 * 8;
    const std::size_t threads = overlays + 4 + 12 + 4 + 4;
    const std::size_t chain = threads + 4 + 16 + 544;
    struct Case {
        std::size_t offset;
        uint32_t value;
    };
    const Case cases[] = {
        {kTlbCountOffset, 0xFFFFFFFFu},  // no room is reserved for four billion entries
        {sections, 0x20000000u},
        {overlays, 0x7FFFFFFFu},
        {overlays + 4 + 8, 0xFFFFFFF0u},  // the overlay's name length
        {threads, 65},
        {threads, 2},
        {chain, 257},
        {chain, 4},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> v = f;
        set_word_at(v, c.offset, c.value);
        EXPECT_EQ(parse_error(v), "truncated save state") << c.offset << " = " << c.value;
    }
    // 65 threads that are all present are still refused.
    State many = sample_state();
    many.threads.resize(65, many.threads[1]);
    EXPECT_EQ(parse_error(serialize_state(many)), "truncated save state");
    many.threads.resize(64);
    EXPECT_EQ(parse_error(serialize_state(many)), "");
}

// Records of the sample state: the idle thread, threads a and b, the event queues.
constexpr uint32_t kIdle = 0x80100000u, kA = 0x80100040u, kB = 0x80100080u;
constexpr uint32_t kQ0 = 0x80110000u, kQ1 = 0x80110020u, kQVi = 0x80110040u;
constexpr uint32_t kTask = 0x80140000u;
constexpr uint32_t kAudioUcode = 0x80043AD0u;

void queue(State& s, uint32_t mq, int32_t capacity, int32_t count, int32_t first, uint32_t slots) {
    set_ram_word(s, mq + 8, static_cast<uint32_t>(count));
    set_ram_word(s, mq + 12, static_cast<uint32_t>(first));
    set_ram_word(s, mq + 16, static_cast<uint32_t>(capacity));
    set_ram_word(s, mq + 20, slots);
}
// Puts a thread at the head of a queue's list (the queue's address or 4 bytes on).
void wait_in(State& s, uint32_t thread, uint32_t list) {
    uint32_t head;
    std::memcpy(&head, s.rdram.data() + (list - 0x80000000u), 4);
    set_ram_word(s, thread, head);
    set_ram_word(s, thread + 8, list);
    set_ram_word(s, list, thread);
}
// One task waiting in the scheduler's audio queue (three slots).
void audio_task(State& s, uint32_t task, uint32_t type, uint32_t ucode) {
    queue(s, 0x8000CF58u, 3, 1, 2, 0x8000CF98u);
    set_ram_word(s, 0x8000CF98u + 8, task);
    set_ram_word(s, (task & ~3u) + 0x18, type);
    set_ram_word(s, (task & ~3u) + 0x28, ucode);
    set_ram_word(s, (task & ~3u) + 0x58, kQ1);  // its reply queue
}

// One task waiting in the scheduler's graphics queue (three slots), answered on `reply`.
void graphics_task(State& s, uint32_t task, uint32_t reply) {
    queue(s, 0x8000CF40u, 3, 1, 0, 0x8000CF88u);
    set_ram_word(s, 0x8000CF88u, task);
    set_ram_word(s, task + 0x18, 1);
    set_ram_word(s, task + 0x58, reply);
}

TEST(StateFileTest, FieldsThatBecomePointersAreChecked) {
    struct Case {
        const char* what;
        std::function<void(State&)> change;
        const char* error;
    };
    const Case cases[] = {
        {"thread below RAM", [](State& s) { s.threads[0].thread = 0x00100000u; },
         "thread record 00100000 outside RAM"},
        {"thread past RAM", [](State& s) { s.threads[0].thread = 0x807FFFE0u; }, "thread record 807FFFE0 outside RAM"},
        {"uncached thread", [](State& s) { s.threads[1].thread = 0xA0100000u; }, "thread record A0100000 outside RAM"},
        {"unaligned thread", [](State& s) { s.threads[0].thread = 0x80100042u; },
         "thread record 80100042 is not 8-byte aligned"},
        {"thread twice", [](State& s) { s.threads[1].thread = s.threads[0].thread; },
         "thread record 80100040 saved twice"},
        {"idle thread saved", [](State& s) { s.threads[1].thread = s.idle_thread; },
         "thread record 80100000 saved twice"},
        {"idle thread", [](State& s) { s.idle_thread = 0xFFFFFFF0u; }, "idle thread record FFFFFFF0 outside RAM"},
        {"misaligned idle thread", [](State& s) { s.idle_thread = 0x80100004u; },
         "idle thread record 80100004 is not 8-byte aligned"},
        {"misaligned run queue", [](State& s) { s.run_queue_head = 0x80100041u; },
         "run queue head 80100041 is not 8-byte aligned"},
        {"run queue", [](State& s) { s.run_queue_head = 0x90000000u; }, "run queue head 90000000 outside RAM"},
        {"run queue of another thread", [](State& s) { s.run_queue_head = 0x80100100u; },
         "run queue links 80100100"},
        {"run queue link", [](State& s) { s.rdram[0x100040] = 0x00; s.rdram[0x100041] = 0x02; s.rdram[0x100042] = 0x10;
                                          s.rdram[0x100043] = 0x80; },
         "run queue links 80100200"},
        {"run queue cycle", [](State& s) { s.rdram[0x100040] = 0x40; s.rdram[0x100041] = 0x00; s.rdram[0x100042] = 0x10;
                                           s.rdram[0x100043] = 0x80; },
         "run queue links 80100040"},
        {"started flag", [](State& s) { s.threads[1].started = 2; }, "thread 80100080 has a bad started flag"},
        {"chain of a new thread", [](State& s) { s.threads[1].chain = {{0x80001000u, 0}}; },
         "thread 80100080 has a call chain but never ran"},
        {"started without chain", [](State& s) { s.threads[0].chain.clear(); }, "thread 80100040 has no call chain"},
        {"native frame", [](State& s) { s.threads[0].chain[1].call_site = 0xFFFFFFFFu; },
         "thread 80100040 is in a native frame"},
        {"event queue", [](State& s) { s.events[2] = 0x80900000u; }, "bad event queue 80900000"},
        {"last event queue", [](State& s) { s.events[3] = 0x80900008u; }, "bad event queue 80900008"},
        {"VI mode", [](State& s) { s.events[kViStates + kViMode] = 0x807FFFF0u; }, "bad VI mode 807FFFF0"},
        {"VI mode off a word", [](State& s) { s.events[kViStates + kViMode] = 0x80120001u; }, "bad VI mode 80120001"},
        {"VI mode a word past RAM", [](State& s) { s.events[kViStates + kViMode] = 0x807FFFB4u; }, "bad VI mode 807FFFB4"},
        {"overlay a byte past RAM", [](State& s) { s.overlays[0].size = 0x00652701u; }, "bad overlay range 801AD900"},
        {"VI queue", [](State& s) { s.events[kViStates + kViStateWords + kViMq] = 2; }, "bad VI queue 00000002"},
        {"TLB valid flag", [](State& s) { s.tlb[3].valid = 2; }, "bad TLB entry 3"},
        {"TLB half size", [](State& s) { s.tlb[0].half_size = 0xFFFFF000u; }, "bad TLB entry 0"},
        {"TLB odd half size", [](State& s) { s.tlb[0].half_size = 0x1800; }, "bad TLB entry 0"},
        {"TLB page past RAM", [](State& s) { s.tlb[6].odd_physical = 0x007FF800u; }, "bad TLB entry 6"},
        {"TLB page beyond RAM", [](State& s) { s.tlb[0].even_physical = 0x00800000u; }, "bad TLB entry 0"},
        // A page starting inside RAM whose 8 KiB run past its end (every bit of the place counts).
        {"TLB page running past RAM", [](State& s) {
             s.tlb[6].half_size = 0x2000;
             s.tlb[6].odd_physical = 0x007FF000u;
         },
         "bad TLB entry 6"},
        {"overlay range", [](State& s) { s.overlays[0].size = 0x00800000u; }, "bad overlay range 801AD900"},
        {"section address", [](State& s) { s.sections[1].ram = 0x10000000u; }, "bad section address 10000000"},
        {"thread record off its host pointer's alignment", [](State& s) { s.threads[1].thread = 0x80100084u; },
         "thread record 80100084 is not 8-byte aligned"},
        {"thread state", [](State& s) { set_ram_word(s, kA + 0x10, 2u << 16); }, "thread 80100040 has a bad state"},
        {"started thread never started by the game", [](State& s) { set_ram_word(s, kA + 0x10, 0); },
         "thread 80100040 has a bad state"},
        {"TLB pair not aligned", [](State& s) { s.tlb[0].virtual_address = 0xFFFFF000u; }, "bad TLB entry 0"},
        {"TLB beyond the user segment", [](State& s) { s.tlb[6].virtual_address = 0x80000000u; }, "bad TLB entry 6"},
        {"event queue not aligned", [](State& s) { s.events[0] = 0x80000001u; }, "bad event queue 80000001"},
        {"event queue slots outside RAM", [](State& s) { queue(s, kQ0, 0x40000000, 0, 0, 0x80110100u); },
         "bad event queue 80110000"},
        {"event queue count", [](State& s) { queue(s, kQ0, 4, 5, 0, 0x80110100u); }, "bad event queue 80110000"},
        {"event queue first slot", [](State& s) { queue(s, kQ0, 4, 0, 4, 0x80110100u); }, "bad event queue 80110000"},
        {"event queue count without slots", [](State& s) { queue(s, kQ0, 0, 1, 0, 0); }, "bad event queue 80110000"},
        {"VI queue slots", [](State& s) { queue(s, kQVi, 2, 0, 0, 0x807FFFFCu); }, "bad VI queue 80110040"},
        {"queue slots over a thread record", [](State& s) { queue(s, kQ0, 4, 0, 0, kA + 0x2C); },
         "queue 80110000 has its slots over a record at 80100040"},
        {"queue link outside RAM", [](State& s) { set_ram_word(s, kQ0 + 4, 0xFF507D78u); },
         "queue 80110000 links FF507D78"},
        {"queue link to no saved thread", [](State& s) { set_ram_word(s, kQ1, 0x80100100u); },
         "queue 80110020 links 80100100"},
        // The last event queue, which no thread names: walked all the same.
        {"link of an event queue no thread names", [](State& s) {
             s.events[3] = 0x80110060u;
             set_ram_word(s, 0x80110064u, 0x80100100u);
         }, "queue 80110060 links 80100100"},
        {"link of the second VI state's queue no thread names", [](State& s) {
             s.events[kViStates + kViStateWords + kViMq] = 0x80110060u;
             set_ram_word(s, 0x80110064u, 0x80100100u);
         }, "queue 80110060 links 80100100"},
        {"queue link to the running idle thread", [](State& s) {
             set_ram_word(s, kQ1, kIdle);
             set_ram_word(s, kIdle + 8, kQ1);
         }, "queue 80110020 links 80100000"},
        {"queue link to a thread of another list", [](State& s) { set_ram_word(s, kQ1 + 4, kA); },
         "queue 80110020 links 80100040"},
        {"queue list cycle", [](State& s) {
             s.run_queue_head = 0;
             wait_in(s, kA, kQ1);
             set_ram_word(s, kA, kA);
         }, "queue 80110020 links 80100040"},
        {"run queue head at a waiting thread", [](State& s) {
             wait_in(s, kA, kQ1);
             s.run_queue_head = kA;
         }, "run queue links 80100040"},
        {"run queue with a thread never started", [](State& s) {
             set_ram_word(s, kA, kB);
             set_ram_word(s, kB + 8, 0xFFFFFFFFu);
         }, "run queue holds thread 80100080, which was never started"},
        {"started thread in no list", [](State& s) { s.run_queue_head = 0; }, "thread 80100040 waits in no thread list"},
        {"started thread missing from its queue", [](State& s) {
             s.run_queue_head = 0;
             set_ram_word(s, kA + 8, 0x80130000u);
         }, "thread 80100040 is missing from its queue 80130000"},
        {"started thread in a bad queue", [](State& s) {
             s.run_queue_head = 0;
             set_ram_word(s, kA + 8, 0x90000000u);
         }, "thread 80100040 waits in a bad queue 90000000"},
        {"scheduler clients", [](State& s) { s.rdram[0xD17C ^ 3] = 4; }, "the scheduler has 4 clients"},
        {"scheduler client queue", [](State& s) {
             s.rdram[0xD17C ^ 3] = 1;
             set_ram_word(s, 0x8000D170u, 0x80000002u);
         }, "queue 80000002 is not 4-byte aligned"},
        {"queue of the third of three scheduler clients", [](State& s) {
             s.rdram[0xD17C ^ 3] = 3;
             set_ram_word(s, 0x8000D178u, 0x80130002u);
         }, "queue 80130002 is not 4-byte aligned"},
        {"audio task record", [](State& s) { audio_task(s, 0x80140002u, 2, kAudioUcode); },
         "bad task record 80140002"},
        {"audio task microcode", [](State& s) { audio_task(s, kTask, 2, kAudioUcode + 0x10); },
         "task 80140000 has no microcode"},
        {"graphics task in the audio queue", [](State& s) { audio_task(s, kTask, 1, kAudioUcode); },
         "task 80140000 has type 1"},
        {"held graphics task", [](State& s) {
             s.rdram[0xD185 ^ 3] = 5;
             set_ram_word(s, 0x80006660u, kTask);
             set_ram_word(s, kTask + 0x18, 2);
         }, "task 80140000 has type 2"},
        {"graphics task without a reply queue", [](State& s) { graphics_task(s, kTask, 0); },
         "task 80140000 has a bad reply queue 00000000"},
        {"graphics task replying to a misaligned queue", [](State& s) { graphics_task(s, kTask, kQ1 + 2); },
         "task 80140000 has a bad reply queue 80110022"},
        {"graphics task replying past RAM", [](State& s) { graphics_task(s, kTask, 0x807FFFF0u); },
         "task 80140000 has a bad reply queue 807FFFF0"},
        {"graphics task replying to a queue with a bad link", [](State& s) {
             graphics_task(s, kTask, 0x80130000u);
             set_ram_word(s, 0x80130000u, 0x80100100u);
         }, "queue 80130000 links 80100100"},
        {"graphics task replying to a queue whose slots cover a thread", [](State& s) {
             graphics_task(s, kTask, 0x80130000u);
             queue(s, 0x80130000u, 2, 0, 0, kB);
         }, "queue 80130000 has its slots over a record at 80100080"},
        {"audio task without a reply queue", [](State& s) {
             audio_task(s, kTask, 2, kAudioUcode);
             set_ram_word(s, kTask + 0x58, 0);
         }, "task 80140000 has a bad reply queue 00000000"},
        {"held graphics task without a reply queue", [](State& s) {
             s.rdram[0xD185 ^ 3] = 5;
             set_ram_word(s, 0x80006660u, kTask);
             set_ram_word(s, kTask + 0x18, 1);
         }, "task 80140000 has a bad reply queue 00000000"},
        {"thread blocked on a misaligned queue", [](State& s) { set_queue_register(s.threads[0], 0x80100001u); },
         "thread 80100040 is blocked on a bad queue 80100001"},
        {"thread blocked on no queue", [](State& s) { set_queue_register(s.threads[0], 0); },
         "thread 80100040 is blocked on a bad queue 00000000"},
        {"thread blocked sending to a misaligned queue", [](State& s) {
             s.run_queue_head = 0;
             wait_in(s, kA, kQ0 + 4);
             set_queue_register(s.threads[0], kQ0 + 4 + 2);
         }, "thread 80100040 is blocked on a bad queue 80110006"},
        {"thread blocked on a queue past RAM", [](State& s) { set_queue_register(s.threads[0], 0x807FFFF8u); },
         "thread 80100040 is blocked on a bad queue 807FFFF8"},
        {"thread blocked on a queue with a bad count", [](State& s) {
             set_queue_register(s.threads[0], 0x80130000u);
             queue(s, 0x80130000u, 2, 3, 0, 0x80130100u);
         }, "thread 80100040 is blocked on a bad queue 80130000"},
        {"thread blocked on a queue with a bad link", [](State& s) {
             set_queue_register(s.threads[0], 0x80130000u);
             set_ram_word(s, 0x80130000u + 4, 0x80100101u);
         }, "queue 80130000 links 80100101"},
        {"thread blocked on a queue whose slots cover a thread", [](State& s) {
             set_queue_register(s.threads[0], 0x80130000u);
             queue(s, 0x80130000u, 4, 0, 0, kIdle);
         }, "queue 80130000 has its slots over a record at 80100000"},
    };
    for (const Case& c : cases) {
        State s = sample_state();
        c.change(s);
        EXPECT_EQ(validate_state(s), std::string("corrupt save state: ") + c.error) << c.what;
    }
    // An invalid TLB entry may hold anything but its flag; entries past 32 are ignored.
    State s = sample_state();
    s.tlb[5] = {0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0x12345678u, 0};
    s.tlb.push_back({7, 0, 0, 0, 0});
    EXPECT_EQ(validate_state(s), "");
    // A file may list fewer entries (none at all): only those are checked.
    for (const std::size_t kept : {std::size_t{0}, std::size_t{7}}) {
        State few = sample_state();
        few.tlb = std::vector<dedara::TlbSnapshotRecord>(few.tlb.begin(), few.tlb.begin() + kept);
        EXPECT_EQ(validate_state(few), "") << kept;
    }
    // Threads waiting in queues, receiving and sending; an audio task with its microcode;
    // a pair of 64 KiB pages ending at the top of the user segment.
    s.run_queue_head = 0;
    queue(s, kQ0, 4, 4, 1, 0x80110100u);
    wait_in(s, kA, kQ0 + 4);
    s.threads.push_back(s.threads[0]);
    s.threads.back().thread = 0x801000C0u;
    set_ram_word(s, 0x801000C0u + 0x10, 1u << 16);
    wait_in(s, 0x801000C0u, kQ1);
    set_queue_register(s.threads[0], kQ0);
    set_queue_register(s.threads.back(), kQ1);
    audio_task(s, kTask, 2, kAudioUcode | 0xA0000000u);
    graphics_task(s, 0x80140100u, kQ1);
    s.tlb[7] = {1, 0x7FFE0000u, 0x10000, 0x00100000u, 0x00110000u};
    // The scheduler's full three clients.
    s.rdram[0xD17C ^ 3] = 3;
    set_ram_word(s, 0x8000D170u, kQ0);
    set_ram_word(s, 0x8000D174u, kQ1);
    set_ram_word(s, 0x8000D178u, 0x80130000u);
    EXPECT_EQ(validate_state(s), "");
    // Records at the first and the last place in RAM: a VI mode record (0x50 bytes), an
    // overlay and a TLB entry's odd page that end with RAM.
    for (const uint32_t mode : {0x80000000u, 0x807FFFB0u}) {
        State edge = sample_state();
        edge.events[kViStates + kViMode] = mode;
        edge.overlays[0].size = 0x00652700u;
        edge.tlb[7] = {1, 0x7FFE0000u, 0x10000, 0x00100000u, 0x007F0000u};
        EXPECT_EQ(validate_state(edge), "") << std::hex << mode;
    }
}

void fake_routine(uint8_t*, DedaraContext*) {}

class StateRuntimeTest : public testkit::RdramTest {};

TEST_F(StateRuntimeTest, SectionsAndFunctionsMustExist) {
    // A program with a section of two routines and one of one routine, linked over the
    // first one's second half (as the game's two overlays share RAM).
    static dedara::FuncEntry funcs[] = {{&fake_routine, 0x0, 0x20}, {&fake_routine, 0x20, 0x20}};
    // (The second's table also lists a routine at its end, which is none of its own.)
    static dedara::FuncEntry other_funcs[] = {{&fake_routine, 0x0, 0x20}, {&fake_routine, 0x20, 0x20}};
    static dedara::SectionTableEntry sections[] = {{0x1000, 0x80600000u, 0x40, funcs, 2, nullptr, 0, 0},
                                                   {0x2000, 0x80600020u, 0x20, other_funcs, 2, nullptr, 0, 1}};
    static const int32_t overlays[] = {-1};
    dedara::register_code_sections({sections, 2, 2}, {overlays, 1});
    dedara::reset_code_sections();

    State s = sample_state();
    s.sections = {{0, 0x80600000u}};
    s.threads[0].chain[1].target = 0x80600020u;
    EXPECT_EQ(check_state_against_runtime(s), "");

    s.sections = {{2, 0x80600000u}};
    EXPECT_EQ(check_state_against_runtime(s), "corrupt save state: bad section position 2");
    // A section runs only where it was linked; one loaded twice is listed twice.
    s.sections = {{0, 0x80600004u}};
    EXPECT_EQ(check_state_against_runtime(s), "corrupt save state: section 0 loaded at 80600004, linked at 80600000");
    s.sections = {{0, 0x80600000u}, {1, 0x80600020u}, {0, 0x80600000u}};
    EXPECT_EQ(check_state_against_runtime(s), "");
    s.threads[0].chain[1].target = 0x80600040u;
    EXPECT_EQ(check_state_against_runtime(s), "save state from a different build: no function at 80600040");
    s.threads[0].chain[1].target = 0x80600020u;

    // The entry lies in no section that the state loads and has no function of its own.
    s.sections = {};
    EXPECT_EQ(check_state_against_runtime(s), "save state from a different build: no function at 80600000");

    // A function registered outside the sections stays.
    dedara::register_function_address(0x80600000u, &fake_routine);
    dedara::register_function_address(0x80600020u, &fake_routine);
    EXPECT_EQ(check_state_against_runtime(s), "");
    s.threads[0].chain[1].target = 0x80600040u;
    EXPECT_EQ(check_state_against_runtime(s), "save state from a different build: no function at 80600040");

    // Loaded now, but the load would take that section (and what it covers) away.
    s.threads[0].chain[1].target = 0;
    dedara::overlay_load(0x1000, 0x80600000u, 0x40);
    EXPECT_EQ(check_state_against_runtime(s), "save state from a different build: no function at 80600000");
}

class StateFilesTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        dir = std::filesystem::temp_directory_path() / ("bmk_states_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        dedara::register_function_address(0x80600000u, &fake_routine);
        dedara::register_function_address(0x80600020u, &fake_routine);
        dedara::register_function_address(0x80003000u, &fake_routine);
    }
    void TearDown() override {
        std::filesystem::remove_all(dir);
        RdramTest::TearDown();
    }
    std::filesystem::path dir;
};

TEST_F(StateFilesTest, WrittenThroughTheBackupWriterAndReadBack) {
    State s = sample_state();
    s.sections.clear();  // no sections registered in this test
    const auto path = dir / "states" / "quicksave.bmkstate";
    ASSERT_TRUE(write_state_file(path, s));  // creates the folders
    std::string error;
    auto back = read_state_file(path, error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(serialize_state(*back), serialize_state(s));

    s.count_generator = 5;
    ASSERT_TRUE(write_state_file(path, s));
    EXPECT_TRUE(std::filesystem::exists(path.string() + ".bak"));
    EXPECT_EQ(testkit::temporary_files(path), std::vector<std::string>{});
    EXPECT_EQ(read_state_file(path, error)->count_generator, 5u);
}

TEST_F(StateFilesTest, BadFilesAreRefusedWithTheirReason) {
    std::string error;
    EXPECT_FALSE(read_state_file(dir / "missing.bmkstate", error));
    EXPECT_EQ(error, "can't open " + (dir / "missing.bmkstate").string() + " (No such file or directory)");

    std::filesystem::create_directories(dir);
    EXPECT_FALSE(read_state_file(dir, error));
    EXPECT_EQ(error, "can't open " + dir.string() + " (it is a folder)");

    // A FIFO would hold the reader until something writes to it; a device never ends.
    ASSERT_EQ(::mkfifo((dir / "fifo.bmkstate").c_str(), 0600), 0);
    EXPECT_FALSE(read_state_file(dir / "fifo.bmkstate", error));
    EXPECT_EQ(error, "can't open " + (dir / "fifo.bmkstate").string() + " (it is a FIFO)");
    EXPECT_FALSE(read_state_file("/dev/zero", error));
    EXPECT_EQ(error, "can't open /dev/zero (it is a device)");

    const auto path = dir / "bad.bmkstate";
    // An empty file and one a byte short of the mark are no save states; the mark alone
    // has no version.
    for (const char* text : {"", "BMKSTAT"}) {
        std::ofstream(path, std::ios::binary) << text;
        EXPECT_FALSE(read_state_file(path, error));
        EXPECT_EQ(error, "not a save state") << '"' << text << '"';
    }
    std::ofstream(path, std::ios::binary) << "BMKSTATE";
    EXPECT_FALSE(read_state_file(path, error));
    EXPECT_EQ(error, "save state version differs");

    State s = sample_state();
    s.sections.clear();
    s.threads[0].thread = 0x12345678u;
    ASSERT_TRUE(write_state_file(path, s));
    EXPECT_FALSE(read_state_file(path, error));
    EXPECT_EQ(error, "corrupt save state: thread record 12345678 outside RAM");
}

// The header is checked before the body is read, and no file larger than any state is
// read at all: a sparse 3 GiB file is refused at once, by its header or by its size.
TEST_F(StateFilesTest, LargeFilesAreRefusedBeforeTheyAreRead) {
    std::filesystem::create_directories(dir);
    const auto path = dir / "huge.bmkstate";
    State sample = sample_state();
    sample.sections.clear();  // no sections registered in this test
    // A file of an older writer, which the zeros below only lengthen.
    const std::vector<uint8_t> good = without_trailer(serialize_state(sample));
    struct Case {
        std::vector<uint8_t> head;
        const char* error;
    };
    const Case cases[] = {
        {std::vector<uint8_t>(good.begin(), good.begin() + 8), "save state version differs"},
        {{'N', 'O', 'T', 'S', 'T', 'A', 'T', 'E'}, "not a save state"},
        {std::vector<uint8_t>(good.begin(), good.begin() + kStateHeaderSize), "larger than any save state (3221225472 bytes)"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(path);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(c.head.data()), c.head.size());
        std::filesystem::resize_file(path, 3ull << 30);  // sparse: nothing is written
        std::string error;
        EXPECT_FALSE(read_state_file(path, error));
        EXPECT_EQ(error, c.error);
    }
    // A file of exactly the largest size is not refused for its size.
    std::filesystem::remove(path);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(good.data()), good.size());
    std::filesystem::resize_file(path, kMaxStateFileSize);
    std::string error;
    EXPECT_TRUE(read_state_file(path, error)) << error;
}

// A seeded mutator over a valid file: byte flips, word rewrites with edge values and
// cuts, aimed at the header and everything after the RAM image, the digest trailer
// included. Most variants get a digest of their new bytes, so that the checks behind it
// see them; one in four keeps the old one and must be refused while its marker stands.
// The reader and the checks must refuse or accept every variant without crashing.
TEST_F(StateFilesTest, MutatedFilesNeverCrashTheReader) {
    State base = sample_state();
    base.sections.clear();  // no sections registered in this test
    base.threads.push_back(base.threads[0]);
    base.threads.back().thread = 0x801000C0u;
    set_ram_word(base, kA, 0x801000C0u);  // behind a in the running queue
    set_ram_word(base, 0x801000C0u + 8, 0xFFFFFFFFu);
    set_ram_word(base, 0x801000C0u + 0x10, 1u << 16);
    ASSERT_EQ(validate_state(base), "");
    std::vector<uint8_t> f = serialize_state(base);
    const std::size_t tail = f.size() - kAfterRam;
    const std::size_t fields = f.size() - 16;
    const std::vector<uint8_t> original = f;
    std::mt19937 rng(20240611);
    const uint32_t edges[] = {0, 1, 2, 31, 32, 33, 64, 65, 255, 256, 257, 544, 0x1000, 0x7FFFFFFF, 0x80000000u,
                              0x807FFFFCu, 0x80800000u, 0xFFFFFFFFu, 0xFFFFFFF0u};
    int accepted = 0;
    for (int round = 0; round < 1000; ++round) {
        std::vector<std::pair<std::size_t, uint8_t>> undo;
        auto poke = [&](std::size_t at, uint8_t v) {
            undo.emplace_back(at, f[at]);
            f[at] = v;
        };
        auto pick = [&]() -> std::size_t {
            if (rng() % 16 == 0) return rng() % 20;
            return kAfterRam + rng() % tail;
        };
        const int changes = 1 + static_cast<int>(rng() % 4);
        for (int i = 0; i < changes; ++i) {
            const std::size_t at = pick();
            if (rng() % 2 == 0 || at + 4 > f.size()) {
                poke(at, static_cast<uint8_t>(rng()));
            } else {
                const uint32_t v = rng() % 2 ? edges[rng() % std::size(edges)] : static_cast<uint32_t>(rng());
                for (int b = 0; b < 4; ++b) poke(at + b, static_cast<uint8_t>(v >> (8 * b)));
            }
        }
        std::size_t size = f.size();
        if (rng() % 8 == 0) size = kAfterRam + rng() % tail;
        const bool changed = std::any_of(undo.begin(), undo.end(), [&](const auto& u) {
            return u.first < fields && f[u.first] != original[u.first];
        });
        const bool marked = std::memcmp(f.data() + fields, "BMKXXH64", 8) == 0;
        const bool resealed = size == f.size() && rng() % 4 != 0;
        if (resealed) {
            const uint64_t digest = XXH3_64bits(f.data(), fields + 8);
            for (int b = 0; b < 8; ++b) poke(fields + 8 + b, static_cast<uint8_t>(digest >> (8 * b)));
        }
        const bool keeps_old_digest = size == f.size() && !resealed && changed && marked;

        std::string error;
        auto state = parse_state(std::span(f).first(size), error);
        if (keeps_old_digest) {
            EXPECT_FALSE(state) << "round " << round;
        }
        if (state) {
            const std::string reason = validate_state(*state);
            if (reason.empty() && check_state_against_runtime(*state).empty()) ++accepted;
        } else {
            EXPECT_FALSE(error.empty());
        }
        for (auto it = undo.rbegin(); it != undo.rend(); ++it) f[it->first] = it->second;
    }
    EXPECT_GT(accepted, 0);  // harmless changes (messages, registers) pass
}

}  // namespace
