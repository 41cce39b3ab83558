// The menus' draw hook on Mesa's software Vulkan driver (validation on): the first present
// starts ImGui's Vulkan back end and uploads the fonts, the next ones draw the toast into an
// offscreen framebuffer where it belongs, while another thread keeps using an ImGui context
// of its own; the back end shuts down and starts again.
#include <dlfcn.h>
#include <imgui.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../window/shell_test_support.h"
#include "dedara/exit_flag.h"
#include "dedara/game.h"
#include "menus/binding_capture.h"
#include "menus/menu_layer.h"
#include "menus/render_hooks.h"
#include "prism/gbi/gbi.h"
#include "testkit/vulkan_fixture.h"

// ImGui's Vulkan back end calls the loader's vkAllocateMemory; in this test program this
// definition stands in for it and answers VK_ERROR_OUT_OF_DEVICE_MEMORY while a test asks
// (as a driver does under a tight address-space limit). The renderer's own calls go through
// the device's function table and never come here.
std::atomic<bool> g_refuse_device_memory{false};

extern "C" VkResult vkAllocateMemory(VkDevice device, const VkMemoryAllocateInfo* info,
                                     const VkAllocationCallbacks* allocator, VkDeviceMemory* memory) {
    static const auto real = reinterpret_cast<PFN_vkAllocateMemory>(dlsym(RTLD_NEXT, "vkAllocateMemory"));
    if (g_refuse_device_memory.load()) return VK_ERROR_OUT_OF_DEVICE_MEMORY;
    return real(device, info, allocator, memory);
}

// ImGui's back end makes its vertex and index buffers through the loader's vkCreateBuffer
// too: this one counts the vertex buffers.
std::atomic<int> g_vertex_buffers_made{0};

extern "C" VkResult vkCreateBuffer(VkDevice device, const VkBufferCreateInfo* info,
                                   const VkAllocationCallbacks* allocator, VkBuffer* buffer) {
    static const auto real = reinterpret_cast<PFN_vkCreateBuffer>(dlsym(RTLD_NEXT, "vkCreateBuffer"));
    if ((info->usage & VK_BUFFER_USAGE_VERTEX_BUFFER_BIT) != 0) g_vertex_buffers_made.fetch_add(1);
    return real(device, info, allocator, buffer);
}

namespace bmk::menus {
namespace {

using namespace rhi;

// Stands in for the device's vkCreateDescriptorPool and vkDestroyDescriptorPool while a test
// asks: keeps what the menus asked for, and answers `pool_answer` instead of the driver's
// pool when that is not VK_SUCCESS.
struct PoolCalls {
    PFN_vkCreateDescriptorPool create = nullptr;
    PFN_vkDestroyDescriptorPool destroy = nullptr;
    VkResult pool_answer = VK_SUCCESS;
    int created = 0;
    VkDescriptorPoolCreateFlags flags = 0;
    uint32_t max_sets = 0;
    const void* next = nullptr;
    std::vector<VkDescriptorPoolSize> sizes;
    VkDescriptorPool made = VK_NULL_HANDLE;
    std::vector<VkDescriptorPool> destroyed;
};
PoolCalls g_pool_calls;

VKAPI_ATTR VkResult VKAPI_CALL recording_create_pool(VkDevice device, const VkDescriptorPoolCreateInfo* info,
                                                     const VkAllocationCallbacks* allocator, VkDescriptorPool* pool) {
    PoolCalls& c = g_pool_calls;
    c.created++;
    c.flags = info->flags;
    c.max_sets = info->maxSets;
    c.next = info->pNext;
    c.sizes.assign(info->pPoolSizes, info->pPoolSizes + info->poolSizeCount);
    if (c.pool_answer != VK_SUCCESS) return c.pool_answer;
    const VkResult result = c.create(device, info, allocator, pool);
    c.made = *pool;
    return result;
}

VKAPI_ATTR void VKAPI_CALL recording_destroy_pool(VkDevice device, VkDescriptorPool pool,
                                                  const VkAllocationCallbacks* allocator) {
    g_pool_calls.destroyed.push_back(pool);
    if (g_pool_calls.destroy != nullptr) g_pool_calls.destroy(device, pool, allocator);
}

constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 240;
constexpr int64_t kMs = 1'000'000;

// Another ImGui user (as the inspector is on the present thread): its own context, made
// current and used only under the process-wide lock, frame after frame.
class OtherContextUser {
public:
    OtherContextUser() {
        std::lock_guard lock(get_menus_mutex());
        ImGuiContext* previous = ImGui::GetCurrentContext();
        context_ = ImGui::CreateContext();
        ImGui::SetCurrentContext(context_);
        unsigned char* pixels = nullptr;
        int w = 0;
        int h = 0;
        ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        ImGui::GetIO().IniFilename = nullptr;
        ImGui::SetCurrentContext(previous);
        thread_ = std::thread([this] { run(); });
    }

