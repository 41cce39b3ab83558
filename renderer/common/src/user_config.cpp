/*
 * Turns the render settings into JSON and back, and brings settings into their ranges. read
 * collects the stream's text, checks the bounds of its first JSON value, parses it and converts
 * the configuration member field by field; write stores the same keys. Enums travel as names
 * through one table per type, except displayBuffering, which is a number. Conversion errors are
 * thrown as the JSON library's exceptions, so read handles them like parse errors and falls back
 * to defaults. read does not range-check the settings; validate does that as a separate step.
 */
#include "prism/common/user_config.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <iomanip>
#include <istream>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/input_file.h"

namespace Prism {

namespace {

// The length of the text's first JSON value, with the white space before it (all of the
// text when the value does not end in it): the parser reads that far and no further.
std::size_t firstValueLength(std::string_view text) {
    // Scans once without checking the grammar. depth counts brackets of both kinds alike, so a
    // mismatched pair still closes and is left for the parser to reject. In the text [1] x the
    // bracket at index 2 brings depth back to 0 and the result is 3.
    std::size_t depth = 0;
    bool started = false;
    bool inString = false;
    bool escaped = false;
    for (std::size_t i = 0; i < text.size(); i++) {
        const char c = text[i];
        // String state comes first because brackets and blanks inside a string must not count. The
        // escaped flag keeps a quote after a backslash from ending the string.
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
                // At depth 0 the string is the whole value; deeper down it is a key or an element
                // and the scan goes on.
                if (depth == 0) return i + 1;
            }
            continue;
        }
        const bool space = c == ' ' || c == '\t' || c == '\r' || c == '\n';
        const bool opens = c == '[' || c == '{' || c == '"';
        // A scalar ends where white space or another value begins.
        if (started && depth == 0 && (space || opens)) return i;
        // White space must not set started, or a leading blank would make the value end before its
        // first character.
        if (space) continue;
        started = true;
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            depth++;
        } else if ((c == ']' || c == '}') && depth > 0 && --depth == 0) {
            return i + 1;
        }
    }
    // A scalar at the very end, such as 12, has no closing mark and is covered here too.
    return text.size();
}

using json = nlohmann::json;
using Config = RenderUserConfig;

// The first row is also the fallback in both directions, so moving another row to the front
// changes what unknown names read as. The names are the stored format: after renaming one, files
// that hold the old name read as the first row.
template <typename E, std::size_t N>
using NameTable = std::array<std::pair<E, const char*>, N>;

// A text that matches no row reads as D3D12, whereas a missing key keeps the default of Config.
constexpr NameTable<Config::GraphicsAPI, 4> kGraphicsAPINames{{
    {Config::GraphicsAPI::D3D12, "D3D12"},
    {Config::GraphicsAPI::Vulkan, "Vulkan"},
    {Config::GraphicsAPI::Metal, "Metal"},
    {Config::GraphicsAPI::Automatic, "Automatic"},
}};
constexpr NameTable<Config::Resolution, 3> kResolutionNames{{
    {Config::Resolution::Original, "Original"},
    {Config::Resolution::WindowIntegerScale, "WindowIntegerScale"},
    {Config::Resolution::Manual, "Manual"},
}};
constexpr NameTable<Config::Antialiasing, 4> kAntialiasingNames{{
    {Config::Antialiasing::None, "None"},
    {Config::Antialiasing::MSAA2X, "MSAA2X"},
    {Config::Antialiasing::MSAA4X, "MSAA4X"},
    {Config::Antialiasing::MSAA8X, "MSAA8X"},
}};
constexpr NameTable<Config::Filtering, 3> kFilteringNames{{
    {Config::Filtering::Nearest, "Nearest"},
    {Config::Filtering::Linear, "Linear"},
    {Config::Filtering::AntiAliasedPixelScaling, "AntiAliasedPixelScaling"},
}};
constexpr NameTable<Config::AspectRatio, 4> kAspectRatioNames{{
    {Config::AspectRatio::Original, "Original"},
    {Config::AspectRatio::Expand, "Expand"},
    {Config::AspectRatio::Manual, "Manual"},
    {Config::AspectRatio::Stretch, "Stretch"},
}};
constexpr NameTable<Config::Upscale2D, 3> kUpscale2DNames{{
    {Config::Upscale2D::Original, "Original"},
    {Config::Upscale2D::ScaledOnly, "ScaledOnly"},
    {Config::Upscale2D::All, "All"},
}};
constexpr NameTable<Config::RefreshRate, 3> kRefreshRateNames{{
    {Config::RefreshRate::Original, "Original"},
    {Config::RefreshRate::Display, "Display"},
    {Config::RefreshRate::Manual, "Manual"},
}};
constexpr NameTable<Config::InternalColorFormat, 3> kInternalColorFormatNames{{
    {Config::InternalColorFormat::Standard, "Standard"},
    {Config::InternalColorFormat::High, "High"},
    {Config::InternalColorFormat::Automatic, "Automatic"},
}};
// The comparison is case-sensitive, so enabled in lower case reads as Disabled.
constexpr NameTable<Config::HardwareResolve, 3> kHardwareResolveNames{{
    {Config::HardwareResolve::Disabled, "Disabled"},
    {Config::HardwareResolve::Enabled, "Enabled"},
    {Config::HardwareResolve::Automatic, "Automatic"},
}};

