#include "diagnostics/screen_capture.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <thread>

#include <unistd.h>

#include "common/environment.h"
#include "diagnostics/frame_road.h"
#include "diagnostics/game_clock.h"
#include "platform/folder_file.h"

namespace bmk::diagnostics {
namespace {

constexpr double kNever = std::numeric_limits<double>::infinity();
constexpr double kRenderLead = 0.5;  // seconds rendered before each capture in render-only runs
constexpr auto kVideoSettle = std::chrono::milliseconds(60);
constexpr auto kHandOverLimit = std::chrono::seconds(5);
// A device far behind the game may take this long to show what the game handed over.
constexpr auto kCatchUpLimit = std::chrono::seconds(20);
constexpr auto kCatchUpPoll = std::chrono::milliseconds(2);

struct CaptureState {
    std::mutex mutex;  // the list, the folder, the source and changes of the next time
    std::vector<CaptureItem> items;
    std::filesystem::path folder = ".";
    int folder_fd = -1;  // the folder, opened by the first capture and kept
    CaptureSource* source = nullptr;
    std::atomic<double> next_time{kNever};
    std::atomic<bool> request_pending{false};
    std::atomic<bool> render_only{false};
    // Since when a due capture has found no picture shown (under the mutex).
    bool waiting_for_picture = false;
    std::chrono::steady_clock::time_point picture_wait_start;

    // Hand-over of the moment from the VI Thread to the main thread.
    std::mutex wait_mutex;
    std::condition_variable wake;
    bool vi_waiting = false;
};
CaptureState g_capture;

void put_u16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    put_u16(out, static_cast<uint16_t>(v));
    put_u16(out, static_cast<uint16_t>(v >> 16));
}

// A label names one file inside the capture folder.
bool label_is_file_name(const std::string& label) {
    return label.find('/') == std::string::npos && label != "." && label != "..";
}

void close_folder_locked() {
    if (g_capture.folder_fd >= 0) ::close(g_capture.folder_fd);
    g_capture.folder_fd = -1;
}

// Writes the picture as `name` in the capture folder, never through a link and never into
// a FIFO or device put at the name: the file is written whole under a temporary name first,
// so a failed one leaves no part of a picture behind.
bool write_file(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = (g_capture.folder / name).string();
    std::string why;
    if (g_capture.folder_fd < 0) {
        g_capture.folder_fd = platform::open_folder(g_capture.folder, why);
        if (g_capture.folder_fd < 0) {
            std::fprintf(stderr, "[bmk] capture: can't write %s: the capture folder %s %s\n", path.c_str(),
                         g_capture.folder.c_str(), why.c_str());
            return false;
        }
    }
    if (platform::write_file_in_folder(g_capture.folder_fd, {name}, bytes.data(), bytes.size(), why)) return true;
    std::fprintf(stderr, "[bmk] capture: can't write %s: %s%s\n", path.c_str(), why.rfind("is ", 0) == 0 ? "it " : "",
                 why.c_str());
    return false;
}

// One capture of the window into the capture folder; false when it failed, with the reason
// in `why` (empty where the failure has said its own line, as a file not written).
bool capture_to_file(SDL_Window* window, const std::string& label, std::string& why) {
    if (!label_is_file_name(label)) {
        why = "the label names no file in the capture folder";
        return false;
    }
    if (!window) {
        why = "there is no window";
        return false;
    }
    if (!g_capture.source) {
        why = "no renderer shows the pictures";
        return false;
    }
    if ((SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED) != 0) {
        why = "the window is minimised";
        return false;
    }
    int width = 0;
    int height = 0;
    SDL_GetWindowSizeInPixels(window, &width, &height);
    if (width <= 0 || height <= 0) {
        why = "the window has no area";
        return false;
    }
    CapturedImage image;
    if (!g_capture.source->read_presented_image(image)) {
        why = "no picture has been shown yet";
        return false;
    }
    if (image.width <= 0 || image.height <= 0 ||
        image.rgb.size() < static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 3) {
        why = "the picture read back is not whole";
        return false;
    }
    return write_file(label + ".bmp", encode_bmp(image));
}

// Whether an item not taken yet is due at game time `now`.
bool capture_due_locked(double now) {
    return std::any_of(g_capture.items.begin(), g_capture.items.end(),
                       [now](const CaptureItem& item) { return !item.taken && item.time <= now; });
}

// Whether a due capture may be taken as far as the picture goes. Before the renderer has
// shown its first picture (the device's first frames take it a while) there is nothing to
// take: the game goes on (held, it would hand over nothing more and no picture would come),
// and the capture is taken once one is shown, or, past the catch-up limit, taken and failed
// saying why. Every capture passes here, whether the game is held for it or not: asked by
// the VI Thread before it holds the game, and by the main thread before it takes any.
bool picture_to_take_locked() {
    if (g_capture.source == nullptr || g_capture.source->picture_shown()) {
        g_capture.waiting_for_picture = false;
        return true;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!g_capture.waiting_for_picture) {
        g_capture.waiting_for_picture = true;
        g_capture.picture_wait_start = now;
    }
    return now - g_capture.picture_wait_start >= kCatchUpLimit;
}

void update_next_time_locked() {
    double next = kNever;
    for (const CaptureItem& item : g_capture.items) {
        if (!item.taken) {
            next = item.time;
            break;
        }
    }
    g_capture.next_time.store(next);
}

}  // namespace