    ~OtherContextUser() {
        stop_ = true;
        thread_.join();
        std::lock_guard lock(get_menus_mutex());
        ImGui::DestroyContext(context_);
    }

    int frames() const { return frames_.load(); }
    bool saw_a_wrong_context() const { return wrong_.load(); }

private:
    void run() {
        while (!stop_) {
            std::lock_guard lock(get_menus_mutex());
            ImGuiContext* previous = ImGui::GetCurrentContext();
            ImGui::SetCurrentContext(context_);
            ImGuiIO& io = ImGui::GetIO();
            io.DisplaySize = ImVec2(200, 100);
            io.DeltaTime = 1.0f / 60.0f;
            ImGui::NewFrame();
            ImGui::Begin("other");
            ImGui::Text("frame %d", frames_.load());
            ImGui::End();
            ImGui::Render();
            if (ImGui::GetCurrentContext() != context_) wrong_ = true;
            ImGui::SetCurrentContext(previous);
            frames_++;
        }
    }

    ImGuiContext* context_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> frames_{0};
    std::atomic<bool> wrong_{false};
};

class MenuRenderingTest : public rhi_test::VulkanDeviceTest {
protected:
    void SetUp() override {
        VulkanDeviceTest::SetUp();
        if (HasFatalFailure()) return;
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        reset_menus_for_tests();
        window = SDL_CreateWindow("menus", 0, 0, kWidth, kHeight, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        MenuEnvironment env = default_menu_environment();
        env.now_ns = [this] { return now; };
        env.is_game_started = [] { return true; };
        env.set_game_paused = [](bool) {};
        env.set_menu_open_for_input = [](bool) {};
        env.pause_when_unfocused_enabled = [] { return false; };
        set_menu_environment(env);

        target = device->createTexture(RenderTextureDesc::Texture2D(kWidth, kHeight, 1, RenderFormat::R8G8B8A8_UNORM,
                                                                    RenderTextureFlag::RENDER_TARGET));
        const RenderTexture* attachments[] = {target.get()};
        RenderFramebufferDesc desc;
        desc.colorAttachments = attachments;
        desc.colorAttachmentsCount = 1;
        framebuffer = device->createFramebuffer(desc);
        readback = device->createBuffer(RenderBufferDesc::ReadbackBuffer(uint64_t(kWidth) * kHeight * 4));
    }

    void TearDown() override {
        shutdown_menu_rendering();
        Prism::setRenderHooks(nullptr, nullptr, nullptr);
        reset_menus_for_tests();
        if (window != nullptr) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        readback.reset();
        framebuffer.reset();
        target.reset();
        VulkanDeviceTest::TearDown();
    }

    // One present as the present thread records it: cleared to black, then the hook.
    std::string present() {
        commandList->begin();
        const RenderTextureBarrier toDraw[] = {{target.get(), RenderTextureLayout::COLOR_WRITE}};
        commandList->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, toDraw, 1);
        commandList->setFramebuffer(framebuffer.get());
        commandList->clearColor(0, {0.0f, 0.0f, 0.0f, 1.0f});
        testing::internal::CaptureStderr();
        Prism::getRenderHookDraw()(commandList.get(), framebuffer.get());
        const std::string log = testing::internal::GetCapturedStderr();
        const RenderTextureBarrier toCopy[] = {{target.get(), RenderTextureLayout::COPY_SOURCE}};
        const RenderBufferBarrier readbackToCopy[] = {{readback.get(), RenderBufferAccess::WRITE}};
        commandList->barriers(RenderBarrierStage::COPY, readbackToCopy, 1, toCopy, 1);
        commandList->copyTextureRegion(
            RenderTextureCopyLocation::PlacedFootprint(readback.get(), RenderFormat::R8G8B8A8_UNORM, kWidth, kHeight,
                                                       1, kWidth),
            RenderTextureCopyLocation::Subresource(target.get()));
        const RenderBufferBarrier toHost[] = {{readback.get(), RenderBufferAccess::READ}};
        commandList->barriers(RenderBarrierStage::COPY, toHost, 1, nullptr, 0);
        submitAndWait();
        const auto* mapped = static_cast<const uint8_t*>(readback->map());
        pixels.assign(mapped, mapped + size_t(kWidth) * kHeight * 4);
        readback->unmap();
        return log;
    }

