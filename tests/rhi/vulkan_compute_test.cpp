// A device on the software driver: its description, buffer uploads and read-backs, a compute
// shader with push constants and a descriptor set, timestamps and memory pools.
#include "testkit/vulkan_fixture.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "rhi_testing/shaders.h"

#include <numeric>
#include <vector>

namespace rhi_test {
namespace {

using namespace rhi;

// Most expectations here are read from the instance, the physical device or a helper function, so
// the test holds on whatever limits and extensions the driver reports. What it fixes outright is
// what a software device must be: type CPU, no raytracing and SPIR-V shaders.
TEST_F(VulkanDeviceTest, DescribesTheSoftwareDevice) {
    EXPECT_EQ(renderInterface->getCapabilities().shaderFormat, RenderShaderFormat::SPIRV);
    ASSERT_FALSE(renderInterface->getDeviceNames().empty());

    const RenderDeviceDescription& description = device->getDescription();
    EXPECT_NE(description.name, "Unknown");
    // The device made by the fixture must be the first one listed. A change in how devices are
    // listed or chosen shows up here.
    EXPECT_EQ(description.name, renderInterface->getDeviceNames().front());
    EXPECT_EQ(description.type, RenderDeviceType::CPU);
    EXPECT_GT(description.dedicatedVideoMemory, 0u);

    const RenderDeviceCapabilities& capabilities = device->getCapabilities();
    EXPECT_TRUE(capabilities.resolveModes);
    EXPECT_FALSE(capabilities.raytracing);
    EXPECT_FALSE(capabilities.raytracingStateUpdate);
    // This compares the capability with the helper applied to the reported memory, so it checks
    // the wiring alone. The limit itself is checked by the table that follows.
    EXPECT_EQ(capabilities.preferHDR, vulkanPrefersHDR(description.dedicatedVideoMemory));
    // More than 512 MiB of dedicated memory, at the limit and one past.
    for (const auto& [memory, prefers] : {std::pair{0ull, false}, {0x1FFFFFFFull, false}, {0x20000000ull, false},
                                          {0x20000001ull, true}, {0x20100000ull, true}, {0x200000000ull, true}}) {
        // 0x20000000 is 536870912 bytes, exactly 512 MiB, and still gives false, so the comparison
        // is strict. 0x200000000 (8 GiB) has all its low 32 bits clear: a size cut to 32 bits
        // would become 0 and give false.
        EXPECT_EQ(vulkanPrefersHDR(memory), prefers) << std::hex << memory;
    }

    EXPECT_EQ(device->getSampleCountsSupported(RenderFormat::D16_UNORM),
              device->physicalDeviceProperties.limits.framebufferDepthSampleCounts);
    EXPECT_EQ(device->getSampleCountsSupported(RenderFormat::R8G8B8A8_UNORM),
              device->physicalDeviceProperties.limits.framebufferColorSampleCounts);
    EXPECT_TRUE(device->getSampleCountsSupported(RenderFormat::R8G8B8A8_UNORM) & RenderSampleCount::COUNT_1);
    // Each depth format alone takes the depth limits, any other format the colour ones (limits
    // that differ, in place of the device's own).
    const VkPhysicalDeviceLimits kept = device->physicalDeviceProperties.limits;
    // The two masks differ on purpose: depth is 1 | 2 = 3 and colour is 1 | 8 = 9, the numbers in
    // the table below. If the driver gave both kinds the same counts, reading the wrong limit
    // would go unnoticed.
    device->physicalDeviceProperties.limits.framebufferDepthSampleCounts = VK_SAMPLE_COUNT_1_BIT | VK_SAMPLE_COUNT_2_BIT;
    device->physicalDeviceProperties.limits.framebufferColorSampleCounts = VK_SAMPLE_COUNT_1_BIT | VK_SAMPLE_COUNT_8_BIT;
    for (const auto& [format, counts] : {std::pair{RenderFormat::D32_FLOAT, 3u}, {RenderFormat::D32_FLOAT_S8_UINT, 3u},
                                         {RenderFormat::D16_UNORM, 3u}, {RenderFormat::R32_FLOAT, 9u},
                                         {RenderFormat::R8G8B8A8_UNORM, 9u}}) {
        EXPECT_EQ(device->getSampleCountsSupported(format), counts) << int(format);
    }
    // The loop above uses EXPECT, not ASSERT, so a mismatch still reaches this line and the rest
    // of the test sees the driver's limits again.
    device->physicalDeviceProperties.limits = kept;

    // Sample locations are known when the device has their extension: its properties are asked
    // for then.
    uint32_t count = 0;
    // The usual Vulkan pair of calls: with a null array the driver writes the number of
    // extensions, and the second call fills an array of that size.
    renderInterface->fn.vkEnumerateDeviceExtensionProperties(device->physicalDevice, nullptr, &count, nullptr);
    std::vector<VkExtensionProperties> extensions(count);
    renderInterface->fn.vkEnumerateDeviceExtensionProperties(device->physicalDevice, nullptr, &count, extensions.data());
    const bool locations = std::any_of(extensions.begin(), extensions.end(), [](const VkExtensionProperties& e) {
        // extensionName is a character array, so it is wrapped in a string to compare the text and
        // not the addresses.
        return std::string(e.extensionName) == VK_EXT_SAMPLE_LOCATIONS_EXTENSION_NAME;
    });
    EXPECT_EQ(capabilities.sampleLocations, locations);
    // A grid width of 0 is what the properties hold when they were not asked for. Comparing with
    // the flag checks both directions: filled with the extension, left at 0 without it.
    EXPECT_EQ(device->sampleLocationProperties.maxSampleLocationGridSize.width != 0, locations);
}

TEST_F(VulkanDeviceTest, AnUnknownPreferredNameStillGivesTheBestDevice) {
    // The name is a preference and not a condition: a name that matches nothing must not make
    // creation fail, and the choice must end at the same device as the fixture's.
    auto other = renderInterface->createDevice("no such device");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->getDescription().name, device->getDescription().name);
}

// The queue families a stand-in reports, and the queue requests of the device creation it
// then refuses.
struct QueueCalls {
    // Set by a test before it creates a device; reportFamilies answers from this list, and a
    // family's index is its place in it.
    std::vector<VkQueueFamilyProperties> families;
    struct Request {
        uint32_t family, count;
        // Copied out of the create info, whose array belongs to the caller and need not outlive
        // the call.
        std::vector<float> priorities;
    };
    // Kept in the order the create info lists them, so a test can check the order as well as the
    // contents.
    std::vector<Request> requests;
    // Counted so that a second attempt after the refusal would be noticed.
    int creations = 0;
};
QueueCalls queueCalls;

// Follows Vulkan's two-call protocol. With a null array it gives the number of families; otherwise
// *count comes in as the room available and goes out as the number written. With three families
// and room for two, two are copied and *count stays 2.
void VKAPI_CALL reportFamilies(VkPhysicalDevice, uint32_t* count, VkQueueFamilyProperties* properties) {
    if (properties == nullptr) {
        *count = static_cast<uint32_t>(queueCalls.families.size());
        return;
    }
    *count = std::min(*count, static_cast<uint32_t>(queueCalls.families.size()));
    std::copy_n(queueCalls.families.begin(), *count, properties);
}

// Notes what was asked for and fails without touching the output handle or calling the driver, so
// families that do not exist on the real device can be requested freely. The error is -3, which
// printed as 32 bits is the 0xFFFFFFFD looked for in the message.
VkResult VKAPI_CALL refuseDevice(VkPhysicalDevice, const VkDeviceCreateInfo* info, const VkAllocationCallbacks*,
                                 VkDevice*) {
    queueCalls.creations++;
    for (uint32_t i = 0; i < info->queueCreateInfoCount; i++) {
        const VkDeviceQueueCreateInfo& queue = info->pQueueCreateInfos[i];
        EXPECT_EQ(queue.sType, VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO);
        queueCalls.requests.push_back({queue.queueFamilyIndex, queue.queueCount,
                                       std::vector<float>(queue.pQueuePriorities,
                                                          queue.pQueuePriorities + queue.queueCount)});
    }
    return VK_ERROR_INITIALIZATION_FAILED;
}

// The remaining fields, such as the timestamp bits and the transfer granularity, stay 0.
VkQueueFamilyProperties familyOf(VkQueueFlags flags, uint32_t count) {
    VkQueueFamilyProperties props = {};
    props.queueFlags = flags;
    props.queueCount = count;
    return props;
}

// Each chosen family is asked for once, in family order, for its queues up to 4, each of
// priority 1.0; a refused creation is reported with the driver's answer and gives no device.
TEST_F(VulkanDeviceTest, TheChosenFamiliesAreAskedForTheirQueues) {
    const VkQueueFlags all = VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT;
    const VkQueueFlags compute = VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT;
    const VkQueueFlags transfer = VK_QUEUE_TRANSFER_BIT;
    using Requests = std::vector<std::pair<uint32_t, uint32_t>>;  // family, queue count
    // Each row pairs the families reported with the requests expected. Rows with 2, 4, 5 and 16
    // queues surround the cap: min(2, 4) = 2, min(4, 4) = 4, and both 5 and 16 come down to 4.
    const struct {
        std::vector<VkQueueFamilyProperties> families;
        Requests requests;
    } rows[] = {
        {{familyOf(all, 16), familyOf(compute, 1), familyOf(transfer, 1)}, {{0, 4}, {1, 1}, {2, 1}}},
        {{familyOf(all, 2)}, {{0, 2}}},
        {{familyOf(all, 4)}, {{0, 4}}},
        {{familyOf(all, 5)}, {{0, 4}}},
        // The copy family is picked before the direct one in family order: still asked in order.
        {{familyOf(transfer, 3), familyOf(all, 1)}, {{0, 3}, {1, 1}}},
        // A family nothing picks is not asked for.
        {{familyOf(all, 1), familyOf(VK_QUEUE_GRAPHICS_BIT, 8), familyOf(compute, 4)}, {{0, 1}, {2, 4}}},
        // A driver that reports no family at all (none does): the picks fall back to family 0,
        // which does not exist, and nothing is asked for.
        {{}, {}},
    };
    // Kept so that the driver's functions can be put back in the table at the end.
    const PFN_vkGetPhysicalDeviceQueueFamilyProperties driverFamilies =
        renderInterface->fn.vkGetPhysicalDeviceQueueFamilyProperties;
    const PFN_vkCreateDevice driverCreate = renderInterface->fn.vkCreateDevice;
    // The fixture's own device already exists at this point, so the swap affects just the devices
    // created in the loop.
    renderInterface->fn.vkGetPhysicalDeviceQueueFamilyProperties = &reportFamilies;
    renderInterface->fn.vkCreateDevice = &refuseDevice;
    int row = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(row++);
        // Without a fresh record, requests and creations of the previous row would be counted
        // again.
        queueCalls = {};
        queueCalls.families = r.families;
        // The refusal is reported on stderr, so the output is captured around the creation alone
        // and searched afterwards. The capture ends before the expectations, so their messages are
        // not swallowed.
        testing::internal::CaptureStderr();
        auto refused = renderInterface->createDevice("");
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(refused, nullptr);
        // (The driver may say things of its own while the device is made.)
        EXPECT_NE(said.find("vkCreateDevice failed with error code 0xFFFFFFFD.\n"), std::string::npos) << said;
        EXPECT_EQ(queueCalls.creations, 1);
        Requests asked;
        for (const auto& request : queueCalls.requests) {
            asked.emplace_back(request.family, request.count);
            // Comparing with a vector of request.count ones checks the length and the values
            // together.
            EXPECT_EQ(request.priorities, std::vector<float>(request.count, 1.0f));
        }
        // Compares order too: requests for families 1 and then 0 would fail even with the right
        // counts.
        EXPECT_EQ(asked, r.requests);
    }
    // Nothing in the loop returns early, as every check there is an EXPECT, so the table gets its
    // driver functions back even after a failed row.
    renderInterface->fn.vkGetPhysicalDeviceQueueFamilyProperties = driverFamilies;
    renderInterface->fn.vkCreateDevice = driverCreate;
}

