#include "prism/presets/preset_base.h"

#include <algorithm>
#include <cmath>

namespace Prism {

namespace {

// The optional-key read every reader starts with: on a document that is not an object it
// raises the library's own "cannot use value() with" error.
const json* findKey(const json& document, const char* key) {
    if (!document.is_object()) {
        (void)document.value(key, json());
    }
    const auto it = document.find(key);
    return it == document.end() ? nullptr : &*it;
}

// Truncation of a floating value into 64 bits, two's complement for negative values; values
// that no 64-bit integer holds (and NaN) give 0 rather than an undefined conversion.
uint64_t truncatedBits(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= 0.0 && value < 18446744073709551616.0) {
        return uint64_t(value);
    }
    if (value < 0.0 && value >= -9223372036854775808.0) {
        return uint64_t(int64_t(value));
    }
    return 0;
}

}  // namespace

bool PresetBase::readJson(const json& document) {
    enabled = presetjson::readBool(document, "enabled", false);
    return true;
}

bool PresetBase::writeJson(json& document) const {
    document["enabled"] = enabled;
    return true;
}

// A vector is taken whole: an error in any element leaves `out` as it was.
void readFloat3(const json& value, float out[3]) {
    float v[3];
    for (size_t i = 0; i < 3; i++) {
        v[i] = presetjson::toFloat(value.at(i));
    }
    std::copy(v, v + 3, out);
}

void readFloat4(const json& value, float out[4]) {
    float v[4];
    for (size_t i = 0; i < 4; i++) {
        v[i] = presetjson::toFloat(value.at(i));
    }
    std::copy(v, v + 4, out);
}

void writeFloat3(const float in[3], json& target) {
    target = json::array({double(in[0]), double(in[1]), double(in[2])});
}

void writeFloat4(const float in[4], json& target) {
    target = json::array({double(in[0]), double(in[1]), double(in[2]), double(in[3])});
}

namespace presetjson {

float toFloat(const json& value) { return value.get<float>(); }

uint32_t toU32(const json& value) {
    if (value.is_number_float()) {
        return uint32_t(truncatedBits(value.get<double>()));
    }
    return value.get<uint32_t>();
}

uint64_t toU64(const json& value) {
    if (value.is_number_float()) {
        return truncatedBits(value.get<double>());
    }
    return value.get<uint64_t>();
}

float readFloat(const json& document, const char* key, float fallback) {
    const json* v = findKey(document, key);
    return v != nullptr ? toFloat(*v) : fallback;
}

uint32_t readU32(const json& document, const char* key, uint32_t fallback) {
    const json* v = findKey(document, key);
    return v != nullptr ? toU32(*v) : fallback;
}

uint64_t readU64(const json& document, const char* key, uint64_t fallback) {
    const json* v = findKey(document, key);
    return v != nullptr ? toU64(*v) : fallback;
}

bool readBool(const json& document, const char* key, bool fallback) {
    const json* v = findKey(document, key);
    return v != nullptr ? v->get<bool>() : fallback;
}

std::string readString(const json& document, const char* key, const std::string& fallback) {
    const json* v = findKey(document, key);
    return v != nullptr ? v->get<std::string>() : fallback;
}

void readFloat3(const json& document, const char* key, float out[3]) {
    if (const json* v = findKey(document, key)) {
        Prism::readFloat3(*v, out);
    }
}

void readFloat4(const json& document, const char* key, float out[4]) {
    if (const json* v = findKey(document, key)) {
        Prism::readFloat4(*v, out);
    }
}

void writeFloat(json& document, const char* key, float value) { document[key] = double(value); }

void writeUnsigned(json& document, const char* key, uint64_t value) { document[key] = value; }

}  // namespace presetjson
}  // namespace Prism