    std::array<int, 3> pixel(uint32_t x, uint32_t y) const {
        const uint8_t* p = &pixels[(size_t(y) * kWidth + x) * 4];
        return {p[0], p[1], p[2]};
    }

    // The toast box at scale 0.45 (a 320 x 240 window): p = 6.3, the text 13.5 px tall.
    void expect_toast_drawn() {
        const float s = menu_state().ui_scale;
        ASSERT_FLOAT_EQ(s, 0.45f);
        const float p = 14.0f * s;
        // Inside the box, left of the text: (18, 24, 34) at alpha 246 over black.
        const auto inside = pixel(uint32_t(1.5f * p), uint32_t(3.0f * p));
        EXPECT_NEAR(inside[0], 17, 1);
        EXPECT_NEAR(inside[1], 23, 1);
        EXPECT_NEAR(inside[2], 33, 1);
        // Outside it: black.
        EXPECT_EQ(pixel(2, 2), (std::array<int, 3>{0, 0, 0}));
        EXPECT_EQ(pixel(kWidth - 3, kHeight - 3), (std::array<int, 3>{0, 0, 0}));
        // Some text pixel is light.
        bool light = false;
        for (uint32_t y = uint32_t(2 * p); y < uint32_t(2 * p + 14); ++y) {
            for (uint32_t x = uint32_t(2 * p); x < 120; ++x) light = light || pixel(x, y)[0] > 150;
        }
        EXPECT_TRUE(light);
    }

    SDL_Window* window = nullptr;
    int64_t now = 1000 * kMs;
    std::unique_ptr<RenderTexture> target;
    std::unique_ptr<RenderFramebuffer> framebuffer;
    std::unique_ptr<RenderBuffer> readback;
    std::vector<uint8_t> pixels;
};

TEST_F(MenuRenderingTest, TheDrawHookStartsTheBackEndAndDrawsTheToast) {
    install_menu_render_hooks();
    ASSERT_NE(Prism::getRenderHookDraw(), nullptr);

    // Before the menus exist a present does nothing, and the next one tries again.
    EXPECT_EQ(present(), "");
    EXPECT_FALSE(menu_render_ready());
    EXPECT_EQ(menu_render_backend(), MenuRenderBackend::None);

    testing::internal::CaptureStderr();
    init_menus(window, nullptr);
    testing::internal::GetCapturedStderr();
    OtherContextUser other;

    // The first present starts the back end even with nothing shown; no frame yet.
    EXPECT_EQ(present(), "[bmk] ui: Vulkan backend ready\n");
    EXPECT_TRUE(menu_render_ready());
    EXPECT_EQ(pixel(20, 20), (std::array<int, 3>{0, 0, 0}));

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        show_toast("State saved", false);
        drive_menus();
        ASSERT_TRUE(menus_visible());
        EXPECT_EQ(present(), "");
        expect_toast_drawn();
        // The same frame is drawn again on the next present.
        EXPECT_EQ(present(), "");
        expect_toast_drawn();

        // With nothing shown the kept frame is not drawn.
        now += 3000 * kMs;
        drive_menus();
        EXPECT_FALSE(menus_visible());
        present();
        EXPECT_EQ(pixel(20, 20), (std::array<int, 3>{0, 0, 0}));

        // Shut down and start again.
        shutdown_menu_rendering();
        EXPECT_FALSE(menu_render_ready());
        EXPECT_EQ(menu_render_backend(), MenuRenderBackend::None);
        now += 10 * kMs;
        show_toast("State saved", false);
        drive_menus();  // not ready: no frame
        EXPECT_EQ(present(), "[bmk] ui: Vulkan backend ready\n");
        now += 10 * kMs;
    }
    EXPECT_GT(other.frames(), 0);
    EXPECT_FALSE(other.saw_a_wrong_context());
    // The hook and the menus leave the current context as they found it.
    std::lock_guard lock(get_menus_mutex());
    EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
}

// ImGui's allocations while a test asks: each block gets 16 guard bytes past its end, checked
// when it is freed and on request. Blocks are plain malloc blocks, so either allocator may
// free the other's.
struct GuardedBlocks {
    static constexpr size_t kGuard = 16;
    static constexpr unsigned char kPattern = 0xA5;
    std::mutex mutex;
    std::map<void*, size_t> live;
    bool overrun = false;