// A stand-in that puts a copy-only and a compute-only family before the driver's one family:
// the device is made on the driver with only the driver family's request, at the driver's
// index, and the queues of the others are fetched as the driver's first.
struct FamilyShift {
    PFN_vkGetPhysicalDeviceQueueFamilyProperties families = nullptr;
    PFN_vkCreateDevice create = nullptr;
    PFN_vkGetDeviceProcAddr deviceProcAddr = nullptr;
    PFN_vkGetDeviceQueue deviceQueue = nullptr;
};
FamilyShift familyShift;

void VKAPI_CALL reportShiftedFamilies(VkPhysicalDevice physicalDevice, uint32_t* count,
                                      VkQueueFamilyProperties* properties) {
    // Room for one family is all that is offered, so the driver writes its first family and
    // nothing past this single struct.
    uint32_t driverCount = 1;
    VkQueueFamilyProperties driverFamily = {};
    familyShift.families(physicalDevice, &driverCount, &driverFamily);
    driverFamily.queueCount = 2;  // the second stands for the first
    // The list is rebuilt on every call, so the counting call and the filling call agree. The
    // driver's family lands at index 2, the number createShifted and the test rely on.
    queueCalls.families = {familyOf(VK_QUEUE_TRANSFER_BIT, 1), familyOf(VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT, 1),
                           driverFamily};
    reportFamilies(physicalDevice, count, properties);
}

