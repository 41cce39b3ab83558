/*
 * Joins the game's graphics output to a Prism::Application, which the constructor either builds
 * and sets up or leaves null with a result code; the methods that use it test for null first.
 * Display lists are drawn as they arrive, while RDP lists are copied and queued until the next
 * display list or screen update flushes them in order. A screen update also records the newest
 * present's id, which the screenshot source compares with what has reached the screen. Settings go
 * through one mapping, both at construction and on a later change. Work for the window's thread is
 * posted with the context as its owner, so that the destructor can withdraw it before the
 * application goes.
 */
#include "renderer/prism_context.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>
#include <thread>

#include "common/activity_counters.h"
#include "common/environment.h"
#include "common/shell_services.h"
#include "common/start_limits.h"
#include "dedara/context.h"
#include "dedara/paths.h"
#include "diagnostics/frame_road.h"
#include "diagnostics/screen_capture.h"
#include "diagnostics/write_watch.h"
#include "n64os/events.h"
#include "n64os/vi.h"
#include "platform/limits.h"
#include "prism/app/application.h"
#include "prism/gbi/gbi.h"
#include "prism/queues/present_queue.h"
#include "prism/rsp/rsp_state.h"
#include "rhi/rhi.h"
#include "renderer/main_thread_work.h"
#include "settings/settings.h"
#include "steps/step_runner.h"

namespace bmk::renderer {

namespace {

// The core record's storage: a header area, the RSP memories and nine register words,
// the first of which is the MI interrupt register the renderer raises interrupts in.
// Nothing else in the shell reads or writes them.
alignas(8) uint8_t core_header[64];
alignas(8) uint8_t core_dmem[4096];
alignas(8) uint8_t core_imem[4096];
// Index 0 becomes the core's miInterrupt and the words from index 1 on fill reservedRegisters, so
// this must hold one word more than that array.
uint32_t core_registers[9];

// The core's checkInterrupts callback. An interrupt bit the renderer sets in core_registers[0]
// therefore goes no further.
void check_interrupts_nothing() {}

// Each switch is read once per process (thread-safe static initialisation).
bool async_rdram() {
    // Only whether env_switch returns a value counts; its text is not looked at.
    static const bool set = env_switch("BMK_ASYNC_RDRAM").has_value();
    return set;
}

// When set, send_rdp_list still counts a list and shows it to the diagnostics, but does not queue
// it.
bool skip_rdp_lists() {
    static const bool set = env_switch("BMK_SKIP_RDP_LISTS").has_value();
    return set;
}

// Whether the renderer's start failed for a thread or memory the system refused.
bool resource_shortage(const std::exception& e) {
    // bad_alloc carries no error code, so its type decides. A system_error counts only with one of
    // the two codes below; std::thread reports a refused thread with the first of them.
    if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) return true;
    const auto* system = dynamic_cast<const std::system_error*>(&e);
    return system != nullptr && (system->code() == std::errc::resource_unavailable_try_again ||
                                 system->code() == std::errc::not_enough_memory);
}

// A thread or memory the system refused the renderer's workload thread once it ran: the
// pipelines' warm-up is done without, said with the limits, as the pointer check is; any
// other refusal ends the run with its line and status 1 (it ended in std::terminate).
void renderer_thread_refused(const std::string& what, bool done_without) {
    if (done_without) {
        std::fprintf(stderr, "[bmk] renderer: the pipelines' warm-up is off: %s; %s\n", what.c_str(),
                     platform::thread_limits_text().c_str());
        return;
    }
    const std::string text = "An error has been encountered: " + resource_shortage_text("the renderer", what);
    dedara::fatal_error(__func__, __LINE__, text.c_str());
}

}  // namespace

