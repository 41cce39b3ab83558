#include "steps/step_runner.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>

#include "common/environment.h"
#include "dedara/exit_flag.h"
#include "dedara/rdram.h"
#include "input/ports.h"
#include "platform/folder_file.h"
#include "platform/input_file.h"
#include "savestate/requests.h"
#include "savestate/safe_point.h"

namespace bmk::steps {

namespace {

constexpr uint32_t kRamBase = 0x80000000u;
constexpr uint32_t kPhysicalMask = 0x1FFFFFFFu;
constexpr uint32_t kRamSize = 0x800000u;
constexpr uint64_t kDefaultWaitRamTimeout = 3600;
constexpr uint64_t kDefaultPressVis = 9;
constexpr int kFailedExitCode = 3;
constexpr int kPorts = 4;
constexpr int kMaxLinks = 40;  // links followed in a row for a name, as the system does

// Scripted input of one controller port.
struct HeldInput {
    uint16_t buttons = 0;
    bool x_set = false;
    bool y_set = false;
    float x = 0.0f;
    float y = 0.0f;
    uint64_t until = 0;  // step VI at which it expires; 0 = until RELEASE
};

struct Runner {
    // Set at start-up; then read by the VI Thread (and the flag by the input reader).
    std::vector<StepRecord> steps;
    std::atomic<bool> loaded{false};
    std::filesystem::path capture_folder{"."};
    // The capture folder, opened on the first DUMP_RAM and kept: labels are written
    // relative to it. VI Thread only.
    int capture_fd = -1;
    // VI Thread only.
    std::size_t next = 0;
    uint64_t vi = 0;
    uint64_t wait_end = 0;
    std::size_t wait_step = 0;  // the WAIT that set wait_end
    uint64_t wait_ram_begin = 0;
    uint64_t done_vi = 0;
    bool request_issued = false;
    uint64_t request_ticket = 0;  // of the request the current SAVE_STATE or LOAD_STATE issued
    // Shared.
    std::atomic<uint8_t*> rdram{nullptr};
    std::atomic<int> exit_code{0};
    std::atomic<bool> finished{false};
    // Set by a failed step; the exit code is then 3 whatever an EXIT stores (a screenshot
    // fails on the main thread, after the steps behind it may have run).
    std::atomic<bool> failed{false};
    std::atomic<ScreenshotRequestFn> screenshot{nullptr};
    std::mutex input_mutex;  // the step-input mutex
    std::array<std::vector<HeldInput>, kPorts> held;
};

Runner& runner() {
    static Runner* r = new Runner;  // lives until the process ends
    return *r;
}

// --- numbers and RAM -------------------------------------------------------------------

// Numbers are read whole: trailing text (80l00000, 0x1234567g) used to be dropped, and the
// step went on with the digits before it.

// A width: 0 when the text is no decimal number, which no width check lets pass.
long decimal(const std::string& s) {
    const std::optional<uint64_t> v = read_count(s, 10, 64);
    return v ? static_cast<long>(*v) : 0;
}

std::string not_an_address(const std::string& text) { return "address " + text + " is not a hexadecimal number"; }
std::string not_a_value(const std::string& text) { return "value " + text + " is not a number"; }
// The reader refuses such a value at its line; the step never compares with a value cut to
// its width either way.
std::string too_wide(const std::string& value, const std::string& width) {
    return "value " + value + " does not fit in " + width + " bits";
}

bool width_ok(uint32_t address, long width) {
    if (width != 8 && width != 16 && width != 32) return false;
    return (address & kPhysicalMask) + static_cast<uint64_t>(width) / 8 <= kRamSize;
}

int64_t ram_address(uint32_t physical) { return static_cast<int32_t>(kRamBase + physical); }

// The value a WAIT_RAM waits for, read as a SAVE_STATE's condition is.
uint32_t read_ram(uint8_t* rdram, uint32_t address, long width) {
    return savestate::console_ram_value(rdram, address, static_cast<uint32_t>(width));
}

void write_ram(uint8_t* rdram, uint32_t address, long width, uint32_t value) {
    const uint32_t p = address & kPhysicalMask;
    const long bytes = width / 8;
    for (long i = 0; i < bytes; ++i) {
        dedara::sb(rdram, ram_address(p + static_cast<uint32_t>(i)), value >> (8 * (bytes - 1 - i)));
    }
}

// A file operand (LOAD_RAM, SAVE_STATE, LOAD_STATE): relative to the capture folder unless
// absolute.
std::filesystem::path resolve(const std::string& text) {
    const std::filesystem::path p(text);
    return p.is_absolute() ? p : runner().capture_folder / p;
}

// The file of a label (DUMP_RAM, SCREENSHOT), which names a file inside the capture folder:
// the label's path, or nothing when it leads out of the folder, by "..", as an absolute
// path elsewhere or through a link; the folder itself is no file in it either. (Labels used
// to be taken as they came, so DUMP_RAM ../../x wrote x.bin two folders above the capture
// folder, and DUMP_RAM /some/file overwrote /some/file.bin.)
//
// What it gives is the file's names below the folder, with every link in the way resolved
// as the check saw it; the file is then written through those names from the folder's
// descriptor, never following a link, so what was checked is what is written.
std::optional<std::vector<std::string>> in_capture_folder(const std::string& name) {
    namespace fs = std::filesystem;
    const fs::path& folder = runner().capture_folder;
    const fs::path p(name);
    const fs::path path = p.is_absolute() ? p : folder / p;
    std::error_code error;
    const fs::path real_folder = fs::weakly_canonical(fs::absolute(folder, error), error);
    if (error) return std::nullopt;
    fs::path real = fs::weakly_canonical(fs::absolute(path, error), error);
    if (error) return std::nullopt;
    // A link whose target does not exist yet is left as it is, but writing through it
    // creates that target: follow it (as the system would, a bounded number of times).
    for (int links = 0; fs::is_symlink(fs::symlink_status(real, error)); ++links) {
        if (links == kMaxLinks) return std::nullopt;
        const fs::path target = fs::read_symlink(real, error);
        if (error) return std::nullopt;
        real = fs::weakly_canonical(real.parent_path() / target, error);
        if (error) return std::nullopt;
    }
    // Element by element, without the empty one that a closing separator leaves.
    auto elements = [](const fs::path& q) {
        std::vector<fs::path> out;
        for (const fs::path& e : q) {
            if (!e.empty()) out.push_back(e);
        }
        return out;
    };
    const std::vector<fs::path> outer = elements(real_folder);
    const std::vector<fs::path> inner = elements(real);
    if (inner.size() <= outer.size() || !std::equal(outer.begin(), outer.end(), inner.begin())) return std::nullopt;
    std::vector<std::string> below;
    for (std::size_t i = outer.size(); i < inner.size(); ++i) below.push_back(inner[i].string());
    return below;
}

// A label longer than a file name or a path may be (the check above could not even look
// at it, and used to call it outside the folder): its reason, or "".
std::string label_too_long(const std::string& label, const char* suffix) {
    const std::string name = label + suffix;
    std::size_t element = 0;
    std::size_t longest = 0;
    for (const char c : name) {
        element = c == '/' ? 0 : element + 1;
        longest = std::max(longest, element);
    }
    if (longest <= platform::kMaxFileNameBytes && name.size() < PATH_MAX) return "";
    return "the label is too long (" + std::to_string(label.size()) + " bytes; a file name holds at most " +
           std::to_string(platform::kMaxFileNameBytes) + " with \"" + suffix + "\")";
}

std::string outside_capture_folder(const std::string& name) {
    return name + " is outside the capture folder " + runner().capture_folder.string();
}

std::string count_out_of_range(const std::string& text, uint64_t max) {
    return "count " + text + " is not a number from 0 to " + std::to_string(max);
}

// --- input specs -----------------------------------------------------------------------

struct ButtonName {
    const char* name;
    uint16_t mask;
};
constexpr ButtonName kButtons[] = {
    {"A", 0x8000},  {"B", 0x4000},  {"Z", 0x2000},  {"START", 0x1000}, {"DU", 0x0800},
    {"DD", 0x0400}, {"DL", 0x0200}, {"DR", 0x0100}, {"L", 0x0020},     {"R", 0x0010},
    {"CU", 0x0008}, {"CD", 0x0004}, {"CL", 0x0002}, {"CR", 0x0001},
};

bool parse_number(const std::string& text, float& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtof(text.c_str(), &end);
    return end == text.c_str() + text.size();
}

bool parse_input_spec(std::string spec, int& port, HeldInput& input) {
    port = 0;
    if (spec.size() >= 2 && spec[1] == '>' && spec[0] >= '1' && spec[0] <= '4') {
        port = spec[0] - '1';
        spec.erase(0, 2);
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t plus = spec.find('+', start);
        const std::string token = spec.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
        if (token.rfind("X=", 0) == 0) {
            if (!parse_number(token.substr(2), input.x)) return false;
            input.x_set = true;
        } else if (token.rfind("Y=", 0) == 0) {
            if (!parse_number(token.substr(2), input.y)) return false;
            input.y_set = true;
        } else {
            const auto* b = std::find_if(std::begin(kButtons), std::end(kButtons),
                                         [&](const ButtonName& n) { return token == n.name; });
            if (b == std::end(kButtons)) return false;
            input.buttons |= b->mask;
        }
        if (plus == std::string::npos) return true;
        start = plus + 1;
    }
}

// --- running ---------------------------------------------------------------------------

enum class Outcome { Done, Wait, Stop };

void log_step(const StepRecord& s, uint64_t vi) {
    std::string line = "[bmk] step vi=" + std::to_string(vi);
    char time[32];
    std::snprintf(time, sizeof time, " t=%.2f", game_time_seconds());
    line += time;
    line += " line " + std::to_string(s.line) + ": " + s.command;
    for (const std::string& op : s.operands) line += " " + op;
    std::fprintf(stderr, "%s\n", line.c_str());
}

void fail_line(int line, const std::string& command, const std::string& message) {
    std::fprintf(stderr, "[bmk] step FAIL line %d (%s): %s\n", line, command.c_str(), message.c_str());
    Runner& r = runner();
    r.failed.store(true);
    r.exit_code.store(kFailedExitCode);
    r.finished.store(true);
}

Outcome fail(const StepRecord& s, const std::string& message) {
    fail_line(s.line, s.command, message);
    return Outcome::Stop;
}

// Waits for the result of the request this step issued, and of no other: a step used to
// take the next result of any request for its own (an automatic save's, a --load-state's),
// and its own save, dropped while that one was pending, was never made.
Outcome await_request(const StepRecord& s) {
    Runner& r = runner();
    const std::optional<SaveStateResult> result = savestate::take_request_result(r.request_ticket);
    if (!result) return Outcome::Wait;
    r.request_issued = false;
    return result->ok ? Outcome::Done : fail(s, result->message);
}

Outcome wait_ram(const StepRecord& s, uint8_t* rdram, uint64_t vi) {
    const auto& ops = s.operands;
    if (ops.size() < 4) return fail(s, "usage: WAIT_RAM <addr> <8|16|32> <==|!=|&> <value> [timeout]");
    const std::optional<uint32_t> address = read_address(ops[0]);
    if (!address) return fail(s, not_an_address(ops[0]));
    const long width = decimal(ops[1]);
    if (!width_ok(*address, width)) return fail(s, "bad address or width");
    const std::optional<StepValue> value = read_value(ops[3]);
    if (!value) return fail(s, not_a_value(ops[3]));
    const std::optional<uint64_t> timeout =
        ops.size() > 4 ? read_count(ops[4], 0, UINT64_MAX) : std::optional<uint64_t>{kDefaultWaitRamTimeout};
    if (!timeout) return fail(s, count_out_of_range(ops[4], UINT64_MAX));
    Runner& r = runner();
    if (r.wait_ram_begin == 0) r.wait_ram_begin = vi;
    const std::optional<uint32_t> compared = value_of_width(*value, static_cast<uint32_t>(width));
    if (!compared) return fail(s, too_wide(ops[3], ops[1]));
    const uint32_t current = read_ram(rdram, *address, width);
    const uint32_t v = *compared;
    const bool holds = ops[2] == "==" ? current == v : ops[2] == "!=" ? current != v : (current & v) != 0;
    if (holds) {
        log_step(s, vi);
        r.wait_ram_begin = 0;
        return Outcome::Done;
    }
    if (vi - r.wait_ram_begin >= *timeout) {
        char msg[96];
        // Hexadecimal, said so as the script's own values say it: "value 11" read as eleven.
        std::snprintf(msg, sizeof msg, "timed out after %" PRIu64 " VIs (value 0x%X)", *timeout, current);
        r.wait_ram_begin = 0;
        return fail(s, msg);
    }
    return Outcome::Wait;
}

Outcome load_ram(const StepRecord& s, uint8_t* rdram) {
    const auto& ops = s.operands;
    if (ops.size() < 3 || ops.size() % 2 == 0) return fail(s, "usage: LOAD_RAM <file> <start> <end> [<start> <end> ...]");
    const std::filesystem::path path = resolve(ops[0]);
    std::vector<uint8_t> image;
    if (const std::string reason = platform::special_file_reason(path); !reason.empty()) {
        return fail(s, "can't read an 8 MB dump from " + path.string() + ": it " + reason);
    }
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (in && in.tellg() == static_cast<std::streamoff>(kRamSize)) {
        image.resize(kRamSize);
        in.seekg(0);
        in.read(reinterpret_cast<char*>(image.data()), kRamSize);
        if (in.gcount() != static_cast<std::streamsize>(kRamSize)) image.clear();
    }
    if (image.empty()) return fail(s, "can't read an 8 MB dump from " + path.string());
    for (std::size_t i = 1; i + 1 < ops.size(); i += 2) {
        const std::optional<uint32_t> start_text = read_address(ops[i]);
        const std::optional<uint32_t> end_text = read_address(ops[i + 1]);
        if (!start_text || !end_text) return fail(s, "bad range " + ops[i] + "-" + ops[i + 1]);
        const uint32_t start = *start_text & kPhysicalMask;
        const uint32_t end = *end_text & kPhysicalMask;
        if (start > kRamSize || end > kRamSize || end < start) return fail(s, "bad range " + ops[i] + "-" + ops[i + 1]);
        dedara::rdram_write_bytes(rdram, ram_address(start), image.data() + start, end - start);
    }
    return Outcome::Done;
}

// Writes RDRAM to the file at `names` below the capture folder; false with `why` set when
// the file could not be written whole (write errors used to be ignored, and the run ended
// with a success).
bool dump_ram(uint8_t* rdram, const std::vector<std::string>& names, std::string& why) {
    Runner& r = runner();
    if (r.capture_fd < 0) {
        std::string reason;
        r.capture_fd = platform::open_folder(r.capture_folder, reason);
        if (r.capture_fd < 0) {
            why = "the capture folder " + r.capture_folder.string() + " " + reason;
            return false;
        }
    }
    std::vector<uint8_t> image(kRamSize);
    dedara::rdram_read_bytes(rdram, ram_address(0), image.data(), kRamSize);
    std::string reason;
    if (platform::write_file_in_folder(r.capture_fd, names, image.data(), image.size(), reason)) return true;
    why = reason.rfind("is ", 0) == 0 ? "it " + reason : reason;
    return false;
}

Outcome hold(const StepRecord& s, uint64_t until) {
    int port = 0;
    HeldInput input;
    if (s.operands.empty() || !parse_input_spec(s.operands[0], port, input)) return fail(s, "bad input spec");
    input.until = until;
    Runner& r = runner();
    std::lock_guard lock(r.input_mutex);
    r.held[static_cast<std::size_t>(port)].push_back(input);
    return Outcome::Done;
}

Outcome execute(const StepRecord& s, uint8_t* rdram, uint64_t vi) {
    Runner& r = runner();
    const auto& ops = s.operands;
    const std::string& c = s.command;
    if (c == "WAIT") {
        if (ops.size() != 1) return fail(s, "usage: WAIT <vis>");
        // The end must not pass the largest VI number, or the wait would end at once.
        const std::optional<uint64_t> vis = read_count(ops[0], 0, UINT64_MAX - vi);
        if (!vis) return fail(s, count_out_of_range(ops[0], UINT64_MAX - vi));
        r.wait_end = vi + *vis;
        r.wait_step = r.next;
        return Outcome::Done;
    }
    if (c == "WAIT_RAM") return wait_ram(s, rdram, vi);
    if (c == "SAVE_STATE") {
        if (!r.request_issued) {
            if (ops.size() != 1 && ops.size() != 4) {
                return fail(s, "usage: SAVE_STATE <file> [<addr> <8|16|32> <value>]");
            }
            SaveCondition condition;
            if (ops.size() == 4) {
                const std::optional<uint32_t> address = read_address(ops[1]);
                if (!address) return fail(s, not_an_address(ops[1]));
                condition.address = *address;
                const long width = decimal(ops[2]);
                if (!width_ok(condition.address, width)) return fail(s, "bad address or width");
                condition.width = static_cast<uint32_t>(width);
                const std::optional<StepValue> value = read_value(ops[3]);
                if (!value) return fail(s, not_a_value(ops[3]));
                const std::optional<uint32_t> compared = value_of_width(*value, condition.width);
                if (!compared) return fail(s, too_wide(ops[3], ops[2]));
                condition.value = *compared;
            }
            log_step(s, vi);
            // Behind any request that is pending.
            r.request_ticket = savestate::request_save_state(resolve(ops[0]), condition, false,
                                                             savestate::WhenBusy::Queue);
            r.request_issued = true;
        }
        return await_request(s);
    }
    if (c == "LOAD_STATE") {
        if (!r.request_issued) {
            if (ops.size() != 1) return fail(s, "usage: LOAD_STATE <file>");
            log_step(s, vi);
            std::string error;
            if (!savestate::request_load_state(resolve(ops[0]), &error, &r.request_ticket)) return fail(s, error);
            r.request_issued = true;
        }
        return await_request(s);
    }

    log_step(s, vi);
    if (c == "WRITE_RAM") {
        if (ops.size() != 3) return fail(s, "usage: WRITE_RAM <addr> <8|16|32> <value>");
        const std::optional<uint32_t> address = read_address(ops[0]);
        if (!address) return fail(s, not_an_address(ops[0]));
        if (!width_ok(*address, decimal(ops[1]))) return fail(s, "usage: WRITE_RAM <addr> <8|16|32> <value>");
        const std::optional<StepValue> value = read_value(ops[2]);
        if (!value) return fail(s, not_a_value(ops[2]));
        const std::optional<uint32_t> written = value_of_width(*value, static_cast<uint32_t>(decimal(ops[1])));
        if (!written) return fail(s, too_wide(ops[2], ops[1]));
        write_ram(rdram, *address, decimal(ops[1]), *written);
        return Outcome::Done;
    }
    if (c == "LOAD_RAM") return load_ram(s, rdram);
    if (c == "DUMP_RAM") {
        if (ops.size() != 1) return fail(s, "usage: DUMP_RAM <label>");
        if (const std::string reason = label_too_long(ops[0], ".bin"); !reason.empty()) return fail(s, reason);
        const std::optional<std::vector<std::string>> names = in_capture_folder(ops[0] + ".bin");
        if (!names) return fail(s, outside_capture_folder(ops[0]));
        std::string why;
        if (!dump_ram(rdram, *names, why)) {
            return fail(s, "can't write " + (r.capture_folder / (ops[0] + ".bin")).string() + ": " + why);
        }
        return Outcome::Done;
    }
    if (c == "HOLD") return hold(s, 0);
    if (c == "PRESS") {
        const std::optional<uint64_t> vis =
            ops.size() > 1 ? read_count(ops[1], 0, UINT64_MAX - vi) : std::optional<uint64_t>{kDefaultPressVis};
        if (!vis) return fail(s, count_out_of_range(ops[1], UINT64_MAX - vi));
        return hold(s, vi + *vis);
    }
    if (c == "RELEASE") {
        std::lock_guard lock(r.input_mutex);
        for (auto& port : r.held) port.clear();
        return Outcome::Done;
    }
    if (c == "SCREENSHOT") {
        if (ops.size() != 1) return fail(s, "usage: SCREENSHOT <label>");
        if (const std::string reason = label_too_long(ops[0], ".bmp"); !reason.empty()) return fail(s, reason);
        if (!in_capture_folder(ops[0] + ".bmp")) return fail(s, outside_capture_folder(ops[0]));
        if (ScreenshotRequestFn request = r.screenshot.load()) {
            // The main thread takes the picture later; a failed one fails the script then
            // (it used to be logged only, and the run still ended with a success).
            request(ops[0], [line = s.line, command = s.command, label = ops[0]](bool written) {
                if (!written) fail_line(line, command, "couldn't take the screenshot " + label);
            });
        }
        return Outcome::Done;
    }
    if (c == "EXIT") {
        // Every code the reader takes is the process status: it was read as a width, whose
        // reader stops at 64, so EXIT 65 to EXIT 255 ended the run with 0.
        const std::optional<uint64_t> code =
            ops.empty() ? std::optional<uint64_t>{0} : read_count(ops[0], 10, kMaxExitCode);
        if (!code) {
            return fail(s, "exit code " + ops[0] + " is not a number from 0 to " + std::to_string(kMaxExitCode));
        }
        r.exit_code.store(static_cast<int>(*code));
        r.finished.store(true);
        return Outcome::Stop;
    }
    return fail(s, "unknown step");
}

void clear_runner(Runner& r) {
    r.steps.clear();
    r.loaded.store(false);
    r.capture_folder = ".";
    if (r.capture_fd >= 0) ::close(r.capture_fd);
    r.capture_fd = -1;
    r.next = 0;
    r.vi = 0;
    r.wait_end = 0;
    r.wait_step = 0;
    r.wait_ram_begin = 0;
    r.done_vi = 0;
    r.request_issued = false;
    r.request_ticket = 0;
    r.rdram.store(nullptr);
    r.exit_code.store(0);
    r.finished.store(false);
    r.failed.store(false);
    std::lock_guard lock(r.input_mutex);
    for (auto& port : r.held) port.clear();
}

}  // namespace

void load_step_script() {
    const auto script = env_switch("BMK_STEPS");
    if (!script) return;
    Runner& r = runner();
    if (auto capture = env_switch("BMK_CAPTURE_DIR")) r.capture_folder = *capture;
    // Only a regular file (a FIFO would hold the start until something writes to it), and
    // one of a script's size.
    std::string text;
    std::string reason;
    const platform::InputFileRead read = platform::read_regular_file(*script, kMaxScriptBytes, text, reason);
    if (read != platform::InputFileRead::Read) {
        if (read == platform::InputFileRead::Missing) std::fprintf(stderr, "[bmk] steps: can't read %s\n", script->c_str());
        else std::fprintf(stderr, "[bmk] steps: can't read %s: it %s\n", script->c_str(), reason.c_str());
        r.exit_code.store(kFailedExitCode);
        r.finished.store(true);
        return;
    }
    std::istringstream in(text);
    ParsedScript parsed = parse_step_script(in);
    r.steps = std::move(parsed.steps);
    r.loaded.store(!r.steps.empty());
    if (!parsed.ok) {
        std::fputs(parsed.error.c_str(), stderr);
        r.exit_code.store(kFailedExitCode);
        r.finished.store(true);
        return;
    }
    std::fprintf(stderr, "[bmk] steps: %zu from %s\n", r.steps.size(), script->c_str());
}

void run_steps_for_vi() {
    Runner& r = runner();
    uint8_t* rdram = r.rdram.load();
    if (r.steps.empty() || r.finished.load() || !rdram) return;
    const uint64_t vi = ++r.vi;
    {
        std::lock_guard lock(r.input_mutex);
        for (auto& port : r.held) {
            std::erase_if(port, [vi](const HeldInput& h) { return h.until != 0 && h.until <= vi; });
        }
    }
    for (;;) {
        if (r.next >= r.steps.size()) {
            if (r.done_vi == 0) r.done_vi = std::max(r.wait_end, vi + 1);
            if (vi >= r.done_vi) {
                std::fprintf(stderr, "[bmk] steps: done at vi=%" PRIu64 "\n", vi);
                r.finished.store(true);
            }
            return;
        }
        if (vi < r.wait_end) return;
        // The run is ending (a termination request, a closed window, the frame limit): the
        // steps stop here, between two of them, as the VI Thread must come back for the run
        // to end. A loop of steps without a wait used to run on in one VI for as long as it
        // took, and the program, quitting, waited for it, past SIGTERM and on after its
        // display had gone.
        if (dedara::exit_flag_is_set()) return;
        switch (execute(r.steps[r.next], rdram, vi)) {
            case Outcome::Done: ++r.next; break;
            case Outcome::Wait: return;
            case Outcome::Stop: return;
        }
    }
}

void apply_step_input(int port, uint16_t& buttons, float& x, float& y) {
    Runner& r = runner();
    if (port < 0 || port >= kPorts || !r.loaded.load()) return;
    std::lock_guard lock(r.input_mutex);
    for (const HeldInput& h : r.held[static_cast<std::size_t>(port)]) {
        buttons |= h.buttons;
        if (h.x_set) x = h.x;
        if (h.y_set) y = h.y;
    }
}

void end_step_script() {
    Runner& r = runner();
    if (r.steps.empty() || r.finished.load()) return;
    // The step that was waiting: a WAIT whose end had not come (the index has already moved
    // past it, to a step that never began), else the next one, or the last when the script's
    // end was a VI away.
    const std::size_t waiting = r.vi < r.wait_end ? r.wait_step : std::min(r.next, r.steps.size() - 1);
    const StepRecord& s = r.steps[waiting];
    fail_line(s.line, s.command, "still waiting when the run ended");
}

bool steps_loaded() { return runner().loaded.load(); }
void set_steps_rdram(uint8_t* rdram) { runner().rdram.store(rdram); }
bool steps_finished() { return runner().finished.load(); }
int steps_exit_code() {
    const Runner& r = runner();
    return r.failed.load() ? kFailedExitCode : r.exit_code.load();
}
void set_screenshot_request(ScreenshotRequestFn request) { runner().screenshot.store(request); }

void set_steps_for_tests(std::vector<StepRecord> steps, const std::filesystem::path& capture_dir) {
    Runner& r = runner();
    clear_runner(r);
    r.steps = std::move(steps);
    r.loaded.store(!r.steps.empty());
    r.capture_folder = capture_dir;
}

void reset_steps_for_tests() {
    clear_runner(runner());
    runner().screenshot.store(nullptr);
}

}  // namespace bmk::steps