// Translates the request from the reported numbering to the driver's. Every request is noted, but
// the ones for families 0 and 1 are dropped, because the driver does not have them as reported;
// family 2 becomes the driver's family 0.
VkResult VKAPI_CALL createShifted(VkPhysicalDevice physicalDevice, const VkDeviceCreateInfo* info,
                                  const VkAllocationCallbacks* allocator, VkDevice* device) {
    std::vector<VkDeviceQueueCreateInfo> queues;
    for (uint32_t i = 0; i < info->queueCreateInfoCount; i++) {
        VkDeviceQueueCreateInfo queue = info->pQueueCreateInfos[i];
        queueCalls.requests.push_back({queue.queueFamilyIndex, queue.queueCount, {}});
        if (queue.queueFamilyIndex == 2) {
            queue.queueFamilyIndex = 0;
            // The second queue of the family is invented, so one is asked for. The priority
            // pointer is left as it was, and the driver then reads its first entry alone.
            queue.queueCount = 1;
            queues.push_back(queue);
        }
    }
    // A shallow copy: extensions, features and the pNext chain still point at the caller's data,
    // which lives through the call, as does the local list of queues.
    VkDeviceCreateInfo shifted = *info;
    shifted.queueCreateInfoCount = static_cast<uint32_t>(queues.size());
    shifted.pQueueCreateInfos = queues.data();
    return familyShift.create(physicalDevice, &shifted, allocator, device);
}

// Filled by getShiftedQueue in the order of the calls, with the numbers the device used before
// they are translated.
std::vector<std::pair<uint32_t, uint32_t>> fetchedQueues;  // family, index

void VKAPI_CALL getShiftedQueue(VkDevice device, uint32_t family, uint32_t index, VkQueue* queue) {
    fetchedQueues.emplace_back(family, index);
    // Whatever was asked for, the driver is asked for family 0, index 0, the one queue it was
    // created with. All the queues of the shifted device therefore carry the same handle.
    familyShift.deviceQueue(device, 0, 0, queue);
}

PFN_vkVoidFunction VKAPI_CALL shiftedProcAddr(VkDevice device, const char* name) {
    if (std::strcmp(name, "vkGetDeviceQueue") == 0) {
        familyShift.deviceQueue = reinterpret_cast<PFN_vkGetDeviceQueue>(familyShift.deviceProcAddr(device, name));
        return reinterpret_cast<PFN_vkVoidFunction>(&getShiftedQueue);
    }
    return familyShift.deviceProcAddr(device, name);
}

// A stand-in feature query: the driver's answer with every optional feature the device
// looks at said to be there, but for the one a row takes away.
enum Feature {
    // Each value names one feature that a row can take away; kNoFeature matches none of them and
    // gives the row in which everything is there.
    kPartiallyBound, kVariableCount, kRuntimeArray, kScalarLayout, kPresentId, kPresentWait,
    kNullDescriptor, kBufferAddress, kRaytracingPipeline, kAccelerationStructure, kUint8Index, kNoFeature
};
struct FeatureCalls {
    PFN_vkGetPhysicalDeviceFeatures2 driver = nullptr;
    PFN_vkEnumerateDeviceExtensionProperties driverExtensions = nullptr;
    Feature missing = kNoFeature;
    // The structure types seen in the feature query and those linked to the device creation. As
    // sets they ignore the order of the chain and records that are asked about more than once.
    std::set<VkStructureType> queried, linked;
};
FeatureCalls featureCalls;

void VKAPI_CALL reportFeatures(VkPhysicalDevice physicalDevice, VkPhysicalDeviceFeatures2* features) {
    // The driver must answer first: it writes the same records, and would overwrite the answers
    // set below if it were called afterwards.
    featureCalls.driver(physicalDevice, features);
    // True for every feature but the missing one. With missing = kPresentId, has(kPresentId) is
    // false and has(kPresentWait) stays true, so one half of a pair can be absent alone.
    auto has = [](Feature f) { return featureCalls.missing == f ? VK_FALSE : VK_TRUE; };
    // Every record in a pNext chain begins with its type and the next pointer, so the chain can be
    // walked through the base struct and each record cast once its type is known.
    for (auto* next = static_cast<VkBaseOutStructure*>(features->pNext); next != nullptr; next = next->pNext) {
        featureCalls.queried.insert(next->sType);
        switch (next->sType) {
            case VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DESCRIPTOR_INDEXING_FEATURES: {
                auto* f = reinterpret_cast<VkPhysicalDeviceDescriptorIndexingFeatures*>(next);
                // These three belong to one record, so taking away any one of them has to leave
                // the whole record out. The other members keep the driver's answer.
                f->descriptorBindingPartiallyBound = has(kPartiallyBound);
                f->descriptorBindingVariableDescriptorCount = has(kVariableCount);
                f->runtimeDescriptorArray = has(kRuntimeArray);
                break;
            }
            case VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SCALAR_BLOCK_LAYOUT_FEATURES:
                reinterpret_cast<VkPhysicalDeviceScalarBlockLayoutFeatures*>(next)->scalarBlockLayout = has(kScalarLayout);
                break;
            case VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PRESENT_ID_FEATURES_KHR:
                reinterpret_cast<VkPhysicalDevicePresentIdFeaturesKHR*>(next)->presentId = has(kPresentId);
                break;
            case VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PRESENT_WAIT_FEATURES_KHR:
                reinterpret_cast<VkPhysicalDevicePresentWaitFeaturesKHR*>(next)->presentWait = has(kPresentWait);
                break;
            case VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ROBUSTNESS_2_FEATURES_EXT:
                reinterpret_cast<VkPhysicalDeviceRobustness2FeaturesEXT*>(next)->nullDescriptor = has(kNullDescriptor);
                break;
            case VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_BUFFER_DEVICE_ADDRESS_FEATURES:
                reinterpret_cast<VkPhysicalDeviceBufferDeviceAddressFeatures*>(next)->bufferDeviceAddress =
                    has(kBufferAddress);
                break;
            case VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_TRACING_PIPELINE_FEATURES_KHR:
                reinterpret_cast<VkPhysicalDeviceRayTracingPipelineFeaturesKHR*>(next)->rayTracingPipeline =
                    has(kRaytracingPipeline);
                break;
            case VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ACCELERATION_STRUCTURE_FEATURES_KHR:
                reinterpret_cast<VkPhysicalDeviceAccelerationStructureFeaturesKHR*>(next)->accelerationStructure =
                    has(kAccelerationStructure);
                break;
            case VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_INDEX_TYPE_UINT8_FEATURES_EXT:
                reinterpret_cast<VkPhysicalDeviceIndexTypeUint8FeaturesEXT*>(next)->indexTypeUint8 = has(kUint8Index);
                break;
            // Records not handled here keep the driver's answer but have already been noted as
            // queried, so the test still expects them to be handed on.
            default:
                break;
        }
    }
}