// The first row with the value names it; a value with no row takes the first row's name.
template <typename E, std::size_t N>
void enumToJson(json& j, E value, const NameTable<E, N>& table) {
    for (const auto& [v, name] : table) {
        if (v == value) {
            j = name;
            return;
        }
    }
    j = table.front().second;
}

// The first row whose name equals the JSON value (a string of the same bytes); anything
// else takes the first row's value, never an error.
template <typename E, std::size_t N>
void enumFromJson(const json& j, E& value, const NameTable<E, N>& table) {
    if (j.is_string()) {
        // get_ref refers to the string inside j without copying it, and it throws for other types,
        // hence the is_string test before it.
        const auto& text = j.get_ref<const std::string&>();
        for (const auto& [v, name] : table) {
            if (text == name) {
                value = v;
                return;
            }
        }
    }
    value = table.front().first;
}

// Builds the library's own exception type, so the catch in read covers these errors as well. The
// ids used here, 302 and 306, are the library's numbers for a wrong value type and for value() on
// a non-object.
[[noreturn]] void throwTypeError(int id, const std::string& message, const json& j) {
    throw nlohmann::detail::type_error::create(id, message, &j);
}

// A JSON number as a signed 32-bit integer: integers keep their low 32 bits, floating-point
// numbers are truncated toward zero and saturate at the ends of the range. Booleans count as
// 1 and 0 only where the field allows them.
int32_t integerFromJson(const json& j, bool allowBoolean) {
    switch (j.type()) {
        case json::value_t::number_integer:
            // Going through uint32_t drops the high bits: 4294967297 becomes 1, and -1 stays -1.
            return static_cast<int32_t>(static_cast<uint32_t>(j.get_ref<const json::number_integer_t&>()));
        case json::value_t::number_unsigned:
            return static_cast<int32_t>(static_cast<uint32_t>(j.get_ref<const json::number_unsigned_t&>()));
        case json::value_t::number_float: {
            const double v = std::trunc(j.get_ref<const json::number_float_t&>());
            if (std::isnan(v)) return 0;
            // The ends are tested before the cast, because casting a double outside the int32_t
            // range is undefined. 3e9 gives 2147483647, while -2.9 was already truncated to -2.
            if (v >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
            if (v <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
            return static_cast<int32_t>(v);
        }
        case json::value_t::boolean:
            // A refused boolean leaves the switch and ends in the same type error as a string or
            // null.
            if (allowBoolean) return j.get_ref<const json::boolean_t&>() ? 1 : 0;
            break;
        default:
            break;
    }
    throwTypeError(302, std::string("type must be number, but is ") + j.type_name(), j);
}

// Takes the three number types and refuses booleans. Integers beyond 2^53 may be rounded, since a
// double cannot hold each of them.
double realFromJson(const json& j) {
    switch (j.type()) {
        case json::value_t::number_integer:
            return static_cast<double>(j.get_ref<const json::number_integer_t&>());
        case json::value_t::number_unsigned:
            return static_cast<double>(j.get_ref<const json::number_unsigned_t&>());
        case json::value_t::number_float:
            return j.get_ref<const json::number_float_t&>();
        default:
            throwTypeError(302, std::string("type must be number, but is ") + j.type_name(), j);
    }
}

// The numbers 0 and 1 are type errors here, not false and true.
bool booleanFromJson(const json& j) {
    if (!j.is_boolean()) throwTypeError(302, std::string("type must be boolean, but is ") + j.type_name(), j);
    return j.get_ref<const json::boolean_t&>();
}

// The member's value when the object has the key; the lookup itself needs an object.
const json* member(const json& j, const char* key) {
    if (!j.is_object()) throwTypeError(306, std::string("cannot use value() with ") + j.type_name(), j);
    const auto it = j.find(key);
    // The pointer refers into j, so it is valid only while j lives unchanged. A key that holds
    // null is still found, and the result then points to that null value.
    return it == j.end() ? nullptr : &*it;
}

// Works on the underlying number, so low and high must be the first and last enumerators with no
// gaps between them. With 0 to 3, a stored 9 becomes 3 and -1 becomes 0.
template <typename E>
E clampEnum(E value, int32_t low, int32_t high) {
    return static_cast<E>(std::clamp(static_cast<int32_t>(value), low, high));
}

double clampReal(double value, double low, double high) {
    return std::min(std::max(value, low), high);
}

}  // namespace

// The library finds these overloads by argument-dependent lookup, so they must stay in the
// namespace that encloses Config. The plain enum assignments in the Config overload of to_json
// rely on them.
void to_json(json& j, Config::GraphicsAPI v) { enumToJson(j, v, kGraphicsAPINames); }
void from_json(const json& j, Config::GraphicsAPI& v) { enumFromJson(j, v, kGraphicsAPINames); }
void to_json(json& j, Config::Resolution v) { enumToJson(j, v, kResolutionNames); }
void from_json(const json& j, Config::Resolution& v) { enumFromJson(j, v, kResolutionNames); }
void to_json(json& j, Config::Antialiasing v) { enumToJson(j, v, kAntialiasingNames); }
void from_json(const json& j, Config::Antialiasing& v) { enumFromJson(j, v, kAntialiasingNames); }
void to_json(json& j, Config::Filtering v) { enumToJson(j, v, kFilteringNames); }
void from_json(const json& j, Config::Filtering& v) { enumFromJson(j, v, kFilteringNames); }
void to_json(json& j, Config::AspectRatio v) { enumToJson(j, v, kAspectRatioNames); }
void from_json(const json& j, Config::AspectRatio& v) { enumFromJson(j, v, kAspectRatioNames); }
void to_json(json& j, Config::Upscale2D v) { enumToJson(j, v, kUpscale2DNames); }
void from_json(const json& j, Config::Upscale2D& v) { enumFromJson(j, v, kUpscale2DNames); }
void to_json(json& j, Config::RefreshRate v) { enumToJson(j, v, kRefreshRateNames); }
void from_json(const json& j, Config::RefreshRate& v) { enumFromJson(j, v, kRefreshRateNames); }
void to_json(json& j, Config::InternalColorFormat v) { enumToJson(j, v, kInternalColorFormatNames); }
void from_json(const json& j, Config::InternalColorFormat& v) { enumFromJson(j, v, kInternalColorFormatNames); }
void to_json(json& j, Config::HardwareResolve v) { enumToJson(j, v, kHardwareResolveNames); }
void from_json(const json& j, Config::HardwareResolve& v) { enumFromJson(j, v, kHardwareResolveNames); }

// The keys must match the ones from_json looks up: a key it does not find raises no error and just
// leaves that field at its default.
void to_json(json& j, const Config& c) {
    j = json::object();
    j["graphicsAPI"] = c.graphicsAPI;
    j["resolution"] = c.resolution;
    // DisplayBuffering has no name table, so it is stored as its number.
    j["displayBuffering"] = static_cast<int32_t>(c.displayBuffering);
    j["antialiasing"] = c.antialiasing;
    j["resolutionMultiplier"] = c.resolutionMultiplier;
    j["downsampleMultiplier"] = c.downsampleMultiplier;
    j["filtering"] = c.filtering;
    j["aspectRatio"] = c.aspectRatio;
    j["aspectTarget"] = c.aspectTarget;
    j["extAspectRatio"] = c.extAspectRatio;
    j["extAspectTarget"] = c.extAspectTarget;
    j["upscale2D"] = c.upscale2D;
    j["threePointFiltering"] = c.threePointFiltering;
    j["refreshRate"] = c.refreshRate;
    j["refreshRateTarget"] = c.refreshRateTarget;
    j["internalColorFormat"] = c.internalColorFormat;
    j["hardwareResolve"] = c.hardwareResolve;
    j["idleWorkActive"] = c.idleWorkActive;
    j["developerMode"] = c.developerMode;
}

// Fills a default-constructed Config and copies it to c at the end, so a type error part way
// leaves c untouched. Unknown keys are ignored.
void from_json(const json& j, Config& c) {
    Config r;
    const json* v = nullptr;
    // member returns null for an absent key, and the default in r then stays. A key holding null
    // is present: an enum field takes its table's first value, a number or boolean field throws.
    if ((v = member(j, "graphicsAPI"))) from_json(*v, r.graphicsAPI);
    if ((v = member(j, "resolution"))) from_json(*v, r.resolution);
    // Numbers that match no enumerator are let through here, and validate later maps them to
    // Double or Triple. A boolean is refused, while the other two integer fields read true as 1.
    if ((v = member(j, "displayBuffering")))
        r.displayBuffering = static_cast<Config::DisplayBuffering>(integerFromJson(*v, false));
    if ((v = member(j, "antialiasing"))) from_json(*v, r.antialiasing);
    if ((v = member(j, "resolutionMultiplier"))) r.resolutionMultiplier = realFromJson(*v);
    if ((v = member(j, "downsampleMultiplier"))) r.downsampleMultiplier = integerFromJson(*v, true);
    if ((v = member(j, "filtering"))) from_json(*v, r.filtering);
    if ((v = member(j, "aspectRatio"))) from_json(*v, r.aspectRatio);
    if ((v = member(j, "aspectTarget"))) r.aspectTarget = realFromJson(*v);
    if ((v = member(j, "extAspectRatio"))) from_json(*v, r.extAspectRatio);
    if ((v = member(j, "extAspectTarget"))) r.extAspectTarget = realFromJson(*v);
    if ((v = member(j, "upscale2D"))) from_json(*v, r.upscale2D);
    if ((v = member(j, "threePointFiltering"))) r.threePointFiltering = booleanFromJson(*v);
    if ((v = member(j, "refreshRate"))) from_json(*v, r.refreshRate);
    if ((v = member(j, "refreshRateTarget"))) r.refreshRateTarget = integerFromJson(*v, true);
    if ((v = member(j, "internalColorFormat"))) from_json(*v, r.internalColorFormat);
    if ((v = member(j, "hardwareResolve"))) from_json(*v, r.hardwareResolve);
    if ((v = member(j, "idleWorkActive"))) r.idleWorkActive = booleanFromJson(*v);
    if ((v = member(j, "developerMode"))) r.developerMode = booleanFromJson(*v);
    c = r;
}

// Returns false with all settings at their defaults when the bounds check, the parser or a
// conversion fails. When only the stream went bad but the text still parsed, it also returns false
// yet keeps the parsed settings.
bool RenderUserConfig::read(std::istream& stream) {
    try {
        // Bounded like every JSON from outside: at most one byte past the limit is read.
        std::string text;
        char buffer[65536];
        // The last block usually comes up short, which makes read fail although bytes arrived.
        // Without the gcount test that final part would be lost.
        while (text.size() <= platform::kMaxJsonSize && (stream.read(buffer, sizeof buffer) || stream.gcount() > 0)) {
            text.append(buffer, static_cast<std::size_t>(stream.gcount()));
        }
        // The bounds hold for the value the parser reads: the text after it is never read,
        // however large or deeply nested.
        std::string why;
        if (!platform::json_within_bounds(std::string_view(text).substr(0, firstValueLength(text)), &why)) {
            std::fprintf(stderr, "JSON parsing error: the configuration %s\n", why.c_str());
            *this = Config();
            return false;
        }
        // The first value is the document; what follows it is not read, as a stream reads.
        std::istringstream bounded(text);
        json document;
        bounded >> document;
        Config result;
        // A document without the configuration member is no error and yields the defaults. A
        // top-level value that is not an object makes member throw, which ends in the catch below.
        if (const json* configuration = member(document, "configuration")) result = configuration->get<Config>();
        *this = result;
        // Reaching the end of the input sets other state bits and is normal, so only bad counts as
        // failure.
        return !stream.bad();
    } catch (const nlohmann::json::exception& e) {
        std::fprintf(stderr, "JSON parsing error: %s\n", e.what());
        *this = Config();
        return false;
    }
}

bool RenderUserConfig::write(std::ostream& stream) const {
    json document;
    document["configuration"] = *this;
    // The library takes the stream width as its indent, so this writes nested lines four spaces
    // deep.
    stream << std::setw(4) << document << '\n';
    // Flushing before the check lets an error in writing buffered bytes show in the result.
    stream.flush();
    return !stream.bad();
}

// Moves each out-of-range setting to the nearest end of its range, so a refreshRateTarget of 5
// becomes 10 and 5000 becomes 1000. The enum limits are written as numbers and must be updated
// when an enumerator is added.
void RenderUserConfig::validate() {
    graphicsAPI = clampEnum(graphicsAPI, 0, 3);
    resolution = clampEnum(resolution, 0, 2);
    // Not a clamp to the nearest value: each positive number, such as 7, means Triple, and zero or
    // less means Double.
    displayBuffering = static_cast<int32_t>(displayBuffering) > 0 ? DisplayBuffering::Triple : DisplayBuffering::Double;
    antialiasing = clampEnum(antialiasing, 0, 3);
    aspectRatio = clampEnum(aspectRatio, 0, 3);
    extAspectRatio = clampEnum(extAspectRatio, 0, 3);
    upscale2D = clampEnum(upscale2D, 0, 2);
    resolutionMultiplier = clampReal(resolutionMultiplier, 0.0, 32.0);
    downsampleMultiplier = std::clamp(downsampleMultiplier, 1, 32);
    filtering = clampEnum(filtering, 0, 2);
    aspectTarget = clampReal(aspectTarget, MinimumAspectTarget, 100.0);
    extAspectTarget = clampReal(extAspectTarget, MinimumAspectTarget, 100.0);
    refreshRate = clampEnum(refreshRate, 0, 2);
    refreshRateTarget = std::clamp(refreshRateTarget, 10, 1000);
    internalColorFormat = clampEnum(internalColorFormat, 0, 2);
    hardwareResolve = clampEnum(hardwareResolve, 0, 2);
    // Runs after the clamp, so it also catches a number that the clamp turned into Metal.
    // Automatic is then settled by resolve_graphics_api.
    if (graphicsAPI == GraphicsAPI::Metal) graphicsAPI = GraphicsAPI::Automatic;
}

// None and values outside the enum give 1, which means no multisampling.
uint32_t RenderUserConfig::msaaSampleCount(Antialiasing antialiasing) {
    switch (antialiasing) {
        case Antialiasing::MSAA2X: return 2;
        case Antialiasing::MSAA4X: return 4;
        case Antialiasing::MSAA8X: return 8;
        default: return 1;
    }
}

RenderUserConfig::GraphicsAPI resolve_graphics_api(RenderUserConfig::GraphicsAPI api) {
    // An explicit choice is returned as it is, Metal included; only validate replaces that one.
    if (api != RenderUserConfig::GraphicsAPI::Automatic) return api;
    // Under Wine Vulkan is preferred; elsewhere the build's own choice, which is Vulkan too
    // here: this build has no Direct3D 12 runtime.
    constexpr auto kBuiltChoice = RenderUserConfig::GraphicsAPI::Vulkan;
    // Asked once, at the first Automatic request, and kept for the life of the process.
    static const bool underWine = isRunningUnderWine();
    return underWine ? RenderUserConfig::GraphicsAPI::Vulkan : kBuiltChoice;
}

}  // namespace Prism
