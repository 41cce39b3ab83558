// The Vulkan interface (loader, instance, device list) and device (choice, features,
// queues, memory allocator, capabilities).
// The portability-subset records are declared with the provisional extensions.
#define VK_ENABLE_BETA_EXTENSIONS
#include "vulkan_common.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <set>
#include <unordered_set>

namespace rhi {

namespace {

// Whether an instance or device creation was refused for want of memory: the start-up then
// names the memory that ran short rather than the drivers.
std::atomic<bool> g_creationRanOutOfMemory{false};

// Called after a failed instance or device creation. The flag is only ever raised, so one memory
// failure stays visible through vulkanCreationRanOutOfMemory even if a later attempt fails for
// another reason. Other error codes leave it as it was.
void noteCreationResult(VkResult res) {
    if (res == VK_ERROR_OUT_OF_HOST_MEMORY || res == VK_ERROR_OUT_OF_DEVICE_MEMORY) {
        g_creationRanOutOfMemory.store(true);
    }
}

// The interface constructor copies this set and strikes off each name the loader reports; anything
// left over stops the start-up. The instance is later given pointers into these strings, which
// last for the whole run.
const std::unordered_set<std::string> requiredInstanceExtensions = {
    VK_KHR_SURFACE_EXTENSION_NAME,
};

// Surfaces of the windowing systems SDL may run on; a window's surface needs the one of
// the system in use.
const std::unordered_set<std::string> optionalInstanceExtensions = {
    "VK_KHR_xlib_surface",
    "VK_KHR_xcb_surface",
    "VK_KHR_wayland_surface",
};

// A device without the swapchain extension cannot present, so the device constructor gives up on
// it rather than trying another one.
const std::unordered_set<std::string> requiredDeviceExtensions = {
    VK_KHR_SWAPCHAIN_EXTENSION_NAME,
};

// Each of these that the chosen device reports is enabled. The device constructor's hasExtension
// knows only names from this list, so a new extension must be added here before a test for it can
// succeed. Enabling an extension does not turn on its features; those are chosen separately
// through the feature records.
const std::unordered_set<std::string> optionalDeviceExtensions = {
    VK_EXT_DESCRIPTOR_INDEXING_EXTENSION_NAME,
    VK_EXT_SCALAR_BLOCK_LAYOUT_EXTENSION_NAME,
    VK_EXT_ROBUSTNESS_2_EXTENSION_NAME,
    VK_KHR_BUFFER_DEVICE_ADDRESS_EXTENSION_NAME,
    VK_KHR_SAMPLER_MIRROR_CLAMP_TO_EDGE_EXTENSION_NAME,
    VK_KHR_ACCELERATION_STRUCTURE_EXTENSION_NAME,
    VK_KHR_RAY_TRACING_PIPELINE_EXTENSION_NAME,
    VK_KHR_PIPELINE_LIBRARY_EXTENSION_NAME,
    VK_KHR_DEFERRED_HOST_OPERATIONS_EXTENSION_NAME,
    VK_EXT_SAMPLE_LOCATIONS_EXTENSION_NAME,
    VK_EXT_LOAD_STORE_OP_NONE_EXTENSION_NAME,
    VK_KHR_PRESENT_ID_EXTENSION_NAME,
    VK_KHR_PRESENT_WAIT_EXTENSION_NAME,
    VK_GOOGLE_DISPLAY_TIMING_EXTENSION_NAME,
    VK_KHR_PORTABILITY_SUBSET_EXTENSION_NAME,
    // 8-bit index buffers.
    VK_EXT_INDEX_TYPE_UINT8_EXTENSION_NAME,
};

// Requested only when the debug options ask for it. On a machine where the layer is not installed,
// vkCreateInstance then fails with VK_ERROR_LAYER_NOT_PRESENT.
const char* const kValidationLayerName = "VK_LAYER_KHRONOS_validation";

// The priorities array in the device constructor has this size and spells out four values. Raising
// the limit without adding values there would give the extra queues priority 0.
constexpr uint32_t kMaxQueuesPerFamily = 4;

// Ranks the kinds of device, higher being better. Kinds that fall to the default score 0, which in
// chooseVulkanPhysicalDevice is not enough to win without a matching name.
int deviceTypeScore(VkPhysicalDeviceType type) {
    switch (type) {
        case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return 4;
        case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return 3;
        case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: return 2;
        case VK_PHYSICAL_DEVICE_TYPE_CPU: return 1;
        default: return 0;
    }
}

// Relies on Vulkan numbering its device types without gaps from OTHER (0) to CPU (4). Both the
// list of names and the device choice use this test, so a device that cannot be chosen is not
// offered either.
bool isKnownDeviceType(VkPhysicalDeviceType type) {
    return type >= VK_PHYSICAL_DEVICE_TYPE_OTHER && type <= VK_PHYSICAL_DEVICE_TYPE_CPU;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Pure choice logic
// ---------------------------------------------------------------------------------------

int chooseVulkanPhysicalDevice(const std::vector<VulkanPhysicalDeviceCandidate>& candidates,
                               const std::string& preferredDeviceName) {
    // Returns an index into candidates, or -1 when none qualifies. The highest score wins and the
    // earlier device wins a tie: integrated, discrete, discrete gives index 1. A device with the
    // preferred name is taken whatever its score and ends the search, so it beats better devices
    // on either side of it. If no name matches, the choice by score stands.
    int chosen = -1;
    int bestScore = 0;
    for (size_t i = 0; i < candidates.size(); i++) {
        const VulkanPhysicalDeviceCandidate& candidate = candidates[i];
        if (!isKnownDeviceType(candidate.type)) {
            continue;
        }
        const int score = deviceTypeScore(candidate.type);
        const bool preferred = candidate.name == preferredDeviceName;
        // Starting from a best score of 0, this also rejects a device scoring 0 unless it carries
        // the preferred name.
        if (bestScore >= score && !preferred) {
            continue;
        }
        chosen = static_cast<int>(i);
        bestScore = score;
        if (preferred) {
            break;
        }
    }
    return chosen;
}

// The limit is 512 MiB and is exclusive: a heap of exactly 536,870,912 bytes does not qualify.
bool vulkanPrefersHDR(uint64_t dedicatedVideoMemory) { return dedicatedVideoMemory > 0x20000000ull; }

std::array<uint32_t, 3> pickVulkanQueueFamilies(const std::vector<VkQueueFamilyProperties>& families) {
    // Slot 0 needs graphics, compute and transfer, slot 1 compute and transfer, slot 2 transfer
    // alone. For each slot the family with the fewest capabilities that still covers the mask
    // wins, which steers work to dedicated hardware. With family 0 offering all three, family 1
    // compute and transfer, and family 2 transfer, the picks are 0, 1, 2. A device with a single
    // family gets 0, 0, 0.
    const VkQueueFlags masks[3] = {
        VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT,
        VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT,
        VK_QUEUE_TRANSFER_BIT,
    };
    std::array<uint32_t, 3> picks = {0, 0, 0};
    std::set<uint32_t> chosen;
    for (int slot = 0; slot < 3; slot++) {
        int pick = -1;
        for (uint32_t i = 0; i < families.size(); i++) {
            if ((families[i].queueFlags & masks[slot]) != masks[slot]) {
                continue;
            }
            if (pick < 0) {
                pick = static_cast<int>(i);
                continue;
            }
            const int candidateBits = std::popcount(families[i].queueFlags);
            const int pickBits = std::popcount(families[pick].queueFlags);
            bool replace = candidateBits < pickBits;
            // Between equally specialised families, the one with more queues wins, or one that no
            // earlier slot has taken. If families 1 and 2 both offer compute and transfer with one
            // queue each, slot 1 takes family 1 and slot 2 then moves on to family 2.
            if (candidateBits == pickBits) {
                replace = families[i].queueCount > families[pick].queueCount ||
                          (chosen.count(pick) > 0 && chosen.count(i) == 0);
            }
            if (replace) {
                pick = static_cast<int>(i);
            }
        }
        // A slot that no family satisfies falls back to family 0, so the result always holds three
        // numbers. With an empty family list that 0 is not a valid index, which the device
        // constructor checks before using it.
        picks[slot] = pick < 0 ? 0 : static_cast<uint32_t>(pick);
        chosen.insert(picks[slot]);
    }
    return picks;
}

// ---------------------------------------------------------------------------------------
// Interface
// ---------------------------------------------------------------------------------------

VulkanInterface::VulkanInterface(const VulkanDebugOptions& debugOptions) : debugOptions(debugOptions) {
    // The constructor runs in a fixed order: load the library, fetch the global functions, check
    // extensions, create the instance, fetch its functions, list the devices. Each fatal problem
    // prints a message and returns with no instance, and createVulkanInterface recognises failure
    // by that null handle.
    appInfo.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    appInfo.pApplicationName = "rhi";
    appInfo.applicationVersion = VK_MAKE_VERSION(1, 0, 0);
    appInfo.pEngineName = "rhi";
    appInfo.engineVersion = VK_MAKE_VERSION(1, 0, 0);
    appInfo.apiVersion = VK_API_VERSION_1_2;

    // The versioned name belongs to the runtime package; the plain one is often present only with
    // development files, so it is the second try. RTLD_LOCAL keeps the loader's symbols from
    // clashing with those of other libraries in the process.
    loaderLibrary = dlopen("libvulkan.so.1", RTLD_NOW | RTLD_LOCAL);
    if (loaderLibrary == nullptr) {
        loaderLibrary = dlopen("libvulkan.so", RTLD_NOW | RTLD_LOCAL);
    }
    if (loaderLibrary == nullptr) {
        reportVulkanError("volkInitialize", VK_ERROR_INITIALIZATION_FAILED);
        return;
    }

    // This is the one symbol taken from the library directly. Every other Vulkan function is
    // obtained through it or through the device's counterpart.
    global.vkGetInstanceProcAddr =
        reinterpret_cast<PFN_vkGetInstanceProcAddr>(dlsym(loaderLibrary, "vkGetInstanceProcAddr"));
    if (global.vkGetInstanceProcAddr == nullptr) {
        reportVulkanError("volkInitialize", VK_ERROR_INITIALIZATION_FAILED);
        return;
    }
// Functions that work before an instance exists are looked up with a null instance. The list macro
// expands this once per name, using the name both as the member and as the string to look up.
#define RHI_LOAD_GLOBAL(name) \
    global.name = reinterpret_cast<PFN_##name>(global.vkGetInstanceProcAddr(VK_NULL_HANDLE, #name));
    RHI_VK_GLOBAL_FUNCTIONS(RHI_LOAD_GLOBAL)
#undef RHI_LOAD_GLOBAL

    uint32_t extensionCount = 0;
    // The first call asks for the count and the second fills the array. The second call also
    // writes back how many entries it filled, so the array is cut to that number afterwards.
    global.vkEnumerateInstanceExtensionProperties(nullptr, &extensionCount, nullptr);
    std::vector<VkExtensionProperties> availableExtensions(extensionCount);
    global.vkEnumerateInstanceExtensionProperties(nullptr, &extensionCount, availableExtensions.data());
    availableExtensions.resize(extensionCount);

    std::unordered_set<std::string> missingRequired = requiredInstanceExtensions;
    std::vector<std::string> optionalFound;
    for (const VkExtensionProperties& props : availableExtensions) {
        const std::string name = props.extensionName;
        missingRequired.erase(name);
        if (optionalInstanceExtensions.count(name) > 0) {
            optionalFound.push_back(name);
        }
    }

    if (!missingRequired.empty()) {
        for (const std::string& name : missingRequired) {
            fprintf(stderr, "Missing required extension: %s.\n", name.c_str());
        }
        fprintf(stderr, "Unable to create instance. Required extensions are missing.\n");
        return;
    }

    std::vector<const char*> enabledExtensions;
    for (const std::string& name : requiredInstanceExtensions) {
        enabledExtensions.push_back(name.c_str());
    }
    // The pointers refer to the strings inside optionalFound, so that vector must not change
    // between here and vkCreateInstance.
    for (const std::string& name : optionalFound) {
        enabledExtensions.push_back(name.c_str());
    }

    std::vector<const char*> enabledLayers;
    // One record serves twice. Chained to the instance's create info it covers messages raised
    // while the instance itself is created or destroyed, when no messenger can exist; later it
    // creates the messenger for everything in between.
    VkDebugUtilsMessengerCreateInfoEXT messengerInfo = {};
    messengerInfo.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT;
    messengerInfo.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT |
                                    VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    messengerInfo.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT |
                                VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                                VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
    messengerInfo.pfnUserCallback = this->debugOptions.messengerCallback;
    messengerInfo.pUserData = this->debugOptions.messengerUserData;
    const bool useMessenger = this->debugOptions.messengerCallback != nullptr;
    if (this->debugOptions.validationLayer) {
        enabledLayers.push_back(kValidationLayerName);
    }
    if (useMessenger) {
        enabledExtensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
    }

    VkInstanceCreateInfo createInfo = {};
    createInfo.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    createInfo.pNext = useMessenger ? &messengerInfo : nullptr;
    createInfo.pApplicationInfo = &appInfo;
    createInfo.enabledLayerCount = static_cast<uint32_t>(enabledLayers.size());
    createInfo.ppEnabledLayerNames = enabledLayers.data();
    createInfo.enabledExtensionCount = static_cast<uint32_t>(enabledExtensions.size());
    createInfo.ppEnabledExtensionNames = enabledExtensions.data();

    VkResult res = global.vkCreateInstance(&createInfo, nullptr, &instance);
    if (res != VK_SUCCESS) {
        reportVulkanError("vkCreateInstance", res);
        noteCreationResult(res);
        instance = VK_NULL_HANDLE;
        return;
    }

// These functions belong to this instance, so they can be fetched only now that it exists. Names
// the driver does not know come back null, which is why the messenger function is tested before
// its use.
#define RHI_LOAD_INSTANCE(name) \
    fn.name = reinterpret_cast<PFN_##name>(global.vkGetInstanceProcAddr(instance, #name));
    RHI_VK_INSTANCE_FUNCTIONS(RHI_LOAD_INSTANCE)
#undef RHI_LOAD_INSTANCE

    if (useMessenger && fn.vkCreateDebugUtilsMessengerEXT != nullptr) {
        // A refused messenger is reported but not fatal: the instance stays usable, just without
        // the callback.
        res = fn.vkCreateDebugUtilsMessengerEXT(instance, &messengerInfo, nullptr, &debugMessenger);
        if (res != VK_SUCCESS) {
            reportVulkanError("vkCreateDebugUtilsMessengerEXT", res);
            debugMessenger = VK_NULL_HANDLE;
        }
    }

    capabilities.shaderFormat = RenderShaderFormat::SPIRV;

    uint32_t deviceCount = 0;
    fn.vkEnumeratePhysicalDevices(instance, &deviceCount, nullptr);
    std::vector<VkPhysicalDevice> physicalDevices(deviceCount);
    fn.vkEnumeratePhysicalDevices(instance, &deviceCount, physicalDevices.data());
    physicalDevices.resize(deviceCount);
    for (VkPhysicalDevice physicalDevice : physicalDevices) {
        VkPhysicalDeviceProperties props;
        fn.vkGetPhysicalDeviceProperties(physicalDevice, &props);
        // Lists the names that chooseVulkanPhysicalDevice could match, so any entry can be passed
        // to createDevice as the preferred name. Two identical cards appear as two equal entries,
        // and the first of them is the one chosen.
        if (isKnownDeviceType(props.deviceType)) {
            deviceNames.emplace_back(props.deviceName);
        }
    }
}

// Takes things down in reverse order: the messenger belongs to the instance, and the function
// pointers used here lead into the library, which is therefore closed last. Devices made from this
// interface must be gone before it, since Vulkan requires an instance's devices to be destroyed
// first.
VulkanInterface::~VulkanInterface() {
    if (instance != VK_NULL_HANDLE) {
        if (debugMessenger != VK_NULL_HANDLE) {
            fn.vkDestroyDebugUtilsMessengerEXT(instance, debugMessenger, nullptr);
        }
        fn.vkDestroyInstance(instance, nullptr);
    }
    if (loaderLibrary != nullptr) {
        dlclose(loaderLibrary);
    }
}

// The constructor signals most failures by leaving the device handle null, which becomes a null
// result here. A refusal of the device's null buffer instead leaves as a RenderRefused exception.
std::unique_ptr<RenderDevice> VulkanInterface::createDevice(const std::string& preferredDeviceName) {
    auto device = std::make_unique<VulkanDevice>(this, preferredDeviceName);
    if (device->vk == VK_NULL_HANDLE) {
        return nullptr;
    }
    return device;
}

const std::vector<std::string>& VulkanInterface::getDeviceNames() const {
    return deviceNames;
}

const RenderInterfaceCapabilities& VulkanInterface::getCapabilities() const {
    return capabilities;
}

// Lets the start-up ask, after a null interface or device, whether memory was the reason.
bool vulkanCreationRanOutOfMemory() { return g_creationRanOutOfMemory.load(); }

// An interface without an instance is destroyed again here, which also closes the loader library
// if it was opened.
std::unique_ptr<RenderInterface> createVulkanInterface() {
    auto renderInterface = std::make_unique<VulkanInterface>();
    if (renderInterface->instance == VK_NULL_HANDLE) {
        return nullptr;
    }
    return renderInterface;
}

// ---------------------------------------------------------------------------------------
// Device
// ---------------------------------------------------------------------------------------

VulkanDevice::VulkanDevice(VulkanInterface* renderInterface, const std::string& preferredDeviceName)
    : renderInterface(renderInterface) {
    // Chooses the physical device, queries what it supports, creates the logical device from that,
    // then loads its functions and sets up queues, allocator and capabilities. Problems before or
    // during the creation call are printed and end the constructor with a null handle, which
    // createDevice checks.
    const VulkanInstanceFunctions& ifn = renderInterface->fn;
    VkInstance instance = renderInterface->instance;

    uint32_t deviceCount = 0;
    ifn.vkEnumeratePhysicalDevices(instance, &deviceCount, nullptr);
    if (deviceCount == 0) {
        fprintf(stderr, "Unable to find devices that support Vulkan.\n");
        return;
    }
    std::vector<VkPhysicalDevice> physicalDevices(deviceCount);
    ifn.vkEnumeratePhysicalDevices(instance, &deviceCount, physicalDevices.data());
    physicalDevices.resize(deviceCount);

    // Both lists run parallel to physicalDevices, so the index returned by the choice is valid in
    // all three.
    std::vector<VulkanPhysicalDeviceCandidate> candidates;
    std::vector<VkPhysicalDeviceProperties> candidateProperties;
    for (VkPhysicalDevice physical : physicalDevices) {
        VkPhysicalDeviceProperties props;
        ifn.vkGetPhysicalDeviceProperties(physical, &props);
        candidates.push_back({props.deviceName, props.deviceType});
        candidateProperties.push_back(props);
    }

    const int chosen = chooseVulkanPhysicalDevice(candidates, preferredDeviceName);
    if (chosen < 0) {
        fprintf(stderr, "Unable to find a device with the required features.\n");
        return;
    }
    physicalDevice = physicalDevices[chosen];
    {
        const VkPhysicalDeviceProperties& props = candidateProperties[chosen];
        description.name = props.deviceName;
        // Types 1 to 4 are cast directly, which relies on RenderDeviceType numbering those kinds
        // as Vulkan does. Type 0, Vulkan's OTHER, becomes UNKNOWN.
        description.type = (props.deviceType >= 1 && props.deviceType <= 4)
                               ? static_cast<RenderDeviceType>(props.deviceType)
                               : RenderDeviceType::UNKNOWN;
        description.vendor = props.vendorID;
        description.driverVersion = props.driverVersion;
    }

    // Extensions.
    uint32_t extensionCount = 0;
    ifn.vkEnumerateDeviceExtensionProperties(physicalDevice, nullptr, &extensionCount, nullptr);
    std::vector<VkExtensionProperties> availableExtensions(extensionCount);
    ifn.vkEnumerateDeviceExtensionProperties(physicalDevice, nullptr, &extensionCount, availableExtensions.data());
    availableExtensions.resize(extensionCount);

    std::unordered_set<std::string> missingRequired = requiredDeviceExtensions;
    std::unordered_set<std::string> supportedOptional;
    for (const VkExtensionProperties& props : availableExtensions) {
        const std::string name = props.extensionName;
        missingRequired.erase(name);
        if (optionalDeviceExtensions.count(name) > 0) {
            supportedOptional.insert(name);
        }
    }
    if (!missingRequired.empty()) {
        for (const std::string& name : missingRequired) {
            fprintf(stderr, "Missing required extension: %s.\n", name.c_str());
        }
        fprintf(stderr, "Unable to create device. Required extensions are missing.\n");
        return;
    }
    auto hasExtension = [&](const char* name) { return supportedOptional.count(name) > 0; };

    // Kept in a member because the limits are needed after construction: the allocator receives
    // them below and getSampleCountsSupported reads them later.
    ifn.vkGetPhysicalDeviceProperties(physicalDevice, &physicalDeviceProperties);

    // Feature query.
    void* featuresChain = nullptr;
    // Each feature record is zeroed, given its type and put at the head of the chain only if its
    // extension is present, as Vulkan accepts only records the device knows. A record left out
    // stays zero, so its features read as unsupported. The records are locals that the creation
    // call reads again, so they must stay in this scope.
    VkPhysicalDeviceDescriptorIndexingFeatures indexingFeatures = {};
    indexingFeatures.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DESCRIPTOR_INDEXING_FEATURES;
    if (hasExtension(VK_EXT_DESCRIPTOR_INDEXING_EXTENSION_NAME)) {
        indexingFeatures.pNext = featuresChain;
        featuresChain = &indexingFeatures;
    }
    VkPhysicalDeviceScalarBlockLayoutFeatures layoutFeatures = {};
    layoutFeatures.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SCALAR_BLOCK_LAYOUT_FEATURES;
    if (hasExtension(VK_EXT_SCALAR_BLOCK_LAYOUT_EXTENSION_NAME)) {
        layoutFeatures.pNext = featuresChain;
        featuresChain = &layoutFeatures;
    }
    VkPhysicalDevicePresentIdFeaturesKHR presentIdFeatures = {};
    presentIdFeatures.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PRESENT_ID_FEATURES_KHR;
    VkPhysicalDevicePresentWaitFeaturesKHR presentWaitFeatures = {};
    presentWaitFeatures.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PRESENT_WAIT_FEATURES_KHR;
    // Waiting for a present refers to the id given to that present, so the two extensions are used
    // together or not at all.
    const bool presentWaitExtensions =
        hasExtension(VK_KHR_PRESENT_ID_EXTENSION_NAME) && hasExtension(VK_KHR_PRESENT_WAIT_EXTENSION_NAME);
    if (presentWaitExtensions) {
        presentIdFeatures.pNext = featuresChain;
        featuresChain = &presentIdFeatures;
        presentWaitFeatures.pNext = featuresChain;
        featuresChain = &presentWaitFeatures;
    }
    VkPhysicalDeviceRobustness2FeaturesEXT robustnessFeatures = {};
    robustnessFeatures.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ROBUSTNESS_2_FEATURES_EXT;
    if (hasExtension(VK_EXT_ROBUSTNESS_2_EXTENSION_NAME)) {
        robustnessFeatures.pNext = featuresChain;
        featuresChain = &robustnessFeatures;
    }
    VkPhysicalDeviceBufferDeviceAddressFeatures bufferAddressFeatures = {};
    bufferAddressFeatures.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_BUFFER_DEVICE_ADDRESS_FEATURES;
    if (hasExtension(VK_KHR_BUFFER_DEVICE_ADDRESS_EXTENSION_NAME)) {
        bufferAddressFeatures.pNext = featuresChain;
        featuresChain = &bufferAddressFeatures;
    }
    VkPhysicalDevicePortabilitySubsetFeaturesKHR portabilityFeatures = {};
    portabilityFeatures.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PORTABILITY_SUBSET_FEATURES_KHR;
    if (hasExtension(VK_KHR_PORTABILITY_SUBSET_EXTENSION_NAME)) {
        portabilityFeatures.pNext = featuresChain;
        featuresChain = &portabilityFeatures;
    }
    VkPhysicalDeviceRayTracingPipelineFeaturesKHR rtPipelineFeatures = {};
    rtPipelineFeatures.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_TRACING_PIPELINE_FEATURES_KHR;
    VkPhysicalDeviceAccelerationStructureFeaturesKHR accelerationStructureFeatures = {};
    accelerationStructureFeatures.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ACCELERATION_STRUCTURE_FEATURES_KHR;
    // The ray tracing pipeline extension builds on acceleration structures, so both records are
    // queried as a pair.
    const bool rtExtensions = hasExtension(VK_KHR_RAY_TRACING_PIPELINE_EXTENSION_NAME) &&
                              hasExtension(VK_KHR_ACCELERATION_STRUCTURE_EXTENSION_NAME);
    if (rtExtensions) {
        rtPipelineFeatures.pNext = featuresChain;
        featuresChain = &rtPipelineFeatures;
        accelerationStructureFeatures.pNext = featuresChain;
        featuresChain = &accelerationStructureFeatures;
    }
    VkPhysicalDeviceIndexTypeUint8FeaturesEXT indexTypeUint8Features = {};
    indexTypeUint8Features.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_INDEX_TYPE_UINT8_FEATURES_EXT;
    if (hasExtension(VK_EXT_INDEX_TYPE_UINT8_EXTENSION_NAME)) {
        indexTypeUint8Features.pNext = featuresChain;
        featuresChain = &indexTypeUint8Features;
    }

    VkPhysicalDeviceFeatures2 deviceFeatures = {};
    deviceFeatures.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;
    deviceFeatures.pNext = featuresChain;
    // One call fills the core features and every linked record. The same objects are handed to
    // vkCreateDevice later, so whatever is set here in a record that gets linked again will be
    // enabled.
    ifn.vkGetPhysicalDeviceFeatures2(physicalDevice, &deviceFeatures);

    void* propertiesChain = nullptr;
    rtPipelineProperties.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_TRACING_PIPELINE_PROPERTIES_KHR;
    if (rtExtensions) {
        rtPipelineProperties.pNext = propertiesChain;
        propertiesChain = &rtPipelineProperties;
    }
    sampleLocationProperties.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SAMPLE_LOCATIONS_PROPERTIES_EXT;
    if (hasExtension(VK_EXT_SAMPLE_LOCATIONS_EXTENSION_NAME)) {
        sampleLocationProperties.pNext = propertiesChain;
        propertiesChain = &sampleLocationProperties;
    }
    // With neither extension present there is nothing to ask for, and the extended query is
    // skipped.
    if (propertiesChain != nullptr) {
        VkPhysicalDeviceProperties2 properties2 = {};
        properties2.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2;
        properties2.pNext = propertiesChain;
        ifn.vkGetPhysicalDeviceProperties2(physicalDevice, &properties2);
    }
    // Both records are members that outlive the query, so they are cut loose from its chain and
    // keep no links to each other.
    rtPipelineProperties.pNext = nullptr;
    sampleLocationProperties.pNext = nullptr;

    // Enabled features: each record as the query filled it, linked anew.
    void* createChain = nullptr;
    // Builds a second chain holding just the records worth enabling. Overwriting pNext drops the
    // link left by the query, so a record that is not passed here cannot slip in through an old
    // pointer. A linked record enables every feature the query found in it, not just the ones
    // tested.
    auto link = [&createChain](auto& record) {
        record.pNext = createChain;
        createChain = &record;
    };
    const bool rtSupported = rtExtensions && rtPipelineFeatures.rayTracingPipeline &&
                             accelerationStructureFeatures.accelerationStructure;
    if (rtSupported) {
        link(rtPipelineFeatures);
        link(accelerationStructureFeatures);
    }
    // Reporting the extension is not enough: all three features are needed for unsized arrays
    // whose length is set per allocation and whose slots may be unwritten. If one is absent, the
    // whole record stays out of the chain and the capability reads false.
    const bool descriptorIndexing = hasExtension(VK_EXT_DESCRIPTOR_INDEXING_EXTENSION_NAME) &&
                                    indexingFeatures.descriptorBindingPartiallyBound &&
                                    indexingFeatures.descriptorBindingVariableDescriptorCount &&
                                    indexingFeatures.runtimeDescriptorArray;
    if (descriptorIndexing) {
        link(indexingFeatures);
    }
    const bool scalarBlockLayout =
        hasExtension(VK_EXT_SCALAR_BLOCK_LAYOUT_EXTENSION_NAME) && layoutFeatures.scalarBlockLayout;
    if (scalarBlockLayout) {
        link(layoutFeatures);
    }
    const bool presentWait = presentWaitExtensions && presentIdFeatures.presentId && presentWaitFeatures.presentWait;
    if (presentWait) {
        link(presentIdFeatures);
        link(presentWaitFeatures);
    }
    const bool nullDescriptor = hasExtension(VK_EXT_ROBUSTNESS_2_EXTENSION_NAME) && robustnessFeatures.nullDescriptor;
    if (nullDescriptor) {
        link(robustnessFeatures);
    }
    const bool bufferDeviceAddress =
        hasExtension(VK_KHR_BUFFER_DEVICE_ADDRESS_EXTENSION_NAME) && bufferAddressFeatures.bufferDeviceAddress;
    if (bufferDeviceAddress) {
        link(bufferAddressFeatures);
    }
    // Linked without testing any feature, because on such a device each listed ability is off
    // unless enabled. Those the query found unsupported are false and stay so.
    if (hasExtension(VK_KHR_PORTABILITY_SUBSET_EXTENSION_NAME)) {
        link(portabilityFeatures);
    }
    uint8IndexSupported =
        hasExtension(VK_EXT_INDEX_TYPE_UINT8_EXTENSION_NAME) && indexTypeUint8Features.indexTypeUint8;
    if (uint8IndexSupported) {
        link(indexTypeUint8Features);
    }

    // Queue families.
    uint32_t familyCount = 0;
    ifn.vkGetPhysicalDeviceQueueFamilyProperties(physicalDevice, &familyCount, nullptr);
    std::vector<VkQueueFamilyProperties> familyProperties(familyCount);
    ifn.vkGetPhysicalDeviceQueueFamilyProperties(physicalDevice, &familyCount, familyProperties.data());
    familyProperties.resize(familyCount);

    const std::array<uint32_t, 3> picks = pickVulkanQueueFamilies(familyProperties);
    // The set removes duplicates, because Vulkan allows a queue family to appear only once in the
    // create info. Picks 0, 0, 2 thus yield two entries.
    std::set<uint32_t> chosenFamilies(picks.begin(), picks.end());
    for (int slot = 0; slot < 3; slot++) {
        queueFamilyIndices[slot] = picks[slot];
    }

    // Sized for all families so that it can be indexed by the Vulkan family number. Families that
    // were not chosen keep an empty queue list.
    queueFamilies.resize(familyCount);
    std::vector<VkDeviceQueueCreateInfo> queueInfos;
    const float priorities[kMaxQueuesPerFamily] = {1.0f, 1.0f, 1.0f, 1.0f};
    for (uint32_t family : chosenFamilies) {
        // Guards against the fallback pick of 0 on a device that reports no families.
        if (family >= familyCount) {
            continue;
        }
        // A family offering 16 queues gets 4 and one offering 1 gets 1; asking for more than the
        // family has would be invalid.
        const uint32_t queueCount = std::min(familyProperties[family].queueCount, kMaxQueuesPerFamily);
        VkDeviceQueueCreateInfo queueInfo = {};
        queueInfo.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
        queueInfo.queueFamilyIndex = family;
        queueInfo.queueCount = queueCount;
        queueInfo.pQueuePriorities = priorities;
        queueInfos.push_back(queueInfo);
        queueFamilies[family].queues.resize(queueCount);
    }

    std::vector<const char*> enabledExtensions;
    for (const std::string& name : requiredDeviceExtensions) {
        enabledExtensions.push_back(name.c_str());
    }
    // Every supported optional extension is enabled, including those whose features were left out
    // above. This keeps the linked records valid, since each belongs to an extension in this list.
    for (const std::string& name : supportedOptional) {
        enabledExtensions.push_back(name.c_str());
    }

    VkDeviceCreateInfo createInfo = {};
    createInfo.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    createInfo.pNext = createChain;
    createInfo.queueCreateInfoCount = static_cast<uint32_t>(queueInfos.size());
    createInfo.pQueueCreateInfos = queueInfos.data();
    createInfo.enabledExtensionCount = static_cast<uint32_t>(enabledExtensions.size());
    createInfo.ppEnabledExtensionNames = enabledExtensions.data();
    // Core features go through this pointer because the chain contains no
    // VkPhysicalDeviceFeatures2; Vulkan forbids using both. All core features the device reported
    // are switched on.
    createInfo.pEnabledFeatures = &deviceFeatures.features;

    VkResult res = ifn.vkCreateDevice(physicalDevice, &createInfo, nullptr, &vk);
    if (res != VK_SUCCESS) {
        reportVulkanError("vkCreateDevice", res);
        noteCreationResult(res);
        vk = VK_NULL_HANDLE;
        return;
    }

// Functions fetched through the device call the driver without the loader's dispatch step and are
// valid for this device alone.
#define RHI_LOAD_DEVICE(name) fn.name = reinterpret_cast<PFN_##name>(ifn.vkGetDeviceProcAddr(vk, #name));
    RHI_VK_DEVICE_FUNCTIONS(RHI_LOAD_DEVICE)
#undef RHI_LOAD_DEVICE

    for (const VkDeviceQueueCreateInfo& queueInfo : queueInfos) {
        // The queue lists were sized when the create infos were filled, with the same counts, so
        // each index here is one that was requested and has a place to go.
        VulkanQueueFamily& family = queueFamilies[queueInfo.queueFamilyIndex];
        for (uint32_t i = 0; i < queueInfo.queueCount; i++) {
            fn.vkGetDeviceQueue(vk, queueInfo.queueFamilyIndex, i, &family.queues[i].vk);
        }
    }

    // Memory allocator.
    VulkanAllocatorCreateInfo allocatorInfo;
    // The allocator is given a pointer to this device's function table, so it can be set up only
    // after the functions have been loaded.
    allocatorInfo.physicalDevice = physicalDevice;
    allocatorInfo.device = vk;
    allocatorInfo.functions = &fn;
    ifn.vkGetPhysicalDeviceMemoryProperties(physicalDevice, &allocatorInfo.memoryProperties);
    allocatorInfo.limits = physicalDeviceProperties.limits;
    allocatorInfo.bufferDeviceAddress = bufferDeviceAddress;
    allocator = std::make_unique<VulkanAllocator>(allocatorInfo);
    bufferDeviceAddressEnabled = bufferDeviceAddress;

    const VkPhysicalDeviceMemoryProperties& memoryProperties = allocator->getMemoryProperties();
    // Takes the largest device-local heap rather than the sum. Device-local heaps of 8 GiB and 256
    // MiB beside a 16 GiB host heap give 8 GiB. On hardware that shares memory with the processor,
    // the shared heap may be device-local and then counts as well.
    for (uint32_t i = 0; i < memoryProperties.memoryHeapCount; i++) {
        if (memoryProperties.memoryHeaps[i].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT) {
            description.dedicatedVideoMemory =
                std::max<uint64_t>(description.dedicatedVideoMemory, memoryProperties.memoryHeaps[i].size);
        }
    }

    capabilities.geometryShader = deviceFeatures.features.geometryShader;
    // The ray tracing, indexing, layout, address and present-wait entries repeat the conditions
    // that decided which records were linked, so a capability is announced only if its feature was
    // enabled.
    capabilities.raytracing = rtSupported;
    capabilities.raytracingStateUpdate = false;
    capabilities.sampleLocations = sampleLocationProperties.sampleLocationSampleCounts != 0;
    capabilities.resolveModes = true;
    capabilities.descriptorIndexing = descriptorIndexing;
    capabilities.scalarBlockLayout = scalarBlockLayout;
    capabilities.bufferDeviceAddress = bufferDeviceAddress;
    capabilities.samplerMirrorClampToEdge = hasExtension(VK_KHR_SAMPLER_MIRROR_CLAMP_TO_EDGE_EXTENSION_NAME);
    capabilities.presentWait = presentWait;
    capabilities.displayTiming = hasExtension(VK_GOOGLE_DISPLAY_TIMING_EXTENSION_NAME);
    // Depends on the heap loop above having filled in the memory size.
    capabilities.preferHDR = vulkanPrefersHDR(description.dedicatedVideoMemory);

    loadStoreOpNoneSupported = hasExtension(VK_EXT_LOAD_STORE_OP_NONE_EXTENSION_NAME);
    nullDescriptorSupported = nullDescriptor;

    if (!nullDescriptorSupported) {
        // Without it an empty vertex slot cannot be bound: the device's start ends here.
        nullBuffer = createBuffer(RenderBufferDesc::DefaultBuffer(16, RenderBufferFlag::VERTEX));
    }
}

VulkanDevice::~VulkanDevice() {
    release();
}

// The order matters: the null buffer goes back to the allocator, the allocator gives its memory
// back to the device, and only then is the device destroyed. Everything is reset along the way, so
// a second call, such as the destructor's after an explicit release, does nothing. Other objects
// made from this device must be gone by then.
void VulkanDevice::release() {
    nullBuffer.reset();
    allocator.reset();
    if (vk != VK_NULL_HANDLE) {
        fn.vkDestroyDevice(vk, nullptr);
        vk = VK_NULL_HANDLE;
    }
    queueFamilies.clear();
}

namespace {

// The shaders, samplers, layouts, pipelines, fences, query pools and memory pools that the
// device refused reach the caller as no object: one with a null handle would be bound or
// used as if it had been made. The failure was reported by the object's constructor.
template <typename Interface, typename Made>
std::unique_ptr<Interface> madeOrNull(std::unique_ptr<Made> object) {
    // The refused object is destroyed on return, so its destructor has to cope with a null handle.
    if (!object->vk) {
        return nullptr;
    }
    return object;
}

}  // namespace

std::unique_ptr<RenderDescriptorSet> VulkanDevice::createDescriptorSet(const RenderDescriptorSetDesc& desc) {
    auto set = std::make_unique<VulkanDescriptorSet>(this, desc);
    // The handle is read before the call because the set is moved in the same argument list. C++
    // does not fix the order in which arguments are evaluated, so a test written there could look
    // at an already emptied pointer.
    const bool made = set->vk != VK_NULL_HANDLE;
    return madeOrRefused<RenderDescriptorSet>(std::move(set), made, "a descriptor set");
}

// A null result means the shader was refused. This and the other creators built on madeOrNull
// leave the check to the caller, while those built on madeOrRefused throw.
std::unique_ptr<RenderShader> VulkanDevice::createShader(const void* data, uint64_t size, const char* entryPointName,
                                                         RenderShaderFormat format) {
    return madeOrNull<RenderShader>(std::make_unique<VulkanShader>(this, data, size, entryPointName, format));
}

std::unique_ptr<RenderSampler> VulkanDevice::createSampler(const RenderSamplerDesc& desc) {
    return madeOrNull<RenderSampler>(std::make_unique<VulkanSampler>(this, desc));
}

std::unique_ptr<RenderPipeline> VulkanDevice::createComputePipeline(const RenderComputePipelineDesc& desc) {
    return madeOrNull<RenderPipeline>(std::make_unique<VulkanComputePipeline>(this, desc));
}

std::unique_ptr<RenderPipeline> VulkanDevice::createGraphicsPipeline(const RenderGraphicsPipelineDesc& desc) {
    return madeOrNull<RenderPipeline>(std::make_unique<VulkanGraphicsPipeline>(this, desc));
}

std::unique_ptr<RenderPipeline> VulkanDevice::createRaytracingPipeline(const RenderRaytracingPipelineDesc& desc,
                                                                       const RenderPipeline* previousPipeline) {
    return madeOrNull<RenderPipeline>(std::make_unique<VulkanRaytracingPipeline>(this, desc, previousPipeline));
}

std::unique_ptr<RenderCommandQueue> VulkanDevice::createCommandQueue(RenderCommandListType type) {
    return std::make_unique<VulkanCommandQueue>(this, type);
}

// The device's own null buffer is made through this function too, so a refusal there throws out of
// the device constructor.
std::unique_ptr<RenderBuffer> VulkanDevice::createBuffer(const RenderBufferDesc& desc) {
    return madeVulkanBuffer(std::make_unique<VulkanBuffer>(this, nullptr, desc));
}

std::unique_ptr<RenderTexture> VulkanDevice::createTexture(const RenderTextureDesc& desc) {
    return madeVulkanTexture(std::make_unique<VulkanTexture>(this, nullptr, desc));
}

std::unique_ptr<RenderAccelerationStructure> VulkanDevice::createAccelerationStructure(
    const RenderAccelerationStructureDesc& desc) {
    return std::make_unique<VulkanAccelerationStructure>(this, desc);
}

std::unique_ptr<RenderPool> VulkanDevice::createPool(const RenderPoolDesc& desc) {
    return madeOrNull<RenderPool>(std::make_unique<VulkanPool>(this, desc));
}

// Null covers two cases: the pipeline layout itself was refused, or one of its set layouts was, in
// which case the native call was never attempted.
std::unique_ptr<RenderPipelineLayout> VulkanDevice::createPipelineLayout(const RenderPipelineLayoutDesc& desc) {
    return madeOrNull<RenderPipelineLayout>(std::make_unique<VulkanPipelineLayout>(this, desc));
}

std::unique_ptr<RenderCommandFence> VulkanDevice::createCommandFence() {
    return madeOrNull<RenderCommandFence>(std::make_unique<VulkanCommandFence>(this));
}

std::unique_ptr<RenderCommandSemaphore> VulkanDevice::createCommandSemaphore() {
    auto semaphore = std::make_unique<VulkanCommandSemaphore>(this);
    const bool made = semaphore->vk != VK_NULL_HANDLE;
    return madeOrRefused<RenderCommandSemaphore>(std::move(semaphore), made, "a semaphore");
}

std::unique_ptr<RenderFramebuffer> VulkanDevice::createFramebuffer(const RenderFramebufferDesc& desc) {
    auto framebuffer = std::make_unique<VulkanFramebuffer>(this, desc);
    const bool made = framebuffer->vk != VK_NULL_HANDLE;
    // Put together before the move, as it reads the size from the framebuffer. A refusal then
    // reads, for example, "the graphics device refused a 1920x1080 framebuffer".
    const std::string what = "a " + std::to_string(framebuffer->width) + "x" + std::to_string(framebuffer->height) +
                             " framebuffer";
    return madeOrRefused<RenderFramebuffer>(std::move(framebuffer), made, what);
}

std::unique_ptr<RenderQueryPool> VulkanDevice::createQueryPool(uint32_t queryCount) {
    return madeOrNull<RenderQueryPool>(std::make_unique<VulkanQueryPool>(this, queryCount));
}

const RenderDeviceCapabilities& VulkanDevice::getCapabilities() const {
    return capabilities;
}

const RenderDeviceDescription& VulkanDevice::getDescription() const {
    return description;
}

RenderSampleCounts VulkanDevice::getSampleCountsSupported(RenderFormat format) const {
    const VkPhysicalDeviceLimits& limits = physicalDeviceProperties.limits;
    // The three depth formats use the depth attachment limit and all others the colour limit. The
    // answer is a bit mask in which each bit's value is a sample count, so 5 means 1 and 4
    // samples. It is a device-wide limit and does not look at the particular format any further.
    if (format == RenderFormat::D32_FLOAT || format == RenderFormat::D32_FLOAT_S8_UINT ||
        format == RenderFormat::D16_UNORM) {
        return limits.framebufferDepthSampleCounts;
    }
    return limits.framebufferColorSampleCounts;
}

}  // namespace rhi