// The driver's extensions and those of the features it lacks, so that every record is asked about.
VkResult VKAPI_CALL reportMoreExtensions(VkPhysicalDevice physicalDevice, const char* layer, uint32_t* count,
                                         VkExtensionProperties* properties) {
    // The driver's list is read in full on every call, whatever room the caller has, because the
    // total depends on which of the names below it already contains.
    uint32_t driverCount = 0;
    featureCalls.driverExtensions(physicalDevice, layer, &driverCount, nullptr);
    std::vector<VkExtensionProperties> all(driverCount);
    featureCalls.driverExtensions(physicalDevice, layer, &driverCount, all.data());
    for (const char* name : {VK_EXT_DESCRIPTOR_INDEXING_EXTENSION_NAME, VK_KHR_PRESENT_ID_EXTENSION_NAME,
                             VK_KHR_PRESENT_WAIT_EXTENSION_NAME, VK_KHR_RAY_TRACING_PIPELINE_EXTENSION_NAME,
                             VK_KHR_ACCELERATION_STRUCTURE_EXTENSION_NAME, VK_EXT_SCALAR_BLOCK_LAYOUT_EXTENSION_NAME,
                             VK_EXT_ROBUSTNESS_2_EXTENSION_NAME, VK_KHR_BUFFER_DEVICE_ADDRESS_EXTENSION_NAME,
                             VK_EXT_INDEX_TYPE_UINT8_EXTENSION_NAME}) {
        // A name the driver already lists is not added again, so the result has no duplicates and
        // keeps the driver's version number for it.
        const bool known = std::any_of(all.begin(), all.end(),
                                       [name](const VkExtensionProperties& e) { return std::strcmp(e.extensionName, name) == 0; });
        if (!known) {
            VkExtensionProperties extra = {};
            // Copies at most one character less than the array holds; the struct was zeroed, so
            // the name stays terminated.
            std::strncpy(extra.extensionName, name, VK_MAX_EXTENSION_NAME_SIZE - 1);
            extra.specVersion = 1;
            all.push_back(extra);
        }
    }
    // The counting call must include the added names, or the caller would make its array too small
    // and the added ones, which come last, would be cut off.
    if (properties == nullptr) {
        *count = static_cast<uint32_t>(all.size());
        return VK_SUCCESS;
    }
    *count = std::min(*count, static_cast<uint32_t>(all.size()));
    std::copy_n(all.begin(), *count, properties);
    return VK_SUCCESS;
}

VkResult VKAPI_CALL refuseDeviceNotingFeatures(VkPhysicalDevice, const VkDeviceCreateInfo* info,
                                               const VkAllocationCallbacks*, VkDevice*) {
    // Notes the type of everything linked to the create info. The test compares this set for
    // equality, so any further structure put on the creation chain makes it fail unless it was
    // also part of the feature query.
    for (auto* next = static_cast<const VkBaseInStructure*>(info->pNext); next != nullptr; next = next->pNext) {
        featureCalls.linked.insert(next->sType);
    }
    return VK_ERROR_INITIALIZATION_FAILED;
}

// A feature record the device asked about is handed on to the device it makes only when every
// feature of it the device needs is there: each of those taken away alone leaves its record
// (both records, for the features that go in pairs) out and every other one in. The
// portability record goes whenever it was asked about. (Records of extensions the driver here
// lacks are said to be there too; the device is refused before any reaches the driver.)
TEST_F(VulkanDeviceTest, AFeatureRecordIsHandedOnOnlyWithEveryFeatureItNeeds) {
    // Maps the feature taken away to the records that must then be left out. With nine records
    // asked about, losing kRuntimeArray leaves eight, losing kPresentWait leaves seven because the
    // present id record goes with it, and kNoFeature leaves all nine.
    const std::map<Feature, std::vector<VkStructureType>> dropped = {
        {kPartiallyBound, {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DESCRIPTOR_INDEXING_FEATURES}},
        {kVariableCount, {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DESCRIPTOR_INDEXING_FEATURES}},
        {kRuntimeArray, {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DESCRIPTOR_INDEXING_FEATURES}},
        {kScalarLayout, {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SCALAR_BLOCK_LAYOUT_FEATURES}},
        {kPresentId, {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PRESENT_ID_FEATURES_KHR,
                      VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PRESENT_WAIT_FEATURES_KHR}},
        {kPresentWait, {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PRESENT_ID_FEATURES_KHR,
                        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PRESENT_WAIT_FEATURES_KHR}},
        {kNullDescriptor, {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ROBUSTNESS_2_FEATURES_EXT}},
        {kBufferAddress, {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_BUFFER_DEVICE_ADDRESS_FEATURES}},
        {kRaytracingPipeline, {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_TRACING_PIPELINE_FEATURES_KHR,
                               VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ACCELERATION_STRUCTURE_FEATURES_KHR}},
        {kAccelerationStructure, {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_TRACING_PIPELINE_FEATURES_KHR,
                                  VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ACCELERATION_STRUCTURE_FEATURES_KHR}},
        {kUint8Index, {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_INDEX_TYPE_UINT8_FEATURES_EXT}},
        {kNoFeature, {}},
    };
    const auto driverFeatures = renderInterface->fn.vkGetPhysicalDeviceFeatures2;
    const auto driverCreate = renderInterface->fn.vkCreateDevice;
    const auto driverExtensions = renderInterface->fn.vkEnumerateDeviceExtensionProperties;
    // The device asks about a feature record when its extension is listed, so the extension list
    // has to be replaced along with the feature query for all records to come into play.
    renderInterface->fn.vkEnumerateDeviceExtensionProperties = &reportMoreExtensions;
    renderInterface->fn.vkGetPhysicalDeviceFeatures2 = &reportFeatures;
    renderInterface->fn.vkCreateDevice = &refuseDeviceNotingFeatures;
    std::set<VkStructureType> allQueried;
    for (const auto& [missing, records] : dropped) {
        SCOPED_TRACE(int(missing));
        featureCalls = {};
        // Needed after each reset: reportFeatures and reportMoreExtensions call through these
        // pointers.
        featureCalls.driver = driverFeatures;
        featureCalls.driverExtensions = driverExtensions;
        featureCalls.missing = missing;
        // Captured to keep the expected refusals out of the test output; the text is not examined,
        // as the error message is covered by the queue family test.
        testing::internal::CaptureStderr();
        auto refused = renderInterface->createDevice("");
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(refused, nullptr);
        // Starts from what was really asked about instead of a fixed list, so a record this table
        // does not mention is expected to be handed on. Erasing a type that was not queried does
        // nothing, which is why the total is checked at the end: a record nobody asked about would
        // otherwise pass its row unnoticed.
        std::set<VkStructureType> expected = featureCalls.queried;
        for (const VkStructureType record : records) {
            expected.erase(record);
        }
        EXPECT_EQ(featureCalls.linked, expected);
        // Gathers the queried types over all rows for the final count of nine.
        allQueried.insert(featureCalls.queried.begin(), featureCalls.queried.end());
    }
    renderInterface->fn.vkGetPhysicalDeviceFeatures2 = driverFeatures;
    renderInterface->fn.vkCreateDevice = driverCreate;
    renderInterface->fn.vkEnumerateDeviceExtensionProperties = driverExtensions;
    // Every record but portability's (which the driver here has no extension for) was asked about.
    EXPECT_EQ(allQueried.size(), 9u);
}