// Screenshots read back the last presented picture.
class PrismContext::Capture : public diagnostics::CaptureSource {
public:
    Capture(Prism::SwapChainPresentStep* step, Prism::PresentQueue* presents, const std::atomic<uint64_t>* wanted)
        : step_(step), presents_(presents), wanted_(wanted) {}
    // Every action the game queued is handled and the newest screen update's picture is on
    // the screen (or a later one).
    bool presented_up_to_date() override {
        // Asked before the wanted id is read: while graphics actions are pending, a screen update
        // among them could still raise that id.
        if (!n64os::graphics_idle()) return false;
        const uint64_t wanted = wanted_->load();
        // An id of 0 asks for nothing. With 7 wanted, a last presented id of 6 gives false, while
        // 7 or 9 gives true.
        return presents_ == nullptr || wanted == 0 || presents_->lastPresentedId() >= wanted;
    }
    // Without a present step there is nothing to wait for, so the answer is true;
    // read_presented_image then reports the lack by returning false.
    bool picture_shown() override { return step_ == nullptr || step_->hasPicture(); }
    bool read_presented_image(diagnostics::CapturedImage& out) override {
        Prism::PresentedPicture picture;
        // The size is looked at only after lastPicture succeeded, and `out` is left untouched on
        // failure.
        if (step_ == nullptr || !step_->lastPicture(picture) || picture.width == 0 || picture.height == 0) {
            return false;
        }
        out.width = int(picture.width);
        out.height = int(picture.height);
        out.rgb.resize(size_t(picture.width) * picture.height * 3);
        // Drops the alpha byte: pixel 2 goes from rgba bytes 8 to 10 to rgb bytes 6 to 8. Rows are
        // taken as packed, with no padding between them.
        for (size_t i = 0, n = size_t(picture.width) * picture.height; i < n; i++) {
            out.rgb[i * 3 + 0] = picture.rgba[i * 4 + 0];
            out.rgb[i * 3 + 1] = picture.rgba[i * 4 + 1];
            out.rgb[i * 3 + 2] = picture.rgba[i * 4 + 2];
        }
        return true;
    }

private:
    // Borrowed pointers: the first two point into the application and the third at the context's
    // newest_present_, so the capture must go before them.
    Prism::SwapChainPresentStep* step_;
    Prism::PresentQueue* presents_;
    const std::atomic<uint64_t>* wanted_;
};

// Turns the settings' plain numbers into Prism's values, with a fallback for numbers out of range.
// With at_construction false the graphics API and developer mode keep the values they were built
// with.
void map_graphics_config(const n64os::renderer::GraphicsConfig& g, Prism::RenderUserConfig& c, bool at_construction) {
    using Config = Prism::RenderUserConfig;
    // Zero and negative values count as 1, so neither multiplier can become 0.
    const int32_t downsampling = std::max(g.downsampling, 1);
    // With downsampling 2 this gives a resolution multiplier of 2 and a downsample multiplier of
    // 2, a ratio of 1. The next case gives 4 and 2, a ratio of 2.
    if (g.resolution == 0) {
        c.resolution = Config::Resolution::Manual;
        c.resolutionMultiplier = double(downsampling);
        c.downsampleMultiplier = downsampling;
    } else if (g.resolution == 1) {
        c.resolution = Config::Resolution::Manual;
        c.resolutionMultiplier = 2.0 * double(downsampling);
        c.downsampleMultiplier = downsampling;
    } else {
        // The scale follows the window here, so the downsampling setting is not used and
        // resolutionMultiplier keeps its earlier value.
        c.resolution = Config::Resolution::WindowIntegerScale;
        c.downsampleMultiplier = 1;
    }
    if (g.extended_aspect == 1) {
        c.extAspectRatio = Config::AspectRatio::Manual;
        c.extAspectTarget = 16.0 / 9.0;
    } else if (g.extended_aspect == 2) {
        c.extAspectRatio = Config::AspectRatio::Expand;
    } else {
        c.extAspectRatio = Config::AspectRatio::Original;
    }
    // The range check keeps the cast from making a value with no enumerator. The casts here and
    // below rely on Prism's enumerators having the same numbers as the settings.
    c.aspectRatio = (g.aspect_ratio >= 1 && g.aspect_ratio <= 3) ? Config::AspectRatio(g.aspect_ratio)
                                                                 : Config::AspectRatio::Original;
    c.antialiasing = (g.antialiasing >= 1 && g.antialiasing <= 3) ? Config::Antialiasing(g.antialiasing)
                                                                   : Config::Antialiasing::None;
    c.refreshRate = (g.refresh_rate == 1 || g.refresh_rate == 2) ? Config::RefreshRate(g.refresh_rate)
                                                                  : Config::RefreshRate::Original;
    c.refreshRateTarget = g.manual_refresh_rate;
    if (g.high_precision_framebuffer == 1) {
        c.internalColorFormat = Config::InternalColorFormat::High;
    } else if (g.high_precision_framebuffer == 0) {
        c.internalColorFormat = Config::InternalColorFormat::Automatic;
    } else {
        c.internalColorFormat = Config::InternalColorFormat::Standard;
    }
    c.displayBuffering = Config::DisplayBuffering::Triple;
    if (at_construction) {
        // The settings number the APIs from 1 and Prism from 0, so 3 becomes 2; 0 or a number out
        // of range means automatic. runtime_api_number goes the other way.
        c.graphicsAPI = (g.graphics_api >= 1 && g.graphics_api <= 3) ? Config::GraphicsAPI(g.graphics_api - 1)
                                                                      : Config::GraphicsAPI::Automatic;
        c.developerMode = g.developer_mode;
    }
}

