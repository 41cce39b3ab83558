#include "testkit/sprite_frames.h"

#include <algorithm>
#include <stdexcept>

namespace testkit {

std::vector<uint8_t> sprite_frame_header(int16_t anchor_x, int16_t anchor_y, uint16_t width, uint16_t height) {
    std::vector<uint8_t> out;
    for (uint16_t v : {static_cast<uint16_t>(anchor_x), static_cast<uint16_t>(anchor_y), width, height}) {
        out.push_back(static_cast<uint8_t>(v & 0xFF));
        out.push_back(static_cast<uint8_t>(v >> 8));
    }
    return out;
}

std::vector<uint8_t> row_packed_record(const std::vector<uint8_t>& body) {
    if (body.size() > 254) throw std::length_error("row record longer than 255 bytes");
    std::vector<uint8_t> out{static_cast<uint8_t>(body.size() + 1)};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::vector<uint8_t> row_packed_encode(int16_t anchor_x, int16_t anchor_y, uint16_t width,
                                       const std::vector<std::vector<uint8_t>>& rows) {
    std::vector<uint8_t> out = sprite_frame_header(anchor_x, anchor_y, width, static_cast<uint16_t>(rows.size()));
    for (const auto& row : rows) {
        size_t end = row.size();
        while (end > 0 && row[end - 1] == 0) --end;
        std::vector<uint8_t> body;
        if (end > 0) {
            size_t x = 0;
            while (x < end && row[x] == 0 && x < 255) ++x;
            body.push_back(static_cast<uint8_t>(x));
            while (x < end) {
                const uint8_t v = row[x];
                size_t n = 1;
                while (x + n < end && row[x + n] == v && n < 255) ++n;
                if (v == 0) {
                    body.insert(body.end(), {0x00, static_cast<uint8_t>(n)});
                } else if (n >= 8) {
                    body.insert(body.end(), {v, static_cast<uint8_t>(n)});
                } else {
                    body.push_back(static_cast<uint8_t>(v | n));
                }
                x += n;
            }
        }
        const auto rec = row_packed_record(body);
        out.insert(out.end(), rec.begin(), rec.end());
    }
    return out;
}

}  // namespace testkit