// Direct work goes to the family picked for it, compute and copy work to theirs: with the
// copy-only family first and the compute-only one second, direct work takes family 2,
// compute work family 1 and copy work family 0.
TEST_F(VulkanDeviceTest, EachKindOfQueueUsesTheFamilyPickedForIt) {
    // A reference, so the assignments below change the table that createDevice uses and not a
    // copy.
    rhi::VulkanInstanceFunctions& ifn = renderInterface->fn;
    // The order follows the fields of FamilyShift. The last one stays null until the new device
    // looks up vkGetDeviceQueue.
    familyShift = {ifn.vkGetPhysicalDeviceQueueFamilyProperties, ifn.vkCreateDevice, ifn.vkGetDeviceProcAddr, nullptr};
    ifn.vkGetPhysicalDeviceQueueFamilyProperties = &reportShiftedFamilies;
    ifn.vkCreateDevice = &createShifted;
    ifn.vkGetDeviceProcAddr = &shiftedProcAddr;
    // Both records are global and may hold entries from an earlier test or repetition.
    queueCalls = {};
    fetchedQueues.clear();
    auto created = renderInterface->createDevice("");
    ifn.vkGetPhysicalDeviceQueueFamilyProperties = familyShift.families;
    ifn.vkCreateDevice = familyShift.create;
    ifn.vkGetDeviceProcAddr = familyShift.deviceProcAddr;
    ASSERT_NE(created, nullptr);
    auto* shifted = static_cast<rhi::VulkanDevice*>(created.get());
    // Slots 0, 1 and 2 belong to direct, compute and copy work, the same pairing as the rows at
    // the end of the test. The reported order is the reverse, so using the slot number as the
    // family would fail for direct and copy work.
    EXPECT_EQ(shifted->queueFamilyIndices[0], 2u);
    EXPECT_EQ(shifted->queueFamilyIndices[1], 1u);
    EXPECT_EQ(shifted->queueFamilyIndices[2], 0u);
    // An ASSERT, because the lines below index into the list. The requests are those the device
    // made, noted before createShifted translated them.
    ASSERT_EQ(queueCalls.requests.size(), 3u);
    EXPECT_EQ(queueCalls.requests[0].family, 0u);
    EXPECT_EQ(queueCalls.requests[0].count, 1u);
    EXPECT_EQ(queueCalls.requests[1].family, 1u);
    EXPECT_EQ(queueCalls.requests[1].count, 1u);
    EXPECT_EQ(queueCalls.requests[2].family, 2u);
    // Family 2 reports two queues, below the cap of 4, so both are asked for.
    EXPECT_EQ(queueCalls.requests[2].count, 2u);
    // Every queue asked for is fetched, each family's in order.
    EXPECT_EQ(fetchedQueues, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}, {1, 0}, {2, 0}, {2, 1}}));
    ASSERT_EQ(shifted->queueFamilies.size(), 3u);
    ASSERT_EQ(shifted->queueFamilies[2].queues.size(), 2u);
    // The second queue has a real handle although the driver made just one, because
    // getShiftedQueue answers each fetch with the first.
    EXPECT_NE(shifted->queueFamilies[2].queues[1].vk, VK_NULL_HANDLE);
    const struct {
        rhi::RenderCommandListType type;
        uint32_t family;
    } rows[] = {
        {rhi::RenderCommandListType::DIRECT, 2},
        {rhi::RenderCommandListType::COMPUTE, 1},
        {rhi::RenderCommandListType::COPY, 0},
    };
    // Checks that the picked indices are really used when a queue is created, and not merely
    // stored.
    for (const auto& r : rows) {
        SCOPED_TRACE(static_cast<int>(r.type));
        auto made = shifted->createCommandQueue(r.type);
        EXPECT_EQ(static_cast<rhi::VulkanCommandQueue*>(made.get())->familyIndex, r.family);
    }
}

PFN_vkGetPhysicalDeviceMemoryProperties driverMemoryProperties = nullptr;

// The driver's heaps and two more that no memory type uses: a device-local one of 1 TiB and
// a larger one that is not device-local.
void VKAPI_CALL reportMoreHeaps(VkPhysicalDevice physicalDevice, VkPhysicalDeviceMemoryProperties* properties) {
    // The driver fills in its heaps first and the new ones go after them, so the heap indices in
    // its memory types still point at the right heaps.
    driverMemoryProperties(physicalDevice, properties);
    const uint32_t n = properties->memoryHeapCount;
    properties->memoryHeaps[n] = {1ull << 40, VK_MEMORY_HEAP_DEVICE_LOCAL_BIT};
    // This heap carries a flag, just not the device-local one. Code that took any flagged heap, or
    // simply the largest, would report 2 TiB instead of 1 TiB.
    properties->memoryHeaps[n + 1] = {2ull << 40, VK_MEMORY_HEAP_MULTI_INSTANCE_BIT};
    properties->memoryHeapCount = n + 2;
}