    static void* alloc(size_t size, void* user) {
        auto* self = static_cast<GuardedBlocks*>(user);
        auto* block = static_cast<unsigned char*>(std::malloc(size + kGuard));
        if (block == nullptr) return nullptr;
        std::memset(block + size, kPattern, kGuard);
        std::lock_guard lock(self->mutex);
        self->live[block] = size;
        return block;
    }
    static void free(void* block, void* user) {
        auto* self = static_cast<GuardedBlocks*>(user);
        {
            std::lock_guard lock(self->mutex);
            const auto found = self->live.find(block);
            if (found != self->live.end()) {
                self->overrun = self->overrun || !intact(block, found->second);
                self->live.erase(found);
            }
        }
        std::free(block);
    }
    static bool intact(void* block, size_t size) {
        const auto* guard = static_cast<const unsigned char*>(block) + size;
        return std::all_of(guard, guard + kGuard, [](unsigned char b) { return b == kPattern; });
    }
    bool all_intact() {
        std::lock_guard lock(mutex);
        bool ok = !overrun;
        for (const auto& [block, size] : live) ok = ok && intact(block, size);
        return ok;
    }
};

// The font atlas goes to the back end in RGBA: every pixel white with the atlas's alpha,
// written into the block it was given and not a byte past it.
TEST_F(MenuRenderingTest, TheFontAtlasIsConvertedToWhiteWithItsAlpha) {
    install_menu_render_hooks();
    testing::internal::CaptureStderr();
    init_menus(window, nullptr);
    testing::internal::GetCapturedStderr();
    GuardedBlocks blocks;
    ImGuiMemAllocFunc old_alloc = nullptr;
    ImGuiMemFreeFunc old_free = nullptr;
    void* old_user = nullptr;
    {
        std::lock_guard lock(get_menus_mutex());
        ImGui::GetAllocatorFunctions(&old_alloc, &old_free, &old_user);
        ImGui::SetAllocatorFunctions(&GuardedBlocks::alloc, &GuardedBlocks::free, &blocks);
    }
    EXPECT_EQ(present(), "[bmk] ui: Vulkan backend ready\n");
    {
        std::lock_guard lock(get_menus_mutex());
        ImGui::SetAllocatorFunctions(old_alloc, old_free, old_user);
        ImGuiContext* previous = ImGui::GetCurrentContext();
        ImGui::SetCurrentContext(menus_context());
        const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
        ASSERT_NE(atlas->TexPixelsAlpha8, nullptr);
        ASSERT_NE(atlas->TexPixelsRGBA32, nullptr);
        const size_t count = size_t(atlas->TexWidth) * size_t(atlas->TexHeight);
        ASSERT_GT(count, 0u);
        size_t wrong = 0;
        for (size_t i = 0; i < count; ++i) {
            const unsigned int expect = 0x00FFFFFFu | (unsigned int)(atlas->TexPixelsAlpha8[i]) << 24;
            wrong += atlas->TexPixelsRGBA32[i] != expect ? 1 : 0;
        }
        EXPECT_EQ(wrong, 0u);
        ImGui::SetCurrentContext(previous);
    }
    EXPECT_TRUE(blocks.all_intact());
}

// The block for the atlas's RGBA pixels is refused: the set-up stops with that cause
// (ImGui's own conversion would write through the block it did not get).
TEST_F(MenuRenderingTest, ARefusedAtlasBlockStopsTheSetUp) {
    install_menu_render_hooks();
    testing::internal::CaptureStderr();
    init_menus(window, nullptr);
    testing::internal::GetCapturedStderr();
    struct Refusal {
        size_t size = 0;
        static void* alloc(size_t size, void* user) {
            return size == static_cast<Refusal*>(user)->size ? nullptr : std::malloc(size);
        }
        static void free(void* block, void*) { std::free(block); }
    } refusal;
    ImGuiMemAllocFunc old_alloc = nullptr;
    ImGuiMemFreeFunc old_free = nullptr;
    void* old_user = nullptr;
    {
        std::lock_guard lock(get_menus_mutex());
        ImGuiContext* previous = ImGui::GetCurrentContext();
        ImGui::SetCurrentContext(menus_context());
        unsigned char* alpha = nullptr;
        int width = 0;
        int height = 0;
        ImGui::GetIO().Fonts->GetTexDataAsAlpha8(&alpha, &width, &height);
        refusal.size = size_t(width) * size_t(height) * 4;
        ImGui::SetCurrentContext(previous);
        ImGui::GetAllocatorFunctions(&old_alloc, &old_free, &old_user);
        ImGui::SetAllocatorFunctions(&Refusal::alloc, &Refusal::free, &refusal);
    }
    const std::string log = present();
    {
        std::lock_guard lock(get_menus_mutex());
        ImGui::SetAllocatorFunctions(old_alloc, old_free, old_user);
    }
    EXPECT_EQ(log, "[bmk] ui: the menus cannot be set up: no memory for the menus' font atlas\n");
    EXPECT_EQ(menu_render_backend(), MenuRenderBackend::Unsupported);
    EXPECT_FALSE(menu_render_ready());
    dedara::clear_exit_flag_for_tests();
    dedara::reset_game_status();
}

// The font atlas's memory is refused: the set-up stops at that call (the back end would go
// on with the memory it did not get, into the driver), takes the back end down again,
// leaves the menus without a back end and ends the start with the cause. The next present
// tries nothing more.
TEST_F(MenuRenderingTest, AFailedFontUploadStopsTheSetUpAndEndsTheStart) {
    install_menu_render_hooks();
    testing::internal::CaptureStderr();
    init_menus(window, nullptr);
    testing::internal::GetCapturedStderr();
    g_refuse_device_memory.store(true);
    const std::string log = present();
    g_refuse_device_memory.store(false);
    EXPECT_EQ(log,
              "[bmk] ui: ImGui Vulkan backend error 0xFFFFFFFE\n"
              "[bmk] ui: the menus cannot be set up: a Vulkan call of ImGui's back end failed with error code "
              "0xFFFFFFFE\n");
    EXPECT_EQ(menu_render_backend(), MenuRenderBackend::Unsupported);
    EXPECT_FALSE(menu_render_ready());
    EXPECT_TRUE(dedara::exit_flag_is_set());  // the runtime quits on it
    show_toast("State saved", false);
    drive_menus();
    EXPECT_EQ(present(), "");
    EXPECT_EQ(pixel(20, 20), (std::array<int, 3>{0, 0, 0}));
    dedara::clear_exit_flag_for_tests();
    dedara::reset_game_status();
}

// The Vulkan back end's pool holds the one font set, which the back end frees again: at most
// one set, one combined image sampler, the free flag and nothing chained. The shutdown
// destroys that pool.
TEST_F(MenuRenderingTest, TheMenusPoolHoldsOneFreeableFontSet) {
    g_pool_calls = PoolCalls{device->fn.vkCreateDescriptorPool, device->fn.vkDestroyDescriptorPool};
    device->fn.vkCreateDescriptorPool = recording_create_pool;
    device->fn.vkDestroyDescriptorPool = recording_destroy_pool;
    install_menu_render_hooks();
    testing::internal::CaptureStderr();
    init_menus(window, nullptr);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(present(), "[bmk] ui: Vulkan backend ready\n");
    EXPECT_EQ(g_pool_calls.created, 1);
    EXPECT_EQ(g_pool_calls.flags, VkDescriptorPoolCreateFlags(VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT));
    EXPECT_EQ(g_pool_calls.max_sets, 1u);
    EXPECT_EQ(g_pool_calls.next, nullptr);
    ASSERT_EQ(g_pool_calls.sizes.size(), 1u);
    EXPECT_EQ(g_pool_calls.sizes[0].type, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER);
    EXPECT_EQ(g_pool_calls.sizes[0].descriptorCount, 1u);
    EXPECT_TRUE(g_pool_calls.destroyed.empty());
    shutdown_menu_rendering();
    EXPECT_EQ(g_pool_calls.destroyed, (std::vector<VkDescriptorPool>{g_pool_calls.made}));
    device->fn.vkCreateDescriptorPool = g_pool_calls.create;
    device->fn.vkDestroyDescriptorPool = g_pool_calls.destroy;
}

// A pool the driver refuses leaves the menus without a back end, said with the driver's code;
// the next present tries nothing more.
TEST_F(MenuRenderingTest, ARefusedPoolLeavesTheMenusWithoutABackEnd) {
    g_pool_calls = PoolCalls{device->fn.vkCreateDescriptorPool, device->fn.vkDestroyDescriptorPool};
    g_pool_calls.pool_answer = VK_ERROR_OUT_OF_HOST_MEMORY;
    device->fn.vkCreateDescriptorPool = recording_create_pool;
    device->fn.vkDestroyDescriptorPool = recording_destroy_pool;
    install_menu_render_hooks();
    testing::internal::CaptureStderr();
    init_menus(window, nullptr);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(present(),
              "vkCreateDescriptorPool failed with error code 0xFFFFFFFF.\n"
              "[bmk] ui: unsupported graphics API, no menus\n");
    EXPECT_EQ(menu_render_backend(), MenuRenderBackend::Unsupported);
    EXPECT_FALSE(menu_render_ready());
    EXPECT_EQ(present(), "");
    EXPECT_EQ(g_pool_calls.created, 1);
    shutdown_menu_rendering();
    EXPECT_TRUE(g_pool_calls.destroyed.empty());  // no pool was made
    device->fn.vkCreateDescriptorPool = g_pool_calls.create;
    device->fn.vkDestroyDescriptorPool = g_pool_calls.destroy;
}

// Menus shown before their first frame (the back end not yet started) give the present
// nothing to draw: it starts the back end and draws nothing.
TEST_F(MenuRenderingTest, MenusShownBeforeTheirFirstFrameDrawNothing) {
    install_menu_render_hooks();
    testing::internal::CaptureStderr();
    init_menus(window, nullptr);
    testing::internal::GetCapturedStderr();
    show_toast("State saved", false);
    drive_menus();  // not ready: no frame
    ASSERT_TRUE(menus_visible());
    EXPECT_EQ(present(), "[bmk] ui: Vulkan backend ready\n");
    EXPECT_TRUE(menu_render_ready());
    EXPECT_EQ(pixel(20, 20), (std::array<int, 3>{0, 0, 0}));
}

// A device without its render interface, a list without its queue, a queue without its driver
// queue, or a list or framebuffer of another graphics API each leave the menus unsupported
// before any pool is made.
TEST_F(MenuRenderingTest, AListOrDeviceMissingAPartGivesNoBackEnd) {
    g_pool_calls = PoolCalls{device->fn.vkCreateDescriptorPool, device->fn.vkDestroyDescriptorPool};
    device->fn.vkCreateDescriptorPool = recording_create_pool;
    device->fn.vkDestroyDescriptorPool = recording_destroy_pool;
    install_menu_render_hooks();
    testing::internal::CaptureStderr();
    init_menus(window, nullptr);
    testing::internal::GetCapturedStderr();
    auto* list = static_cast<VulkanCommandList*>(commandList.get());
    VulkanInterface* const interface = device->renderInterface;
    VulkanCommandQueue* const list_queue = list->queue;
    VulkanQueue* const driver_queue = list_queue->queue;
    // Rows 3 and 4: a list or a framebuffer that is no Vulkan one (none at all here).
    for (int missing = 0; missing < 5; ++missing) {
        if (missing == 0) device->renderInterface = nullptr;
        if (missing == 1) list->queue = nullptr;
        if (missing == 2) list_queue->queue = nullptr;
        testing::internal::CaptureStderr();
        Prism::getRenderHookDraw()(missing == 3 ? nullptr : commandList.get(),
                                   missing == 4 ? nullptr : framebuffer.get());
        const std::string log = testing::internal::GetCapturedStderr();
        device->renderInterface = interface;
        list->queue = list_queue;
        list_queue->queue = driver_queue;
        EXPECT_EQ(log, "[bmk] ui: unsupported graphics API, no menus\n") << missing;
        EXPECT_EQ(menu_render_backend(), MenuRenderBackend::Unsupported) << missing;
        EXPECT_FALSE(menu_render_ready()) << missing;
        EXPECT_EQ(g_pool_calls.created, 0) << missing;
        shutdown_menu_rendering();
    }
    // With every part back the same hook starts the back end.
    EXPECT_EQ(present(), "[bmk] ui: Vulkan backend ready\n");
    EXPECT_EQ(g_pool_calls.created, 1);
    shutdown_menu_rendering();
    device->fn.vkCreateDescriptorPool = g_pool_calls.create;
    device->fn.vkDestroyDescriptorPool = g_pool_calls.destroy;
}

// The back end takes its buffers in turn, one set per frame in flight: with the two frames
// the menus give it, a frame drawn again and again makes two vertex buffers and reuses them.
TEST_F(MenuRenderingTest, TheBackEndKeepsTwoFramesInFlight) {
    install_menu_render_hooks();
    testing::internal::CaptureStderr();
    init_menus(window, nullptr);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(present(), "[bmk] ui: Vulkan backend ready\n");
    show_toast("State saved", false);
    drive_menus();
    const int before = g_vertex_buffers_made.load();
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(present(), "");
        expect_toast_drawn();
    }
    EXPECT_EQ(g_vertex_buffers_made.load() - before, 2);
}

// Every result but VK_SUCCESS is said, the positive ones (not errors, but no success either)
// too, each as an unsigned 32-bit number.
TEST_F(MenuRenderingTest, ErrorsOfTheBackEndAreLogged) {
    const struct {
        VkResult result;
        const char* said;
    } cases[] = {
        {VK_SUCCESS, ""},
        {VK_NOT_READY, "[bmk] ui: ImGui Vulkan backend error 0x1\n"},
        {VK_ERROR_OUT_OF_HOST_MEMORY, "[bmk] ui: ImGui Vulkan backend error 0xFFFFFFFF\n"},
        {VK_ERROR_DEVICE_LOST, "[bmk] ui: ImGui Vulkan backend error 0xFFFFFFFC\n"},
        {VK_SUBOPTIMAL_KHR, "[bmk] ui: ImGui Vulkan backend error 0x3B9ACDEB\n"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        report_imgui_vulkan_error(c.result);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said) << c.result;
    }
    // A shutdown before any present only clears the ready flag.
    shutdown_menu_rendering();
    EXPECT_EQ(menu_render_backend(), MenuRenderBackend::None);
}

}  // namespace
}  // namespace bmk::menus
