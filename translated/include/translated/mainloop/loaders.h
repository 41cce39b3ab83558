#pragma once
// Loaders of the resident section: the front-end overlay, fighter data, small images and
// compressed assets, each from the cartridge through DMA and inflate.
#include <cstdint>

#include "dedara/context.h"

namespace bmk::translated {

void fighter_data_load(uint8_t* rdram, DedaraContext* ctx);         // 0x80012198
void load_front_end_overlay(uint8_t* rdram, DedaraContext* ctx);    // 0x80012260
void inflate_default_work(uint8_t* rdram, DedaraContext* ctx);      // 0x800123D0
void small_images_load_char13(uint8_t* rdram, DedaraContext* ctx);  // 0x800123F8
void small_images_load(uint8_t* rdram, DedaraContext* ctx);         // 0x80012428
void compressed_asset_load(uint8_t* rdram, DedaraContext* ctx);     // 0x80012ADC

}  // namespace bmk::translated