// The device's video memory is its largest device-local heap, wherever it comes among the
// heaps; a heap that is not device-local does not count however large it is.
TEST_F(VulkanDeviceTest, VideoMemoryIsTheLargestDeviceLocalHeap) {
    driverMemoryProperties = renderInterface->fn.vkGetPhysicalDeviceMemoryProperties;
    renderInterface->fn.vkGetPhysicalDeviceMemoryProperties = &reportMoreHeaps;
    auto created = renderInterface->createDevice("");
    // Restored before the assertion that could leave the test early.
    renderInterface->fn.vkGetPhysicalDeviceMemoryProperties = driverMemoryProperties;
    ASSERT_NE(created, nullptr);
    // The expected size needs more than 32 bits, so a total cut short on the way would show as
    // well.
    EXPECT_EQ(created->getDescription().dedicatedVideoMemory, 1ull << 40);
    // 1 TiB lies far above the 512 MiB limit, so the preference must follow from the heap that was
    // picked.
    EXPECT_TRUE(created->getCapabilities().preferHDR);
}

// Sends data from an upload buffer through device memory to a read-back buffer. Each copy sits
// between barriers that declare the next use of the buffers, because the commands in a list are
// not otherwise ordered in how they see memory.
TEST_F(VulkanDeviceTest, UploadsABufferAndReadsItBack) {
    std::vector<uint32_t> data(1000);
    // Element i holds 7 + i, so each value is unique and a piece that lands in the wrong place
    // cannot go unnoticed.
    std::iota(data.begin(), data.end(), 7u);
    const uint64_t size = data.size() * sizeof(uint32_t);
    auto upload = uploadBuffer(data.data(), size);
    auto gpu = device->createBuffer(RenderBufferDesc::DefaultBuffer(size, RenderBufferFlag::STORAGE));
    auto readback = device->createBuffer(RenderBufferDesc::ReadbackBuffer(size));

    commandList->begin();
    RenderBufferBarrier toCopyDest[] = {{gpu.get(), RenderBufferAccess::WRITE}};
    commandList->barriers(RenderBarrierStage::COPY, toCopyDest, 1, nullptr, 0);
    // Two halves through offsets, so both references' offsets count.
    commandList->copyBufferRegion({gpu.get(), 0}, {upload.get(), 0}, size / 2);
    // The buffer is 4000 bytes, so this half starts at byte 2000, element 500, which must read
    // back as 507. With the source offset ignored it would read 7.
    commandList->copyBufferRegion({gpu.get(), size / 2}, {upload.get(), size / 2}, size / 2);
    // The buffer just written becomes a source and the read-back buffer a destination; declaring
    // both in one call makes the earlier writes visible to the copy below.
    RenderBufferBarrier toCopySource[] = {{gpu.get(), RenderBufferAccess::READ},
                                          {readback.get(), RenderBufferAccess::WRITE}};
    commandList->barriers(RenderBarrierStage::COPY, toCopySource, 2, nullptr, 0);
    commandList->copyBuffer(readback.get(), gpu.get());
    // Makes the copied bytes available for reading on the CPU after the submission is done.
    RenderBufferBarrier toHost[] = {{readback.get(), RenderBufferAccess::READ}};
    commandList->barriers(RenderBarrierStage::COPY, toHost, 1, nullptr, 0);
    // The wait has to come before the mapping: until the work is finished the read-back buffer has
    // no settled contents. It also lets the buffers be destroyed at the end of the test.
    submitAndWait();

    const auto* mapped = static_cast<const uint32_t*>(readback->map());
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(std::vector<uint32_t>(mapped, mapped + data.size()), data);
    readback->unmap();
}

