#include "testkit/rle_image.h"

namespace testkit {

std::vector<uint8_t> rle_image_encode(uint16_t origin_x, uint16_t origin_y, uint16_t width,
                                      const std::vector<RleRow>& rows) {
    std::vector<uint8_t> out;
    auto le16 = [&](uint32_t v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    le16(origin_x);
    le16(origin_y);
    le16(width);
    le16(static_cast<uint32_t>(rows.size()));
    for (const RleRow& row : rows) {
        std::vector<uint8_t> body;
        for (const RleCommand& c : row) {
            body.push_back(c.edges);
            body.push_back(c.gap);
            body.push_back(static_cast<uint8_t>(c.run.size()));
            body.insert(body.end(), c.run.begin(), c.run.end());
        }
        out.push_back(static_cast<uint8_t>(body.size() + 1));
        out.insert(out.end(), body.begin(), body.end());
    }
    return out;
}

std::vector<uint8_t> rle_solid_image(uint16_t width, uint16_t rows, uint8_t colour) {
    std::vector<RleRow> r(rows, RleRow{RleCommand{0x3F, 0, std::vector<uint8_t>(width, colour)}});
    return rle_image_encode(0, 0, width, r);
}

}  // namespace testkit