std::vector<uint8_t> encode_bmp(const CapturedImage& image) {
    const uint32_t row_bytes = (static_cast<uint32_t>(image.width) * 3 + 3) & ~3u;
    const uint32_t image_bytes = row_bytes * static_cast<uint32_t>(image.height);
    std::vector<uint8_t> out;
    out.reserve(54 + image_bytes);
    put_u16(out, 0x4D42);  // "BM"
    put_u32(out, 54 + image_bytes);
    put_u32(out, 0);
    put_u32(out, 54);
    put_u32(out, 40);
    put_u32(out, static_cast<uint32_t>(image.width));
    put_u32(out, static_cast<uint32_t>(image.height));  // positive: rows bottom-up
    put_u16(out, 1);
    put_u16(out, 24);
    for (int i = 0; i < 6; ++i) put_u32(out, 0);  // uncompressed, size, resolutions, colours
    for (int y = image.height - 1; y >= 0; --y) {
        const uint8_t* row = image.rgb.data() + static_cast<size_t>(y) * static_cast<size_t>(image.width) * 3;
        for (int x = 0; x < image.width; ++x) {
            out.push_back(row[3 * x + 2]);
            out.push_back(row[3 * x + 1]);
            out.push_back(row[3 * x]);
        }
        for (uint32_t pad = static_cast<uint32_t>(image.width) * 3; pad < row_bytes; ++pad) out.push_back(0);
    }
    return out;
}

void set_capture_source(CaptureSource* source) {
    std::lock_guard lock(g_capture.mutex);
    g_capture.source = source;
}

void init_capture_schedule() {
    std::lock_guard lock(g_capture.mutex);
    if (auto dir = env_switch("BMK_CAPTURE_DIR")) {
        close_folder_locked();
        g_capture.folder = *dir;
        std::error_code ignored;
        std::filesystem::create_directories(g_capture.folder, ignored);
    }
    const auto schedule = env_switch("BMK_CAPTURE");
    if (!schedule) return;
    std::vector<CaptureItem> items;
    size_t start = 0;
    while (start <= schedule->size()) {
        size_t comma = schedule->find(',', start);
        if (comma == std::string::npos) comma = schedule->size();
        const std::string item = schedule->substr(start, comma - start);
        start = comma + 1;
        const size_t colon = item.find(':');
        if (item.empty() || colon == std::string::npos) continue;
        items.push_back(CaptureItem{std::atof(item.c_str()), item.substr(colon + 1), false, {}});
    }
    std::stable_sort(items.begin(), items.end(),
                     [](const CaptureItem& a, const CaptureItem& b) { return a.time < b.time; });
    g_capture.items.insert(g_capture.items.end(), items.begin(), items.end());
    update_next_time_locked();
    std::fprintf(stderr, "[bmk] capture: %zu screenshot%s -> %s\n", items.size(), items.size() == 1 ? "" : "s",
                 g_capture.folder.c_str());
}

void set_render_only_near_captures(bool on) {
    bool set;
    {
        std::lock_guard lock(g_capture.mutex);
        set = on && !g_capture.items.empty();
    }
    g_capture.render_only.store(set);
    if (set) std::fprintf(stderr, "[bmk] capture: rendering only %.1fs before each capture\n", kRenderLead);
}

