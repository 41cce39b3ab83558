// The graphics API and device choice with fake interfaces (Direct3D 12 does not exist here),
// the driver workaround table, hardware resolve, and the thread and cache-size derivations.
#include "prism/app/application.h"
#include "prism/app/device_choice.h"
#include "testkit/fake_render_device.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using API = Prism::RenderUserConfig::GraphicsAPI;
using ColorFormat = Prism::RenderUserConfig::InternalColorFormat;
using Resolve = Prism::RenderUserConfig::HardwareResolve;
using Prism::DeviceChoiceResult;

// The same driver version can pass or fail depending on which of these ids stands beside it: limit
// + 5 turns hardware resolve off for NVIDIA but not for Intel.
constexpr uint32_t kNVIDIA = 0x10DE;
constexpr uint32_t kIntel = 0x8086;
constexpr uint32_t kAMD = 0x1002;

// The default name matches none of the Radeon name rules, so a description built without one is
// judged by vendor and driver version alone.
rhi::RenderDeviceDescription describe(uint32_t vendor, uint64_t driver, const std::string& name = "GPU") {
    rhi::RenderDeviceDescription d;
    d.vendor = vendor;
    d.driverVersion = driver;
    d.name = name;
    return d;
}

// Interfaces per API: whether each exists and makes devices, counting what was made.
struct Backends {
    bool d3d12Interface = true;
    bool d3d12Device = true;
    bool vulkanInterface = true;
    bool vulkanDevice = true;
    // Read when a device is made, not when factory() is called, so a test has to fill it in before
    // the Direct3D 12 device is created.
    rhi::RenderDeviceDescription d3d12Description;
    bool d3d12PrefersHDR = false;
    std::vector<API> interfacesMade;

    // The returned function and the makeDevice hooks it sets hold a pointer to this object, so the
    // Backends must stay in place, neither moved nor destroyed, while either can still be called.
    Prism::RenderInterfaceFactory factory() {
        return [this](API api) -> std::unique_ptr<rhi::RenderInterface> {
            // Recorded before the null check, so a refused interface counts as an attempt too. The
            // fallback test relies on this to see Direct3D 12 tried although it has no interface.
            interfacesMade.push_back(api);
            const bool d3d12 = api == API::D3D12;
            // Every value other than D3D12 is treated as Vulkan here. The tests for refused APIs
            // therefore check that the factory is not reached at all.
            if (d3d12 ? !d3d12Interface : !vulkanInterface) {
                return nullptr;
            }
            auto iface = std::make_unique<prism_test::FakeRenderInterface>();
            // With the device flag off, makeDevice is left as it was: the interface exists but
            // yields no device, a different failure from having no interface.
            if (d3d12 ? d3d12Device : vulkanDevice) {
                // d3d12 is copied because it is a local of the factory call, which has returned by
                // the time a device is asked for.
                iface->makeDevice = [this, d3d12] {
                    auto device = std::make_unique<prism_test::FakeRenderDevice>();
                    if (d3d12) {
                        device->description = d3d12Description;
                        device->capabilities.preferHDR = d3d12PrefersHDR;
                    } else {
                        // The name is what tests look for to tell that the device came from Vulkan
                        // and not from Direct3D 12.
                        device->description = describe(0x10005, 1, "llvmpipe");
                    }
                    return device;
                };
            }
            return iface;
        };
    }
};

// Keeps the choice with its interface and device alive after the call, so a test can inspect them
// or hand the same choice on to applyDeviceWorkarounds.
struct ChoiceRun {
    DeviceChoiceResult result;
    Prism::DeviceChoice choice;
    std::string err;
};

// `first` is the API tried first, while `configured` is the user's setting and decides whether a
// fallback is allowed: D3D12 with Automatic may move to Vulkan, Vulkan with Vulkan may not.
ChoiceRun choose(Backends& backends, API first, API configured) {
    ChoiceRun run;
    run.choice.chosen = first;
    // GoogleTest allows one stderr capture at a time, so this one has to end before the function
    // returns; callers start their own afterwards.
    testing::internal::CaptureStderr();
    run.result = Prism::createInterfaceAndDevice(run.choice, configured, backends.factory());
    run.err = testing::internal::GetCapturedStderr();
    return run;
}

