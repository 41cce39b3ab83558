#pragma once
// The renderer's persistent user configuration ("prism.json"): the record with its
// defaults, its JSON form in both directions and the clamps that bring it into range.
#include <cstdint>
#include <iosfwd>

#include <nlohmann/json_fwd.hpp>

namespace Prism {

struct RenderUserConfig {
    enum class GraphicsAPI : int32_t { D3D12 = 0, Vulkan = 1, Metal = 2, Automatic = 3 };
    enum class Resolution : int32_t { Original = 0, WindowIntegerScale = 1, Manual = 2 };
    enum class DisplayBuffering : int32_t { Double = 0, Triple = 1 };
    enum class Antialiasing : int32_t { None = 0, MSAA2X = 1, MSAA4X = 2, MSAA8X = 3 };
    enum class Filtering : int32_t { Nearest = 0, Linear = 1, AntiAliasedPixelScaling = 2 };
    enum class AspectRatio : int32_t { Original = 0, Expand = 1, Manual = 2, Stretch = 3 };
    enum class Upscale2D : int32_t { Original = 0, ScaledOnly = 1, All = 2 };
    enum class RefreshRate : int32_t { Original = 0, Display = 1, Manual = 2 };
    enum class InternalColorFormat : int32_t { Standard = 0, High = 1, Automatic = 2 };
    enum class HardwareResolve : int32_t { Disabled = 0, Enabled = 1, Automatic = 2 };

    // 16/9 rounded to single precision, and 0.1 likewise.
    static constexpr double DefaultAspectTarget = static_cast<double>(16.0f / 9.0f);
    static constexpr double MinimumAspectTarget = static_cast<double>(0.1f);

    GraphicsAPI graphicsAPI = GraphicsAPI::Automatic;
    Resolution resolution = Resolution::WindowIntegerScale;
    DisplayBuffering displayBuffering = DisplayBuffering::Double;
    Antialiasing antialiasing = Antialiasing::None;
    double resolutionMultiplier = 2.0;
    int32_t downsampleMultiplier = 1;
    Filtering filtering = Filtering::AntiAliasedPixelScaling;
    AspectRatio aspectRatio = AspectRatio::Original;
    double aspectTarget = DefaultAspectTarget;
    AspectRatio extAspectRatio = AspectRatio::Original;
    double extAspectTarget = DefaultAspectTarget;
    Upscale2D upscale2D = Upscale2D::ScaledOnly;
    bool threePointFiltering = true;
    RefreshRate refreshRate = RefreshRate::Original;
    int32_t refreshRateTarget = 60;
    InternalColorFormat internalColorFormat = InternalColorFormat::Automatic;
    HardwareResolve hardwareResolve = HardwareResolve::Automatic;
    bool idleWorkActive = true;
    bool developerMode = false;

    // Reads the file's text. False on any JSON error ("JSON parsing error: ..." on standard
    // error); the record then holds the defaults. Does not validate.
    bool read(std::istream& stream);
    // Writes the record pretty-printed with four-space indentation. False on a hard stream error.
    bool write(std::ostream& stream) const;
    // Clamps every field into its range.
    void validate();

    uint32_t msaaSampleCount() const { return msaaSampleCount(antialiasing); }
    static uint32_t msaaSampleCount(Antialiasing antialiasing);
    static bool isGraphicsAPISupported(GraphicsAPI api) { return api != GraphicsAPI::Metal; }

    bool operator==(const RenderUserConfig&) const = default;
};

// The graphics API that setup creates for a configured one: `Automatic` becomes Vulkan (under
// Wine and in this build, which has no Direct3D 12 runtime); every other value is returned as is.
RenderUserConfig::GraphicsAPI resolve_graphics_api(RenderUserConfig::GraphicsAPI api);

// True when the process runs under Wine. Asked once per process.
bool isRunningUnderWine();

// JSON conversion hooks of the record and of its named enums.
void to_json(nlohmann::json& j, const RenderUserConfig& config);
void from_json(const nlohmann::json& j, RenderUserConfig& config);
void to_json(nlohmann::json& j, RenderUserConfig::GraphicsAPI v);
void from_json(const nlohmann::json& j, RenderUserConfig::GraphicsAPI& v);
void to_json(nlohmann::json& j, RenderUserConfig::Resolution v);
void from_json(const nlohmann::json& j, RenderUserConfig::Resolution& v);
void to_json(nlohmann::json& j, RenderUserConfig::Antialiasing v);
void from_json(const nlohmann::json& j, RenderUserConfig::Antialiasing& v);
void to_json(nlohmann::json& j, RenderUserConfig::Filtering v);
void from_json(const nlohmann::json& j, RenderUserConfig::Filtering& v);
void to_json(nlohmann::json& j, RenderUserConfig::AspectRatio v);
void from_json(const nlohmann::json& j, RenderUserConfig::AspectRatio& v);
void to_json(nlohmann::json& j, RenderUserConfig::Upscale2D v);
void from_json(const nlohmann::json& j, RenderUserConfig::Upscale2D& v);
void to_json(nlohmann::json& j, RenderUserConfig::RefreshRate v);
void from_json(const nlohmann::json& j, RenderUserConfig::RefreshRate& v);
void to_json(nlohmann::json& j, RenderUserConfig::InternalColorFormat v);
void from_json(const nlohmann::json& j, RenderUserConfig::InternalColorFormat& v);
void to_json(nlohmann::json& j, RenderUserConfig::HardwareResolve v);
void from_json(const nlohmann::json& j, RenderUserConfig::HardwareResolve& v);

}  // namespace Prism