bool rendering_enabled() {
    if (!g_capture.render_only.load(std::memory_order_relaxed)) return true;
    return diagnostic_game_time() >= g_capture.next_time.load() - kRenderLead;
}

void request_capture(const std::string& label, std::function<void(bool written)> done) {
    std::lock_guard lock(g_capture.mutex);
    const double now = diagnostic_game_time();
    g_capture.items.push_back(CaptureItem{now, label, false, std::move(done)});
    if (now < g_capture.next_time.load()) g_capture.next_time.store(now);
    g_capture.request_pending.store(true);
}

void wait_for_capture() {
    if (!g_capture.request_pending.load()) {
        if (!g_capture.render_only.load(std::memory_order_relaxed)) return;
        if (diagnostic_game_time() < g_capture.next_time.load()) return;
    }
    {
        std::lock_guard lock(g_capture.mutex);
        if (!picture_to_take_locked()) return;
    }
    std::this_thread::sleep_for(kVideoSettle);
    // The game is held now: the picture to take is the one of its last frames, once the
    // renderer has caught up with them.
    const auto give_up = std::chrono::steady_clock::now() + kCatchUpLimit;
    for (;;) {
        {
            std::lock_guard lock(g_capture.mutex);
            if (g_capture.source == nullptr || g_capture.source->presented_up_to_date()) break;
        }
        if (std::chrono::steady_clock::now() >= give_up) {
            std::fprintf(stderr, "[bmk] capture: the renderer has not caught up with the game; taking the last picture\n");
            break;
        }
        std::this_thread::sleep_for(kCatchUpPoll);
    }
    std::unique_lock lock(g_capture.wait_mutex);
    g_capture.vi_waiting = true;
    g_capture.wake.wait_for(lock, kHandOverLimit, [] { return !g_capture.vi_waiting; });
    g_capture.vi_waiting = false;
}

void capture_window(SDL_Window* window) {
    std::lock_guard lock(g_capture.mutex);
    if (g_capture.items.empty()) return;
    std::unique_lock<std::mutex> hand_over;
    if (g_capture.render_only.load() || g_capture.request_pending.load()) {
        hand_over = std::unique_lock(g_capture.wait_mutex);
        if (!g_capture.vi_waiting) return;
    }
    const double now = diagnostic_game_time();
    // A held game has passed this already (a picture once shown stays): the VI Thread holds
    // it only once there is one to take.
    if (capture_due_locked(now) && !picture_to_take_locked()) return;
    for (size_t i = 0; i < g_capture.items.size(); ++i) {
        if (g_capture.items[i].taken || g_capture.items[i].time > now) continue;
        g_capture.items[i].taken = true;
        const std::string label = g_capture.items[i].label;
        std::string why;
        const bool ok = capture_to_file(window, label, why);
        // A failure says why first: the capture's line only says " FAILED".
        if (!ok && !why.empty()) std::fprintf(stderr, "[bmk] capture: can't take %s: %s\n", label.c_str(), why.c_str());
        std::fprintf(stderr, "[bmk] capture: %s at %.2fs (game frame %llu)%s\n", label.c_str(), now,
                     static_cast<unsigned long long>(display_list_count()), ok ? "" : " FAILED");
        if (g_capture.items[i].done) g_capture.items[i].done(ok);
    }
    update_next_time_locked();
    g_capture.request_pending.store(false);
    if (hand_over.owns_lock()) {
        g_capture.vi_waiting = false;
        g_capture.wake.notify_all();
    }
}

bool capture_request_pending() { return g_capture.request_pending.load(); }

std::filesystem::path capture_folder() {
    std::lock_guard lock(g_capture.mutex);
    return g_capture.folder;
}

std::vector<CaptureItem> capture_list() {
    std::lock_guard lock(g_capture.mutex);
    return g_capture.items;
}

void reset_screen_capture_for_tests() {
    std::lock_guard lock(g_capture.mutex);
    g_capture.items.clear();
    g_capture.folder = ".";
    close_folder_locked();
    g_capture.source = nullptr;
    g_capture.next_time.store(kNever);
    g_capture.request_pending.store(false);
    g_capture.render_only.store(false);
    g_capture.waiting_for_picture = false;
    std::lock_guard wait(g_capture.wait_mutex);
    g_capture.vi_waiting = false;
}

}  // namespace bmk::diagnostics