TEST(DeviceChoiceTest, AutomaticFallsBackOnceToTheOtherApi) {
    // Automatic on a machine without a Direct3D 12 device: Vulkan takes over.
    Backends noD3D12;
    // Only the device is missing, the interface is still made. The second half of the test removes
    // the Direct3D 12 interface instead, so both kinds of failure are met.
    noD3D12.d3d12Device = false;
    ChoiceRun run = choose(noD3D12, API::D3D12, API::Automatic);
    EXPECT_EQ(run.result, DeviceChoiceResult::Success);
    EXPECT_EQ(run.err, "Unable to initialize a D3D12 device. Falling back to Vulkan.\n");
    EXPECT_EQ(run.choice.chosen, API::Vulkan);
    ASSERT_NE(run.choice.device, nullptr);
    EXPECT_EQ(run.choice.device->getDescription().name, "llvmpipe");

    // Under Wine Vulkan comes first; its failure tries Direct3D 12 once, and nothing more.
    Backends neither;
    neither.vulkanDevice = false;
    neither.d3d12Interface = false;
    run = choose(neither, API::Vulkan, API::Automatic);
    EXPECT_EQ(run.err, "Unable to initialize a Vulkan device. Falling back to D3D12.\n");
    // The choice stays on the API tried last even though that failed too; it does not return to
    // the first one.
    EXPECT_EQ(run.choice.chosen, API::D3D12);
    EXPECT_EQ(run.choice.renderInterface, nullptr);
    EXPECT_EQ(neither.interfacesMade, (std::vector<API>{API::Vulkan, API::D3D12}));
}

TEST(DeviceChoiceTest, ExplicitApisGetNoFallbackAndUnknownOnesAreRefused) {
    Backends noVulkanDevice;
    noVulkanDevice.vulkanDevice = false;
    ChoiceRun run = choose(noVulkanDevice, API::Vulkan, API::Vulkan);
    EXPECT_EQ(run.result, DeviceChoiceResult::Success);  // the caller reports the missing device
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.choice.renderInterface, nullptr);
    EXPECT_EQ(run.choice.device, nullptr);

    Backends any;
    run = choose(any, API::Metal, API::Metal);
    EXPECT_EQ(run.result, DeviceChoiceResult::UnsupportedGraphicsAPI);
    EXPECT_EQ(run.err, "Metal is not supported on this platform. Please select a different Graphics API.\n");
    // A value outside the named APIs takes a different path from Metal: same result, but another
    // message.
    run = choose(any, API(7), API(7));
    EXPECT_EQ(run.result, DeviceChoiceResult::UnsupportedGraphicsAPI);
    EXPECT_EQ(run.err, "Unknown Graphics API specified in configuration.\n");
    // Both refused runs share this Backends, so the empty list shows that neither got as far as
    // making an interface.
    EXPECT_TRUE(any.interfacesMade.empty());
}

TEST(DeviceChoiceTest, WorkaroundTable) {
    struct Case {
        const char* what;
        rhi::RenderDeviceDescription description;
        API configured;
        ColorFormat colorFormat;
        bool prefersHDR;
        bool fallsBack;
    };
    // Each constant is the first version accepted: one below it falls back, the value itself does
    // not. The NVIDIA limit counts only under Automatic, the Intel and AMD ones also when D3D12
    // was chosen explicitly.
    const uint64_t intel = 0x1F000000650844ull;
    const uint64_t nvidia = 0x1E0000000E1D5Bull;
    const uint64_t amd = 0x1800142B080005ull;
    // Higher than the general AMD limit, so amd90 - 1 passes that one and falls back only because
    // of the RX 90 name. Under Automatic an RX 90 falls back even at this version.
    const uint64_t amd90 = 0x200000794103EDull;
    const Case cases[] = {
        {"Intel one below, explicit", describe(kIntel, intel - 1), API::D3D12, ColorFormat::Automatic, false, true},
        {"Intel at the limit", describe(kIntel, intel), API::D3D12, ColorFormat::Automatic, false, false},
        {"NVIDIA one below, automatic", describe(kNVIDIA, nvidia - 1), API::Automatic, ColorFormat::Automatic, false,
         true},
        {"NVIDIA one below, explicit", describe(kNVIDIA, nvidia - 1), API::D3D12, ColorFormat::Automatic, false, false},
        {"NVIDIA at the limit", describe(kNVIDIA, nvidia), API::Automatic, ColorFormat::Automatic, false, false},
        {"AMD one below, explicit", describe(kAMD, amd - 1), API::D3D12, ColorFormat::Standard, false, true},
        {"RX 90 explicit at its driver", describe(kAMD, amd90, "AMD Radeon RX 9070"), API::D3D12,
         ColorFormat::Automatic, false, false},
        {"RX 90 explicit below its driver", describe(kAMD, amd90 - 1, "AMD Radeon RX 9070"), API::D3D12,
         ColorFormat::Automatic, false, true},
        {"RX 90 automatic", describe(kAMD, amd90, "AMD Radeon RX 9070"), API::Automatic, ColorFormat::Automatic, false,
         true},
        {"RX 7 preferring HDR", describe(kAMD, amd, "AMD Radeon RX 7900"), API::Automatic, ColorFormat::Automatic, true,
         true},
        {"RX 7 (TM) preferring HDR", describe(kAMD, amd, "AMD Radeon(TM) RX 7600"), API::Automatic,
         ColorFormat::Automatic, true, true},
        {"RX 7 with standard colour", describe(kAMD, amd, "AMD Radeon RX 7900"), API::Automatic, ColorFormat::Standard,
         true, false},
        {"RX 7 without HDR preference", describe(kAMD, amd, "AMD Radeon RX 7900"), API::Automatic,
         ColorFormat::Automatic, false, false},
        {"RX 7 explicit", describe(kAMD, amd, "AMD Radeon RX 7900"), API::D3D12, ColorFormat::Automatic, true, false},
        {"names are case-sensitive", describe(kAMD, amd, "amd radeon rx 7900"), API::Automatic,
         ColorFormat::Automatic, true, false},
        {"other vendors", describe(0x5143, 0), API::Automatic, ColorFormat::Automatic, true, false},
    };
    // The RX 7 rows change one condition at a time: the fallback needs the Automatic API, the
    // Automatic colour format, the HDR preference and the exact spelling of the name together.
    for (const Case& c : cases) {
        EXPECT_EQ(Prism::deviceNeedsVulkanFallback(c.description, c.configured, c.colorFormat, c.prefersHDR),
                  c.fallsBack)
            << c.what;
    }
}