// An unset switch compares unequal to both words and, like an unknown word, gives 0. Mode 2 is
// also the one early_present changes to.
uint32_t present_mode_from_switch() {
    const std::optional<std::string> mode = env_switch("BMK_PRESENT_MODE");
    if (mode == "skip") {
        return 1;
    }
    if (mode == "early") {
        return 2;
    }
    return 0;
}

float resolution_scale_for(const Prism::RenderUserConfig& config, uint32_t h) {
    if (config.resolution == Prism::RenderUserConfig::Resolution::Manual) {
        return float(config.resolutionMultiplier);
    }
    if (config.resolution == Prism::RenderUserConfig::Resolution::WindowIntegerScale) {
        // Rounds the height up to whole multiples of 240: 240 gives 1, 241 gives 2, and 1080 gives
        // 1319 / 240 = 5. A height of 0, not known yet, gives 1.
        return h != 0 ? std::max(1.0f, float((h + 239) / 240)) : 1.0f;
    }
    return 1.0f;
}

// 0, 1 and 2 become 1, 2 and 3; anything else becomes 0.
int runtime_api_number(uint32_t renderer_api) { return renderer_api < 3 ? int(renderer_api) + 1 : 0; }

// Also the prefix the constructor compares a failed path with, so both uses must get the same
// text.
std::string renderer_data_folder() { return (dedara::get_data_folder_path() / "prism").string(); }