TEST_F(VulkanDeviceTest, RunsAComputeShaderAndTimesIt) {
    constexpr uint32_t kCount = 1000;
    constexpr uint32_t kMultiplier = 3;
    // Element i holds 100 + i, which together with the index added by the shader gives each output
    // its own value.
    std::vector<uint32_t> input(kCount);
    std::iota(input.begin(), input.end(), 100u);
    const uint64_t size = kCount * sizeof(uint32_t);

    auto upload = uploadBuffer(input.data(), size);
    auto inputBuffer = device->createBuffer(RenderBufferDesc::DefaultBuffer(size, RenderBufferFlag::STORAGE));
    // The shader writes to this buffer, so it has unordered access on top of the storage flag; the
    // input is just read and goes without it.
    auto outputBuffer = device->createBuffer(
        RenderBufferDesc::DefaultBuffer(size, RenderBufferFlag::STORAGE | RenderBufferFlag::UNORDERED_ACCESS));
    auto readback = device->createBuffer(RenderBufferDesc::ReadbackBuffer(size));

    // The output is binding 0 and the input binding 1, one descriptor each, which must agree with
    // the shader. The descriptions below hold pointers to these arrays, so they have to stay alive
    // until the layout and the set are made.
    const RenderDescriptorRange ranges[] = {
        {RenderDescriptorRangeType::READ_WRITE_STRUCTURED_BUFFER, 0, 1},
        {RenderDescriptorRangeType::STRUCTURED_BUFFER, 1, 1},
    };
    RenderDescriptorSetDesc setDesc;
    setDesc.descriptorRanges = ranges;
    setDesc.descriptorRangesCount = 2;
    RenderPushConstantRange pushRange;
    // Room for two 32-bit values, the multiplier and the element count pushed before the dispatch.
    pushRange.size = 8;
    pushRange.stageFlags = RenderShaderStageFlag::COMPUTE;
    RenderPipelineLayoutDesc layoutDesc;
    layoutDesc.pushConstantRanges = &pushRange;
    layoutDesc.pushConstantRangesCount = 1;
    layoutDesc.descriptorSetDescs = &setDesc;
    layoutDesc.descriptorSetDescsCount = 1;
    auto layout = device->createPipelineLayout(layoutDesc);
    // Made from the same description as the layout, so the set is compatible with it when it is
    // bound.
    auto descriptorSet = device->createDescriptorSet(setDesc);
    // With one descriptor in each range, the index here equals the binding: 0 for the output, 1
    // for the input.
    descriptorSet->setBuffer(0, outputBuffer.get());
    descriptorSet->setBuffer(1, inputBuffer.get());

    const rhi_testing::ShaderCode code = rhi_testing::computeScaleShader();
    auto shader = device->createShader(code.data, code.size, code.entryPoint, RenderShaderFormat::SPIRV);
    RenderComputePipelineDesc pipelineDesc;
    pipelineDesc.pipelineLayout = layout.get();
    pipelineDesc.computeShader = shader.get();
    auto pipeline = device->createComputePipeline(pipelineDesc);
    ASSERT_NE(static_cast<VulkanComputePipeline*>(pipeline.get())->vk, VK_NULL_HANDLE);
    // A compute pipeline has no named shader groups to look up, so any name gives index 0.
    EXPECT_EQ(pipeline->getProgram("anything").programIndex, 0u);

    auto queryPool = device->createQueryPool(2);
    ASSERT_EQ(queryPool->getCount(), 2u);

    commandList->begin();
    // Vulkan requires a query to be reset before it is written, so this precedes both timestamps.
    commandList->resetQueryPool(queryPool.get(), 0, 2);
    RenderBufferBarrier toCopyDest[] = {{inputBuffer.get(), RenderBufferAccess::WRITE}};
    commandList->barriers(RenderBarrierStage::COPY, toCopyDest, 1, nullptr, 0);
    commandList->copyBufferRegion({inputBuffer.get()}, {upload.get()}, size);
    // Makes the upload visible to the shader and prepares the output for its writes. Without it
    // the dispatch could read the input before the copy has arrived.
    RenderBufferBarrier toCompute[] = {{inputBuffer.get(), RenderBufferAccess::READ},
                                       {outputBuffer.get(), RenderBufferAccess::WRITE}};
    commandList->barriers(RenderBarrierStage::COMPUTE, toCompute, 2, nullptr, 0);
    commandList->writeTimestamp(queryPool.get(), 0);
    commandList->setPipeline(pipeline.get());
    commandList->setComputePipelineLayout(layout.get());
    // The order is part of the agreement with the shader: multiplier first, count second.
    const uint32_t constants[2] = {kMultiplier, kCount};
    commandList->setComputePushConstants(0, constants);
    commandList->setComputeDescriptorSet(descriptorSet.get(), 0);
    // Rounds up to whole groups of 64: (1000 + 63) / 64 = 16, which covers 1024 elements. Plain
    // division would give 15 groups, or 960, and leave the last 40 elements unwritten.
    commandList->dispatch((kCount + 63) / 64, 1, 1);
    commandList->writeTimestamp(queryPool.get(), 1);
    // The shader's writes have to be finished and visible before the copy reads them; the
    // read-back buffer becomes writable in the same step.
    RenderBufferBarrier toCopy[] = {{outputBuffer.get(), RenderBufferAccess::READ},
                                    {readback.get(), RenderBufferAccess::WRITE}};
    commandList->barriers(RenderBarrierStage::COPY, toCopy, 2, nullptr, 0);
    commandList->copyBuffer(readback.get(), outputBuffer.get());
    RenderBufferBarrier toHost[] = {{readback.get(), RenderBufferAccess::READ}};
    commandList->barriers(RenderBarrierStage::COPY, toHost, 1, nullptr, 0);
    submitAndWait();

    const auto* mapped = static_cast<const uint32_t*>(readback->map());
    ASSERT_NE(mapped, nullptr);
    for (uint32_t i = 0; i < kCount; i++) {
        // For i = 2 the input is 102 and the output must be 102 * 3 + 2 = 308. The added index
        // shows that each element was handled at its own position. An ASSERT stops at the first
        // wrong element instead of reporting up to a thousand.
        ASSERT_EQ(mapped[i], input[i] * kMultiplier + i) << "at " << i;
    }
    readback->unmap();

    // Fetches the timestamps into the pool, so it must follow the wait and precede getResults.
    queryPool->queryResults();
    const uint64_t* times = queryPool->getResults();
    // Equal times are allowed, as the clock may not advance between two timestamps on a short run.
    EXPECT_GE(times[1], times[0]);
}

TEST_F(VulkanDeviceTest, ReusesOneCommandListAndFenceForSeveralSubmissions) {
    // Shared by all rounds, so each round writes over the values of the one before.
    auto readback = device->createBuffer(RenderBufferDesc::ReadbackBuffer(16));
    for (uint32_t round = 1; round <= 3; round++) {
        const uint32_t values[4] = {round, round, round, round};
        // A new buffer each round, destroyed when the round ends; that is allowed because
        // submitAndWait has returned by then and nothing still reads from it.
        auto upload = uploadBuffer(values, sizeof(values));
        commandList->begin();
        RenderBufferBarrier toCopy[] = {{readback.get(), RenderBufferAccess::WRITE}};
        commandList->barriers(RenderBarrierStage::COPY, toCopy, 1, nullptr, 0);
        commandList->copyBuffer(readback.get(), upload.get());
        RenderBufferBarrier toHost[] = {{readback.get(), RenderBufferAccess::READ}};
        commandList->barriers(RenderBarrierStage::COPY, toHost, 1, nullptr, 0);
        submitAndWait();
        const auto* mapped = static_cast<const uint32_t*>(readback->map());
        ASSERT_NE(mapped, nullptr);
        // The last of the four values must carry this round's number. If a submission were skipped
        // or the wait returned too early, the previous number could still be there, such as 1 in
        // round 2.
        EXPECT_EQ(mapped[3], round);
        readback->unmap();
    }
}

struct FreedMemory {
    PFN_vkFreeMemory driver = nullptr;
    // Handles in the order they were freed, so a test can tell which blocks went and when.
    std::vector<VkDeviceMemory> freed;
};
FreedMemory freedMemory;

void VKAPI_CALL catchFreeMemory(VkDevice device, VkDeviceMemory memory, const VkAllocationCallbacks* callbacks) {
    freedMemory.freed.push_back(memory);
    // Still passes the call on, so the memory is really released and the driver's bookkeeping
    // stays right.
    freedMemory.driver(device, memory, callbacks);
}

