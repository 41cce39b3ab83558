/*
 * Copies tile and texture image descriptors field by field into JSON objects, which the dump code
 * stores beside the raw texture bytes.
 */
#include "prism/textures/texture_dump_json.h"

namespace Prism {

// The casts fix each field's width, so higher bits are dropped and the value prints as a number. A
// null target becomes an object on the first assignment.
void writeTileJson(const RDPTile& tile, nlohmann::json& target) {
    target["fmt"] = uint8_t(tile.fmt);
    target["siz"] = uint8_t(tile.siz);
    target["line"] = uint16_t(tile.line);
    target["tmem"] = uint16_t(tile.tmem);
    target["palette"] = uint8_t(tile.palette);
    target["cms"] = uint8_t(tile.cms);
    target["cmt"] = uint8_t(tile.cmt);
    target["masks"] = uint8_t(tile.masks);
    target["maskt"] = uint8_t(tile.maskt);
    target["shifts"] = uint8_t(tile.shifts);
    target["shiftt"] = uint8_t(tile.shiftt);
    target["uls"] = uint16_t(tile.uls);
    target["ult"] = uint16_t(tile.ult);
    target["lrs"] = uint16_t(tile.lrs);
    target["lrt"] = uint16_t(tile.lrt);
}

void writeTextureImageJson(const RDPTextureImage& image, nlohmann::json& target) {
    target["address"] = uint32_t(image.address);
    target["fmt"] = uint8_t(image.fmt);
    target["siz"] = uint8_t(image.siz);
    target["width"] = uint16_t(image.width);
}

}  // namespace Prism