// A std::exception raised during set-up does not leave the constructor: application_ ends null and
// setup_result_ says why, so the object exists but valid() is false. The filesystem_error handler
// has to stay ahead of the std::exception one, which would otherwise catch it first.
PrismContext::PrismContext(uint8_t* rdram, n64os::WindowHandle window, bool developer_mode) : rdram_(rdram) {
    try {
        Prism::Application::Core core;
        core.window = static_cast<SDL_Window*>(window.window);
        core.reserved0 = core_header;
        core.RDRAM = rdram;
        core.reserved1 = core_dmem;
        core.reserved2 = core_imem;
        core.miInterrupt = &core_registers[0];
        for (size_t i = 0; i < core.reservedRegisters.size(); i++) {
            core.reservedRegisters[i] = &core_registers[i + 1];
        }
        n64os::ViRegisters* vi = n64os::get_vi_regs();
        // The VI registers are handed over as consecutive 32-bit words, so the struct's fields
        // must lie in the order of viRegisters. Without them each entry is null.
        uint32_t* words = vi != nullptr ? reinterpret_cast<uint32_t*>(vi) : nullptr;
        for (size_t i = 0; i < core.viRegisters.size(); i++) {
            core.viRegisters[i] = words != nullptr ? words + i : nullptr;
        }
        core.checkInterrupts = &check_interrupts_nothing;

        // The renderer's own files (the inspector's settings) stay inside the data folder.
        Prism::ApplicationConfiguration setup_record;
        setup_record.appId = "prism";
        setup_record.dataFolder = renderer_data_folder();
        setup_record.useUserDataFolder = false;
        setup_record.useConfigurationFile = false;
        application_ = std::make_unique<Prism::Application>(core, setup_record);

        map_graphics_config(n64os::renderer::get_graphics_config(), application_->userConfig, true);
        // Replaces the value just mapped from the settings: the constructor's argument decides.
        application_->userConfig.developerMode = developer_mode;
        application_->emulatorConfig.postBlendNoiseNegative = true;
        // `this` is the owner, so the cancel in the destructor finds the work posted here.
        application_->windowThreadPost = [this](std::function<void()> work) {
            post_main_thread_work(this, std::move(work));
        };
        application_->threadRefused = &renderer_thread_refused;

        const uint32_t result = uint32_t(application_->setup(window.thread_id));
        // Results 0 to 4 are handled below. A negative one becomes a large number in the cast and
        // ends the process here too.
        if (result > 4) {
            std::fprintf(stderr, "Unhandled Prism::Application::SetupResult\n");
            std::fflush(nullptr);
            std::exit(1);
        }
        // Stored before the cause is looked into, so that a shortage found below can replace it;
        // otherwise setup's own result stands.
        setup_result_ = int(result);
        // Copied now because the application may be reset below, while chosen_api() must still
        // answer.
        chosen_api_ = runtime_api_number(uint32_t(application_->chosenGraphicsAPI));
        // A driver that could not start under a limit on memory (or ran out of it) was
        // blamed on the drivers: under `ulimit -d` its threads' stacks and its memory count.
        if (result == uint32_t(Prism::Application::SetupResult::GraphicsAPIFailed) ||
            result == uint32_t(Prism::Application::SetupResult::NoCompatibleDevice)) {
            std::string text = memory_shortage_text(rhi::vulkanCreationRanOutOfMemory());
            // Under a limit on threads the driver's refused threads were blamed on the
            // drivers (and the API of the fallback named). The software driver starts about
            // two threads a processor (32 on 15).
            if (text.empty() &&
                platform::thread_limit_leaves_fewer_than(2 * std::max(1u, std::thread::hardware_concurrency()) + 2)) {
                // Reached when no memory shortage was found and fewer than 2 * processors + 2
                // threads are left: 32 for 15 processors. hardware_concurrency may return 0 for
                // unknown, which counts as 1 and gives 4.
                text = "the graphics driver could not start its threads: " + platform::thread_limits_text();
            }
            if (!text.empty()) {
                dedara::show_error_message(("An error has been encountered on startup: " + text).c_str());
                setup_result_ = n64os::renderer::kSetupResourcesShort;
            }
        }
        if (result != 0) {
            application_.reset();
            return;
        }
    } catch (const std::filesystem::filesystem_error& e) {
        // The renderer's folder in a data folder the user cannot write: said as that, not
        // as a failure of the graphics API ("Unable to initialize").
        const std::string folder = dedara::get_data_folder_path().string();
        // rfind from position 0 can match only at the start, so a result other than 0 means the
        // path lies outside the renderer's folder and gets the general message.
        if (e.path1().string().rfind(renderer_data_folder(), 0) != 0) {
            std::fprintf(stderr, "[bmk] renderer: start-up failed: %s\n", e.what());
            application_.reset();
            setup_result_ = n64os::renderer::kSetupApiFailed;
            return;
        }
        const std::string text = "An error has been encountered on startup: the data folder " + folder +
                                 " cannot be written: can't create " + e.path1().string() + " (" +
                                 e.code().message() + ")";
        dedara::show_error_message(text.c_str());
        application_.reset();
        setup_result_ = n64os::renderer::kSetupResourcesShort;
        return;
    } catch (const start_limit_error& e) {
        // A limit the program cannot run under, found once the device was known.
        dedara::show_error_message((std::string("An error has been encountered on startup: ") + e.what()).c_str());
        application_.reset();
        setup_result_ = n64os::renderer::kSetupResourcesShort;
        return;
    } catch (const std::exception& e) {
        // Null when the Application's own constructor threw; there is then no chosen API to read.
        if (application_ != nullptr) {
            chosen_api_ = runtime_api_number(uint32_t(application_->chosenGraphicsAPI));
        }
        // A thread or memory the system refused is said with the limit that ran short: as a
        // failure of the graphics API it was blamed on the drivers.
        if (resource_shortage(e)) {
            const std::string text = resource_shortage_text("the renderer", e.what());
            dedara::show_error_message(("An error has been encountered on startup: " + text).c_str());
            application_.reset();
            setup_result_ = n64os::renderer::kSetupResourcesShort;
            return;
        }
        std::fprintf(stderr, "[bmk] renderer: start-up failed: %s\n", e.what());
        application_.reset();
        setup_result_ = n64os::renderer::kSetupApiFailed;
        return;
    }

    // The antialiasing the settings offer: what this device can draw.
    {
        const uint32_t counts = application_->antialiasingSampleCounts();
        // Bit n of the counts stands for setting value n: counts of binary 0110 offer 0, 1 and 2.
        // Value 0, no antialiasing, is offered on every device.
        std::vector<uint32_t> offered = {0};
        for (uint32_t value = 1; value <= 3; value++) {
            if ((counts & (1u << value)) != 0) offered.push_back(value);
        }
        config::limit_choices(config::Section::Graphics, "antialiasing", std::move(offered));
    }

    // The game's display lists are F3D ones.
    application_->displayListDriver->setFallbackFamily(Prism::kGbiF3D);
    application_->setFullScreen(n64os::renderer::get_graphics_config().window_mode == 1);
    application_->enhancementConfig.presentationMode = present_mode_from_switch();
    application_->updatePresentConfig();

    // Turned on before the capture source is registered, so that a screenshot cannot be asked for
    // before pictures are kept.
    application_->presentStep->keepLastPicture.store(true);
    capture_ = std::make_unique<Capture>(application_->presentStep.get(), application_->presentQueue.get(),
                                         &newest_present_);
    diagnostics::set_capture_source(capture_.get());
}