TEST_F(VulkanDeviceTest, PoolsHoldBuffersAndTexturesSideBySide) {
    RenderPoolDesc poolDesc;
    poolDesc.heapType = RenderHeapType::DEFAULT;
    // With a single block permitted, the three resources below can be created only if they all fit
    // into it.
    poolDesc.maxBlockCount = 1;
    auto pool = device->createPool(poolDesc);
    ASSERT_NE(static_cast<VulkanPool*>(pool.get())->vk, nullptr);

    auto buffer = pool->createBuffer(RenderBufferDesc::DefaultBuffer(4096, RenderBufferFlag::VERTEX));
    // Created between the two buffers, so that an image lies among linear resources in one block,
    // where Vulkan may demand extra spacing between the two kinds.
    auto texture = pool->createTexture(RenderTextureDesc::Texture2D(64, 64, 1, RenderFormat::R8G8B8A8_UNORM));
    auto second = pool->createBuffer(RenderBufferDesc::DefaultBuffer(4096, RenderBufferFlag::VERTEX));
    auto* vkBuffer = static_cast<VulkanBuffer*>(buffer.get());
    auto* vkTexture = static_cast<VulkanTexture*>(texture.get());
    auto* vkSecond = static_cast<VulkanBuffer*>(second.get());
    ASSERT_NE(vkBuffer->vk, VK_NULL_HANDLE);
    ASSERT_NE(vkTexture->vk, VK_NULL_HANDLE);
    ASSERT_NE(vkSecond->vk, VK_NULL_HANDLE);
    // One block: all three share its memory without overlapping.
    EXPECT_EQ(vkBuffer->allocationInfo.deviceMemory, vkTexture->allocationInfo.deviceMemory);
    EXPECT_EQ(vkBuffer->allocationInfo.deviceMemory, vkSecond->allocationInfo.deviceMemory);
    const VulkanAllocationInfo* infos[] = {&vkBuffer->allocationInfo, &vkTexture->allocationInfo,
                                           &vkSecond->allocationInfo};
    for (int a = 0; a < 3; a++) {
        for (int b = a + 1; b < 3; b++) {
            // Ranges run from offset up to but not including offset + size, so neighbours may
            // touch: 0 to 4096 and a start at 4096 count as apart. Either of the two may come
            // first, hence both comparisons.
            const bool apart = infos[a]->offset + infos[a]->size <= infos[b]->offset ||
                               infos[b]->offset + infos[b]->size <= infos[a]->offset;
            EXPECT_TRUE(apart) << a << " and " << b << " overlap";
        }
    }

    // The pool keeps its block while it lives, and gives it back when it goes.
    const VkDeviceMemory block = vkBuffer->allocationInfo.deviceMemory;
    // Swapped in the device's own table after the allocations are made, with the list cleared so
    // that it holds just the frees from here on. The block's handle was copied above, since the
    // buffer it is read from is about to go.
    freedMemory.driver = device->fn.vkFreeMemory;
    freedMemory.freed.clear();
    device->fn.vkFreeMemory = &catchFreeMemory;
    // The resources go before the pool, because their memory is part of its block.
    buffer.reset();
    texture.reset();
    second.reset();
    // Even with nothing left in it the block stays allocated, ready for the next resource.
    EXPECT_TRUE(freedMemory.freed.empty());
    pool.reset();
    // Restored after the pool is gone, as its destruction is the call to be caught.
    device->fn.vkFreeMemory = freedMemory.driver;
    // Comparing whole lists demands exactly one free, of exactly this block: a leak gives an empty
    // list and a second free a longer one.
    EXPECT_EQ(freedMemory.freed, std::vector<VkDeviceMemory>{block});
}

TEST_F(VulkanDeviceTest, MappingsOfOneBlockAreCounted) {
    // Two small upload buffers share a block; mapping one and then the other, and
    // unmapping in either order, keeps both pointers valid.
    auto first = device->createBuffer(RenderBufferDesc::UploadBuffer(256));
    auto second = device->createBuffer(RenderBufferDesc::UploadBuffer(256));
    // Vulkan does not allow memory that is mapped to be mapped again, so buffers in one block have
    // to share a mapping and count its users. Here the count goes to 1 and then to 2.
    auto* a = static_cast<uint8_t*>(first->map());
    auto* b = static_cast<uint8_t*>(second->map());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    a[0] = 1;
    // The count falls from 2 to 1, so the block must stay mapped for the second buffer.
    first->unmap();
    // Writes the last byte of the buffer; if the unmap above had ended the shared mapping, this
    // pointer would no longer be valid.
    b[255] = 2;  // still mapped
    // Back to 2 users. The byte written before the unmap must still be there, which also shows
    // that the buffer maps to the same place again.
    auto* again = static_cast<uint8_t*>(first->map());
    EXPECT_EQ(again[0], 1);
    first->unmap();
    // The last user leaves and the count reaches 0. This time the first buffer was released before
    // the second, after being mapped later.
    second->unmap();
}

TEST_F(VulkanDeviceTest, CommittedBuffersGetMemoryOfTheirOwn) {
    RenderBufferDesc desc = RenderBufferDesc::DefaultBuffer(1024, RenderBufferFlag::VERTEX);
    auto shared1 = device->createBuffer(desc);
    auto shared2 = device->createBuffer(desc);
    // The flag is the one difference between the descriptions, so a separate block can come from
    // nothing else.
    desc.committed = true;
    auto committed = device->createBuffer(desc);
    const auto& info1 = static_cast<VulkanBuffer*>(shared1.get())->allocationInfo;
    const auto& info2 = static_cast<VulkanBuffer*>(shared2.get())->allocationInfo;
    const auto& infoC = static_cast<VulkanBuffer*>(committed.get())->allocationInfo;
    // The two plain buffers are the control: without them, different memory for the third would
    // prove little, since every buffer might have had its own.
    EXPECT_EQ(info1.deviceMemory, info2.deviceMemory);
    EXPECT_NE(infoC.deviceMemory, info1.deviceMemory);
    // Memory that holds a single resource is used from its start.
    EXPECT_EQ(infoC.offset, 0u);
}

// The same for textures: two share a block, a committed one has memory of its own.
TEST_F(VulkanDeviceTest, CommittedTexturesGetMemoryOfTheirOwn) {
    // At 8 by 8 texels of 4 bytes the texture holds 256 bytes, small enough for two to fit in one
    // block.
    RenderTextureDesc desc = RenderTextureDesc::Texture2D(8, 8, 1, RenderFormat::R8G8B8A8_UNORM);
    auto shared1 = device->createTexture(desc);
    auto shared2 = device->createTexture(desc);
    desc.committed = true;
    auto committed = device->createTexture(desc);
    const auto& info1 = static_cast<VulkanTexture*>(shared1.get())->allocationInfo;
    const auto& info2 = static_cast<VulkanTexture*>(shared2.get())->allocationInfo;
    const auto& infoC = static_cast<VulkanTexture*>(committed.get())->allocationInfo;
    EXPECT_EQ(info1.deviceMemory, info2.deviceMemory);
    // Sharing a block must still mean separate places in it, which the offsets show.
    EXPECT_NE(info2.offset, info1.offset);
    EXPECT_NE(infoC.deviceMemory, info1.deviceMemory);
    EXPECT_EQ(infoC.offset, 0u);
}

}  // namespace
}  // namespace rhi_test