TEST(DeviceChoiceTest, HardwareResolveOnNVIDIADrivers) {
    // The switch lies one below this number, as if version + 1 were compared with it: limit - 2
    // gives limit - 1, still under, while limit - 1 gives limit and turns the resolve off. For the
    // largest version the sum is 0, which is under again.
    const uint64_t limit = 0x200000000F19BFull;
    EXPECT_TRUE(Prism::deviceUsesHardwareResolve(describe(kNVIDIA, limit - 2), API::D3D12, Resolve::Automatic));
    EXPECT_FALSE(Prism::deviceUsesHardwareResolve(describe(kNVIDIA, limit - 1), API::D3D12, Resolve::Automatic));
    EXPECT_FALSE(Prism::deviceUsesHardwareResolve(describe(kNVIDIA, limit + 5), API::D3D12, Resolve::Automatic));
    // The 64-bit sum wraps: the largest version counts as before the limit.
    EXPECT_TRUE(Prism::deviceUsesHardwareResolve(describe(kNVIDIA, ~0ull), API::D3D12, Resolve::Automatic));
    // An explicit setting wins over the driver version in both directions: Enabled past the limit,
    // Disabled before it.
    EXPECT_TRUE(Prism::deviceUsesHardwareResolve(describe(kNVIDIA, limit + 5), API::D3D12, Resolve::Enabled));
    EXPECT_FALSE(Prism::deviceUsesHardwareResolve(describe(kNVIDIA, limit - 2), API::D3D12, Resolve::Disabled));
    // The same driver that loses the resolve under D3D12 keeps it under Vulkan.
    EXPECT_TRUE(Prism::deviceUsesHardwareResolve(describe(kNVIDIA, limit + 5), API::Vulkan, Resolve::Automatic));
    // The driver limit is NVIDIA's only.
    EXPECT_TRUE(Prism::deviceUsesHardwareResolve(describe(kIntel, limit + 5), API::D3D12, Resolve::Automatic));
}