// The order matters: the diagnostics let go of the capture before it is freed, the capture goes
// before the application it points into, and posted work is cancelled while the application still
// exists. This must not run from posted work, since the cancel takes the mutex that is held while
// such work runs.
PrismContext::~PrismContext() {
    if (capture_ != nullptr) {
        diagnostics::set_capture_source(nullptr);
        capture_.reset();
    }
    // Window work not yet run would reach a window object that is gone.
    cancel_main_thread_work(this);
    queued_.clear();
    application_.reset();
}

bool PrismContext::valid() { return application_ != nullptr; }

int PrismContext::setup_result() { return setup_result_; }

int PrismContext::chosen_api() { return chosen_api_; }

// Returns whether the change was applied: false when the compared settings are all equal or there
// is no application.
bool PrismContext::apply_config(const n64os::renderer::GraphicsConfig& o, const n64os::renderer::GraphicsConfig& n) {
    if (o.developer_mode == n.developer_mode && o.resolution == n.resolution && o.window_mode == n.window_mode &&
        o.extended_aspect == n.extended_aspect && o.graphics_api == n.graphics_api &&
        o.aspect_ratio == n.aspect_ratio && o.antialiasing == n.antialiasing && o.refresh_rate == n.refresh_rate &&
        o.high_precision_framebuffer == n.high_precision_framebuffer &&
        o.manual_refresh_rate == n.manual_refresh_rate && o.downsampling == n.downsampling) {
        return false;
    }
    if (application_ == nullptr) {
        return false;
    }
    if (o.window_mode != n.window_mode) {
        application_->setFullScreen(n.window_mode == 1);
    }
    map_graphics_config(n, application_->userConfig, false);
    application_->updateUserConfig(true);
    if (o.antialiasing != n.antialiasing) {
        // A new sample count starts the ubershader's pipeline threads anew, on the Gfx Thread.
        try {
            application_->updateMultisampling();
        } catch (const std::exception& e) {
            if (!resource_shortage(e)) throw;
            // A changed sample count cannot be done without, so unlike the warm-up this takes the
            // fatal_error path. Exceptions other than a shortage go on to the caller.
            renderer_thread_refused(e.what(), false);
        }
    }
    return true;
}

