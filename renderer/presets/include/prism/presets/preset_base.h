#pragma once
// The base of every preset kind and the JSON value conventions that all preset documents
// share. Presets are read from and written to JSON objects; the readers catch nothing, so
// the JSON library's errors reach the caller of `readJson` and the fields read before the
// error keep their new values.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace Prism {

using json = nlohmann::json;

class PresetBase {
public:
    bool enabled = true;

    virtual ~PresetBase() = default;
    // "enabled" (false when missing); true.
    virtual bool readJson(const json& document);
    // Sets "enabled"; true.
    virtual bool writeJson(json& document) const;

protected:
    PresetBase() = default;
    PresetBase(const PresetBase&) = default;
    PresetBase& operator=(const PresetBase&) = default;
};

// Arrays [x, y, z] and [x, y, z, w]: reading takes the leading elements by index (further
// ones are ignored); writing replaces the target value.
void readFloat3(const json& value, float out[3]);
void readFloat4(const json& value, float out[4]);
void writeFloat3(const float in[3], json& target);
void writeFloat4(const float in[4], json& target);

namespace presetjson {

// A float from any JSON number or a boolean; the library's type error otherwise.
float toFloat(const json& value);
// An unsigned integer from any JSON number (a floating value truncated toward zero) or a
// boolean. Floating values outside the signed 64-bit range, and NaN, give 0.
uint32_t toU32(const json& value);
uint64_t toU64(const json& value);

// Optional keys of an object document: the default when the key is missing. The first read
// from a document that is not an object raises the library's "cannot use value() with"
// error.
float readFloat(const json& document, const char* key, float fallback);
uint32_t readU32(const json& document, const char* key, uint32_t fallback);
uint64_t readU64(const json& document, const char* key, uint64_t fallback);
bool readBool(const json& document, const char* key, bool fallback);
std::string readString(const json& document, const char* key, const std::string& fallback);
// Reads a vector key into `out` when present; leaves `out` alone otherwise.
void readFloat3(const json& document, const char* key, float out[3]);
void readFloat4(const json& document, const char* key, float out[4]);

void writeFloat(json& document, const char* key, float value);
void writeUnsigned(json& document, const char* key, uint64_t value);

}  // namespace presetjson
}  // namespace Prism