TEST(DeviceChoiceTest, AWorkaroundReplacesTheDeviceByAVulkanOneOrFails) {
    struct Case {
        bool vulkanInterface;
        bool vulkanDevice;
        DeviceChoiceResult result;
        const char* err;
    };
    const Case cases[] = {
        {true, true, DeviceChoiceResult::Success, ""},
        {false, true, DeviceChoiceResult::GraphicsAPIFailed, "Unable to initialize graphics API.\n"},
        {true, false, DeviceChoiceResult::NoCompatibleDevice, "Unable to find compatible graphics device.\n"},
    };
    for (const Case& c : cases) {
        Backends backends;
        // Version 1 is far below the Intel limit, and that limit holds for an explicit D3D12 too,
        // so the workaround applies in every case of the table.
        backends.d3d12Description = describe(kIntel, 1);
        backends.vulkanInterface = c.vulkanInterface;
        backends.vulkanDevice = c.vulkanDevice;
        // Switching Vulkan off does not disturb this step: D3D12 is configured explicitly and its
        // device works, so only the later workaround meets the missing parts.
        ChoiceRun run = choose(backends, API::D3D12, API::D3D12);
        ASSERT_NE(run.choice.device, nullptr);
        // The Direct3D 12 device and interface are both gone before the Vulkan interface is made.
        bool oldOnesGone = false;
        // Kept in a named variable because `watching` refers to it and calls it later.
        const Prism::RenderInterfaceFactory made = backends.factory();
        // Looks at the choice at the moment the replacement interface is requested, since
        // afterwards the pointers may be filled again. If the factory were not called, oldOnesGone
        // would stay false and the test would fail.
        const Prism::RenderInterfaceFactory watching = [&](API api) {
            oldOnesGone = run.choice.device == nullptr && run.choice.renderInterface == nullptr;
            return made(api);
        };
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const DeviceChoiceResult result =
            Prism::applyDeviceWorkarounds(run.choice, API::D3D12, ColorFormat::Automatic, watching);
        EXPECT_TRUE(oldOnesGone);
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, c.result);
        // Expected in the failing cases as well: the message announces the attempt, not its
        // success.
        EXPECT_EQ(out, "Falling back to Vulkan due to device workaround.\n");
        EXPECT_EQ(err, c.err);
        // The failing cases leave no replacement device whose description could be read.
        if (c.result == DeviceChoiceResult::Success) {
            EXPECT_EQ(run.choice.chosen, API::Vulkan);
            EXPECT_EQ(run.choice.device->getDescription().name, "llvmpipe");
        }
    }

    // A Vulkan choice is never tested.
    Backends vulkan;
    ChoiceRun run = choose(vulkan, API::Vulkan, API::Vulkan);
    // Backends lets a test set only the Direct3D 12 description, so the finished Vulkan device is
    // changed directly. Under D3D12 this description would force a fallback; here success and an
    // empty stdout show that nothing happened.
    static_cast<prism_test::FakeRenderDevice*>(run.choice.device.get())->description = describe(kIntel, 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Prism::applyDeviceWorkarounds(run.choice, API::Vulkan, ColorFormat::Automatic, vulkan.factory()),
              DeviceChoiceResult::Success);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(DeviceChoiceTest, ThreadCounts) {
    struct Case {
        uint32_t threads, compile, pipeline, stream;
    };
    // The expected counts follow threads / 2, threads - 2 and threads / 4, each at least 1. For 5
    // threads that is 2, 3 and 1 (5 / 4 rounds down to 1); for 3 it is 1, 1 and 0 raised to 1.
    const Case cases[] = {{1, 1, 1, 1}, {2, 1, 1, 1}, {3, 1, 1, 1}, {4, 2, 2, 1}, {5, 2, 3, 1}, {8, 4, 6, 2}, {16, 8, 14, 4}};
    for (const Case& c : cases) {
        const Prism::ApplicationThreadCounts counts = Prism::applicationThreadCounts(c.threads);
        EXPECT_EQ(counts.compileThreads, c.compile) << c.threads;
        EXPECT_EQ(counts.pipelineThreads, c.pipeline) << c.threads;
        EXPECT_EQ(counts.streamWorkers, c.stream) << c.threads;
    }
}

// The replacement pool's limit: two thirds of the dedicated video memory (rounded down), at
// least 512 MiB.
TEST(DeviceChoiceTest, TextureCacheLimit) {
    const uint64_t MiB = 1ull << 20;
    const uint64_t GiB = 1ull << 30;
    struct Case {
        uint64_t dedicated, limit;
    };
    // The rows around 768 MiB pin the rounding byte by byte: 2 extra bytes add 4/3, cut to 1, and
    // 3 extra bytes add exactly 2.
    const Case cases[] = {
        {6 * GiB, 4 * GiB},
        {12 * GiB, 8 * GiB},
        {600 * MiB, 512 * MiB},      // two thirds is 400 MiB: the floor
        {0, 512 * MiB},              // no dedicated memory reported
        {768 * MiB, 512 * MiB},      // two thirds is exactly the floor
        {768 * MiB + 1, 512 * MiB},  // 512 MiB and two thirds of a byte
        {768 * MiB + 2, 512 * MiB + 1},
        {768 * MiB + 3, 512 * MiB + 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Prism::textureCacheLimitFor(c.dedicated), c.limit) << c.dedicated;
    }
}

}  // namespace