// Overrides the mode BMK_PRESENT_MODE chose at construction; nothing here changes it back.
void PrismContext::early_present() {
    if (application_ == nullptr) {
        return;
    }
    application_->enhancementConfig.presentationMode = 2;
    application_->updatePresentConfig();
}

// Draws the queued lists in arrival order and empties the queue, even when there is no application
// to draw them.
void PrismContext::flush_rdp_lists(bool trim) {
    for (size_t i = 0; i < queued_.size(); i++) {
        QueuedRdpList& list = queued_[i];
        size_t length = list.bytes.size();
        // Looks only at the last 8-byte command of the last list. Byte length - 5 is its byte 3,
        // the top byte of its first word when words are stored little-endian. A 24-byte list with
        // 0xE9 there is cut to 16, and the length test keeps the index in range.
        if (trim && i + 1 == queued_.size() && length >= 8 && list.bytes[length - 5] == 0xE9) {
            length -= 8;
        }
        // A list that held only the trimmed command is now empty and is skipped.
        if (length == 0 || application_ == nullptr) {
            continue;
        }
        // The copy itself is passed as the memory, with offsets from 0, whereas send_display_list
        // passes RDRAM and an address in it.
        application_->processDisplayLists(list.bytes.data(), 0, uint32_t(length), false);
    }
    queued_.clear();
}

void PrismContext::send_display_list(const n64os::OSTask& task) {
    // Counted ahead of the early returns, so lists that are not drawn count too.
    activity_counters().dls++;
    // Keeps the low 26 bits, an offset into RDRAM: 0x80200000 becomes 0x200000.
    const uint32_t list = task.data_ptr & 0x3FFFFFF;
    uint32_t tag_a = 0;
    uint32_t tag_b = 0;
    if (!queued_.empty()) {
        // The address range of the oldest queued list: a start of 0x1000 with 0x20 bytes gives
        // 0x1000 and 0x1020. Both stay 0 when nothing is queued. Taken before the flush below
        // empties the queue.
        tag_a = queued_.front().start;
        tag_b = queued_.front().start + uint32_t(queued_.front().bytes.size());
    }
    // The diagnostics see the list even when rendering is off, as they are asked first. Returning
    // here leaves the queued RDP lists for a later flush.
    if (!diagnostics::on_display_list(rdram_, list, tag_a, tag_b) || !diagnostics::rendering_enabled()) {
        return;
    }
    if (application_ == nullptr) {
        return;
    }
    // The queued lists arrived before this one, so they are drawn before it.
    flush_rdp_lists(true);
    // Reset before the microcode is chosen, so that RSP state from the previous task does not
    // carry over into this one.
    application_->rendererState->rsp->reset();
    application_->displayListDriver->selectMicrocode(task.ucode & 0x3FFFFFF, task.ucode_data & 0x3FFFFFF, true);
    application_->processDisplayLists(rdram_, list, 0, true);
    if (!async_rdram()) {
        // Waits for the newest workload, so that the renderer is done with it before the caller
        // goes on and may change RDRAM.
        application_->workloadQueue->waitForWorkloadId(application_->rendererState->workloadIdCounter);
    }
}

// The bytes are copied because drawing is put off until a flush, by which time the game may have
// reused the memory.
void PrismContext::send_rdp_list(uint32_t start, uint32_t end) {
    activity_counters().rdplists++;
    if (!diagnostics::on_rdp_list(rdram_, start, end)) {
        return;
    }
    if (skip_rdp_lists() || !diagnostics::rendering_enabled()) {
        return;
    }
    // Masks to 26 bits and rounds down to 8 bytes: 0x80100004 to 0x80100014 becomes 0x100000 to
    // 0x100010, which is 16 bytes.
    const uint32_t s = start & 0x3FFFFF8;
    const uint32_t e = end & 0x3FFFFF8;
    // Drops empty, reversed and oversized ranges. The first test ensures that the subtraction
    // cannot wrap.
    if (e <= s || e - s > kMaxRdpListBytes) {
        return;
    }
    QueuedRdpList list;
    list.start = s;
    list.bytes.assign(rdram_ + s, rdram_ + e);
    queued_.push_back(std::move(list));
}

void PrismContext::dummy_workload(uint32_t) {}

void PrismContext::update_screen() {
    activity_counters().screens++;
    const n64os::ViRegisters* vi = n64os::get_vi_regs();
    const uint32_t origin = vi != nullptr ? vi->origin : 0;
    diagnostics::on_screen_update(origin);
    // Tracked before the rendering check, so origin changes are counted with rendering off too.
    if (origin != last_origin_) {
        last_origin_ = origin;
        activity_counters().origin_changes++;
    }
    if (!diagnostics::rendering_enabled() || application_ == nullptr) {
        return;
    }
    // No display list follows, so the last list is drawn whole.
    flush_rdp_lists(false);
    // The first update after the menus close presents as well: a game whose picture does not
    // change would otherwise keep the closed menus on the screen.
    const bool menus = shell_services().menus_visible();
    // True for a single update: the first hidden one after a visible one. The next line stores the
    // new state, so the update after that gives false.
    const bool menus_closed = menus_were_visible_ && !menus;
    menus_were_visible_ = menus;
    if (menus || menus_closed) {
        const Prism::VIRegisters registers = application_->core.readVIRegisters();
        Prism::updateScreen(*application_->rendererState, application_->screenUpdateTarget, registers, true);
    } else {
        application_->updateScreen();
    }
    // Read after the update, so it covers any present just made; Capture::presented_up_to_date
    // measures the screen against it.
    newest_present_.store(application_->rendererState->lastPresentId);
    // A swap chain that keeps failing shows nothing, however long the game runs: the program
    // ends with one line and status 1 rather than run on with nothing on the screen.
    if (!no_picture_reported_ && application_->presentQueue != nullptr &&
        application_->presentQueue->noPictureCanBeMade()) {
        // Set before posting, so that later updates do not post the same ending again.
        no_picture_reported_ = true;
        // Runs at the main thread's next tick, not here, and is dropped if the context is
        // destroyed first. The lambda captures nothing, so it does not depend on the context.
        post_main_thread_work(this, [] {
            std::fprintf(stderr,
                         "[bmk] renderer: no picture can be made (the swap chain failed to resize %u times in a "
                         "row), quitting\n",
                         Prism::PresentQueue::kFailedResizeLimit);
            shell_services().end_process(1);
        });
    }
}

// Ends the renderer's work but keeps the object, so valid() stays true until the destructor frees
// it.
void PrismContext::shutdown() {
    if (application_ != nullptr) {
        application_->end();
    }
}

// 0 means the rate is not known. The shared resources are read under their own mutex.
uint32_t PrismContext::display_refresh_rate() {
    if (application_ == nullptr || application_->sharedResources == nullptr) {
        return 0;
    }
    std::lock_guard lock(application_->sharedResources->mutex);
    return application_->sharedResources->displayRefreshRate;
}

// The lock covers only the read of the height; the scale is worked out from the copy. A manual
// resolution ignores the height.
float PrismContext::resolution_scale() {
    if (application_ == nullptr) {
        return 1.0f;
    }
    uint32_t height = 0;
    if (application_->sharedResources != nullptr) {
        std::lock_guard lock(application_->sharedResources->mutex);
        height = application_->sharedResources->swapChainHeight;
    }
    return resolution_scale_for(application_->userConfig, height);
}

// The RDRAM address reaches the write watch, the steps and the cheats before the renderer starts.
// `out` is set even when the start-up failed with a result code, so a caller has to ask valid()
// and not test for null.
void create_renderer_context(std::unique_ptr<n64os::renderer::RendererContext>& out, uint8_t* rdram,
                             n64os::WindowHandle window, bool developer_mode) {
    diagnostics::init_write_watch(rdram);
    steps::set_steps_rdram(rdram);
    shell_services().set_cheats_rdram(rdram);
    out = std::make_unique<PrismContext>(rdram, window, developer_mode);
}

}  // namespace bmk::renderer
