#pragma once
// The synthetic cartridge of the whole game, made-up data only, that the runs of the game
// from power-on, of the front end and of the fight all boot from:
// - the resident, front-end and fight overlay blocks packed (zlib) at the offsets the game's
//   own image keeps them at, which the overlay tracking recognises them by, each either its
//   RAM range as the caller planted it (made-up data at the addresses the routines read,
//   a tag word at the head of the block's code range, which no routine reads, telling the
//   packed streams apart) or bytes the caller gives;
// - a block for each of the eleven fighters and each of the thirteen arena assets after
//   them, with the assets' destinations;
// - the title picture and the front end's model block at their offsets;
// - the audio banks: a music bank with one instrument, a sequence bank whose 48 tunes are
//   short looped tunes, and a sound bank whose one instrument holds a short tone for every
//   sound the game plays;
// - the segment table (in the boot segment's data) naming the packed blocks, written into
//   the RAM the image is built for, and for a power-on the boot range from that RAM;
// - the front end's made-up data, planted by the caller before the image is built: its
//   static lists, texts, character records and option values, and the selection's elements.
// Header only: include it from targets that link bmk_translated and bmk_rsp.
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <stdexcept>
#include <string>
#include <vector>

#include "dedara/rdram.h"
#include "testkit/audio_cartridge.h"
#include "testkit/cartridge.h"
#include "testkit/cseq_encoder.h"
#include "testkit/front_end_data.h"
#include "testkit/image_banks.h"
#include "translated/audio/driver.h"
#include "translated/frontend/frontend_ram.h"
#include "translated/frontend/settings_block.h"
#include "translated/frontend/title.h"
#include "translated/hooks/game_hooks.h"
#include "translated/mainloop/mainloop_ram.h"

namespace testkit::game_cartridge {

// Cartridge layout.
inline constexpr std::size_t kCartridgeBytes = 12u * 1024 * 1024;
inline constexpr uint32_t kSegmentResident = 0;
inline constexpr uint32_t kSegmentFrontEnd = bmk::translated::mainloop::kSegmentFrontEnd;
inline constexpr uint32_t kSegmentFight = bmk::translated::mainloop::kSegmentFight;
inline constexpr uint32_t kRomResident = bmk::translated::hooks::kKnownOverlays[0].packed_rom;
inline constexpr uint32_t kRomFrontEnd = bmk::translated::hooks::kKnownOverlays[1].packed_rom;
inline constexpr uint32_t kRomFight = bmk::translated::hooks::kKnownOverlays[2].packed_rom;
inline constexpr uint32_t kRomFighterBase = 0xB10000u;  // + 0x1000 per character
inline constexpr uint32_t kRomAssetBase = 0xB20000u;    // + 0x1000 per asset
inline constexpr uint32_t kFighters = 11;
inline constexpr uint32_t kAssets = 13;
inline constexpr uint32_t kAssetDestination = 0x80320000u;  // + 0x1000 per asset
inline constexpr uint32_t kTitleImageBytes = 0x4000;
inline constexpr uint32_t kBootRom = 0x1000, kBootRam = 0x80000400u, kBootBytes = 0x100000;
// Sounds the sound bank holds (1 to kSounds): every number the game plays, those the main loop
// plays from the fight's requests (below 430) and those the scenes and the menus play
// themselves (the last the flying mover's 435).
inline constexpr uint32_t kSounds = 435;

// Bytes that no inflate of the wrong stream would reproduce.
inline std::vector<uint8_t> pattern(std::size_t size, uint32_t seed) {
    std::vector<uint8_t> out(size);
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>((i * 31 + seed * 17 + i / 7) & 0xFF);
    return out;
}
// The made-up fighter and asset blocks.
inline std::vector<uint8_t> fighter_image(uint32_t character) { return pattern(3000, 10 + character); }
inline std::vector<uint8_t> asset_image(uint32_t asset) { return pattern(2000, 40 + asset); }

// The front end's model block: every model's packed list is triangles of the first vertices
// and a closing end command, its vertices all zero (each the same as the one before).
inline std::vector<uint8_t> model_block() {
    namespace fe = bmk::translated::frontend;
    std::vector<uint8_t> block;
    for (const fe::FeModelRow& m : fe::kFeModelRows) {
        const uint32_t list_end = m.commands_at + 2 * (m.commands - 1) + 9;
        if (list_end > m.vertices_at) throw std::runtime_error("planted model list runs into its vertices");
        block.resize(std::max<std::size_t>({block.size(), list_end, m.vertices_at + 16 * m.vertices}), 0);
        for (uint32_t i = 0; i + 1 < m.commands; ++i) block[m.commands_at + 2 * i] = 0x80;
        block[list_end - 8] = 0xB8;
    }
    return block;
}

// A tune of the audio banks: four notes rising from `key` (a major chord and its octave),
// an eighth note (a quarter of a second at the default tempo) apart, the last one twice as
// long, played for ever.
inline testkit::CseqTrack looped_tune(uint8_t key) {
    testkit::CseqTrack t;
    t.delta(0).loop_start();
    const uint32_t back = t.here();
    t.delta(0).note(0, key, 100, 40).delta(48).note(0, static_cast<uint8_t>(key + 4), 100, 40).delta(48);
    t.note(0, static_cast<uint8_t>(key + 7), 100, 40).delta(48).note(0, static_cast<uint8_t>(key + 12), 100, 80).delta(96);
    return t.loop_end(0xFF, back).delta(0).end();
}

// The audio banks from 0x1000 on (cartridge offsets less 0x1000): a music bank with one
// instrument; the 48 tunes, each a looped tune (17 from middle C, the others from keys
// around it); and a sound bank whose one instrument holds sounds 1 to kSounds, sound n a
// short tone of the music instrument's wave at one of twelve pitches (key 54 + n mod 12),
// started at once, alone (no follow-on sound, no repeat, no sweep) and over in a quarter of a
// second.
inline std::vector<uint8_t> audio_banks() {
    namespace ar = bmk::translated::audio_ram;
    testkit::AudioCartridge audio = testkit::AudioCartridge::build({looped_tune(60)}, 96, false, [](uint32_t tune) {
        return std::vector<testkit::CseqTrack>{looped_tune(static_cast<uint8_t>(48 + tune % 24))};
    });
    std::vector<uint8_t>& a = audio.rom;
    const auto put = [&a](uint32_t at, uint32_t v) {
        for (uint32_t i = 0; i < 4; ++i) a[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    };
    constexpr uint32_t kTones = 12;
    constexpr uint32_t kDescs = (0x30 + 4 * kSounds + 15) & ~15u;  // after the sound list
    constexpr uint32_t kEnvelope = kDescs + 16 * kTones;
    constexpr uint32_t kKeyMaps = kEnvelope + 16;
    constexpr uint32_t kWave = kKeyMaps + 8 * kTones;
    constexpr uint32_t kMusicWave = 0x90, kMusicBook = 0xB0, kMusicWaveEnd = 0xD8;  // in the music bank
    if (kWave + (kMusicWaveEnd - kMusicWave) > ar::kSoundBankBytes) throw std::length_error("sound bank");
    const uint32_t m = ar::kMusicBankRom, sb = ar::kSoundBankRom;
    put(sb + 0x10 + ar::kBankInstrumentCount, 1u << 16);  // one instrument
    put(sb + 0x10 + ar::kBankInstruments, 0x20);
    // The instrument as the music bank's, with kSounds sounds.
    std::copy(a.begin() + m + 0x20, a.begin() + m + 0x30, a.begin() + sb + 0x20);
    put(sb + 0x2C, 200u << 16 | kSounds);
    for (uint32_t n = 0; n < kSounds; ++n) put(sb + 0x30 + 4 * n, kDescs + 16 * ((n + 1) % kTones));
    for (uint32_t k = 0; k < kTones; ++k) {
        const uint32_t d = sb + kDescs + 16 * k;
        put(d + 0, kEnvelope);
        put(d + 4, kKeyMaps + 8 * k);
        put(d + 8, kWave);
        put(d + 12, 0x407F0000u);  // pan 64, volume 127
        // Next sound 0, no delay, class 0, no effects send and no flags, the tone's key.
        a[sb + kKeyMaps + 8 * k + 4] = static_cast<uint8_t>(54 + k);
    }
    put(sb + kEnvelope + 0, 5000);    // attack, microseconds
    put(sb + kEnvelope + 4, 150000);  // decay
    put(sb + kEnvelope + 8, 60000);   // release
    put(sb + kEnvelope + 12, 0x7F640000u);  // attack volume 127, decay volume 100
    // The music instrument's wave table and codebook, the codebook's offset moved.
    std::copy(a.begin() + m + kMusicWave, a.begin() + m + kMusicWaveEnd, a.begin() + sb + kWave);
    put(sb + kWave + 0x10, kWave + (kMusicBook - kMusicWave));
    const uint32_t wave_bytes = static_cast<uint32_t>(a[m + 0x94]) << 24 | static_cast<uint32_t>(a[m + 0x95]) << 16 |
                                static_cast<uint32_t>(a[m + 0x96]) << 8 | a[m + 0x97];
    std::copy(a.begin() + ar::kMusicWaveRom, a.begin() + ar::kMusicWaveRom + wave_bytes, a.begin() + ar::kSoundWaveRom);
    return std::vector<uint8_t>(a.begin() + 0x1000, a.end());
}

inline const bmk::translated::hooks::KnownOverlay& code_segment(uint32_t segment) {
    if (segment >= 3) throw std::out_of_range("no code segment " + std::to_string(segment));
    return bmk::translated::hooks::kKnownOverlays[segment];
}
// A code block's first word, which tells the packed blocks apart (the code is never read).
inline void tag(std::vector<uint8_t>& block, uint32_t segment) {
    if (block.size() < 4) block.resize(4, 0);
    for (uint32_t i = 0; i < 4; ++i) block[i] = static_cast<uint8_t>((0x53454730u + segment) >> (24 - 8 * i));
}
// A code block's RAM range as planted in `rdram`, with its tag.
inline std::vector<uint8_t> ram_image(const uint8_t* rdram, uint32_t segment) {
    const auto& row = code_segment(segment);
    std::vector<uint8_t> out(row.size, 0);
    dedara::rdram_read_bytes(rdram, static_cast<int32_t>(row.ram_start), out.data(), row.size);
    tag(out, segment);
    return out;
}
// A code block of zeros but its tag.
inline std::vector<uint8_t> empty_image(uint32_t segment) {
    std::vector<uint8_t> out(code_segment(segment).size, 0);
    tag(out, segment);
    return out;
}

// --- the front end's made-up data ----------------------------------------------------------

// Element routines of the selection.
inline constexpr uint32_t kCarouselItemP1 = 0x801B6600u, kCarouselItemP2 = 0x801B6D7Cu;
inline constexpr uint32_t kSidePanelLeft = 0x801B7DFCu, kSidePanelRight = 0x801B944Cu;
inline constexpr uint32_t kExitTint = 0x801BA918u, kExitLens = 0x801BA9D0u;
// Static lists of the selection: a carousel character, the exit's lens.
inline constexpr uint32_t kCarouselItemList = 0x801F2E00u, kExitLensList = 0x801F35C8u;
// Static lists of the title: the particles' geometry, the title's reflection.
inline constexpr uint32_t kGeometryList = 0x80290F00u, kReflectionList = 0x801D2D80u;
// Static lists of the results screen.
inline constexpr uint32_t kResultsListA = 0x80282C98u, kResultsListB = 0x80282DF8u;

// The selection's side panels: their closing lists, and the list that the palette load
// calls before a colour-index picture is drawn, which sets how it is drawn: one cycle, point
// sampled, opaque, the texels shaded by the primitive colour.
inline constexpr uint32_t kLeftPanelClosingList = 0x801F3550u, kRightPanelClosingList = 0x801F3588u;
inline constexpr uint32_t kPictureModesList = 0x801F3430u;
// The presentation's layout records of the characters' pictures, 16 bytes each.
inline constexpr uint32_t kEntryLayouts = 0x80285440u;
// The front end's 3D part: the viewport record that the frame set-up fills and the static
// list that loads it; the text glyph table (characters '!' to 'Z', 8 bytes each: the glyph's
// list and its width) with each glyph a block centred on its origin; the results screen's
// countdown caption and the scale of its digit.
inline constexpr uint32_t kFeViewport = 0x80290B50u;
inline constexpr uint32_t kTextGlyphTable = 0x802829E0u;
inline constexpr float kGlyphWidth = 4.0f;  // 40 units a character
inline constexpr int16_t kGlyphHalfWidth = 17, kGlyphHalfHeight = 22;
inline constexpr uint32_t kCountdownCaption = 0x80292C14u, kCountdownDigitScale = 0x80292C40u;
inline constexpr uint32_t kPictureModes[] = {
    0xE7000000u, 0,            // pipe sync
    0xBA001402u, 0,            // one cycle
    0xBA000C02u, 0,            // point sampling
    0xBA001301u, 0,            // no perspective correction
    0xB900031Du, 0x0F0A4000u,  // opaque surface
    0xFC119623u, 0xFF2FFFFFu,  // texel 0 x primitive, colour and alpha
    0xB8000000u, 0,            // end
};
// The large picture of the selection's side panels: 192 x 272 colour indices in tiles of
// 16 x 16, a figure of a head over a body on a dark ground. The body takes its colours from
// the side's colour (indices 128 on), the head and the ground from the character's first
// palette (0 on). Each character's palettes are consecutive palettes of one table.
inline constexpr uint32_t kPictureWidth = 192, kPictureHeight = 272, kPictureTop = 104;
inline constexpr uint32_t kPalettes = 24;
inline bool picture_head(int32_t x, int32_t y) { return (x - 96) * (x - 96) + (y - 56) * (y - 56) < 40 * 40; }
inline bool picture_body(int32_t x, int32_t y) {
    const int32_t half = 36 + (y - 100) / 3;  // widening downwards
    return y >= 100 && x >= 96 - half && x < 96 + half;
}
inline uint8_t picture_texel(uint32_t x, uint32_t y) {
    const int32_t xi = static_cast<int32_t>(x), yi = static_cast<int32_t>(y);
    if (picture_head(xi, yi)) return static_cast<uint8_t>(16 + ((x / 8 + y / 8) & 31));
    if (picture_body(xi, yi)) return static_cast<uint8_t>(128 + 47 - (y - 100) / 4 % 48);
    return 2;
}
// Tile row `row`'s mask: the tiles the figure touches (column k is bit k).
inline uint32_t picture_tiles(uint32_t row) {
    uint32_t mask = 0;
    for (uint32_t col = 0; col < kPictureWidth / 16; ++col) {
        for (uint32_t y = 16 * row; y < 16 * row + 16 && y < kPictureHeight; ++y) {
            for (uint32_t x = 16 * col; x < 16 * col + 16; ++x) {
                if (picture_head(static_cast<int32_t>(x), static_cast<int32_t>(y)) ||
                    picture_body(static_cast<int32_t>(x), static_cast<int32_t>(y))) {
                    mask |= 1u << col;
                }
            }
        }
    }
    return mask;
}
// Palette k's colour i (RGBA 5-5-5-1, opaque): a ramp from dark to bright of hue k.
inline uint32_t palette_colour(uint32_t k, uint32_t i) {
    static constexpr uint8_t kHues[8][3] = {{31, 6, 4},  {4, 14, 31}, {6, 28, 6},   {30, 26, 4},
                                            {26, 6, 30}, {4, 28, 28}, {31, 16, 4}, {28, 28, 28}};
    const uint8_t* h = kHues[k % 8];
    const uint32_t level = 8 + i;  // of 55
    const auto c = [&](uint32_t v) { return v * level / 55; };
    return c(h[0]) << 11 | c(h[1]) << 6 | c(h[2]) << 1 | 1;
}

// The overlay's data the front end reads: its static lists (a sync and the end), the default
// record names, the character records with their name texts and pictures, each character's
// name chain and the option pages' value lists; the records they point at are taken from
// `take` (bytes, zeroed, 8-aligned).
inline void plant_front_end_tables(uint8_t* rd, const std::function<uint32_t(uint32_t)>& take) {
    namespace fe = bmk::translated::frontend;
    namespace st = bmk::translated::settings;
    const auto w8 = [rd](uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); };
    const auto w16 = [rd](uint32_t a, uint32_t v) { dedara::sh(rd, static_cast<int32_t>(a), v); };
    const auto w32 = [rd](uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); };
    // Default record names: ten four-letter names.
    {
        const uint32_t names = take(40);
        for (uint32_t i = 0; i < 10; ++i) w32(names + 4 * i, 0x41414100u + (i << 24));
        w32(st::kRecordDefaultNames, names);
    }
    // The overlay's static lists the frames call: a sync and the end.
    for (uint32_t list : {fe::kFeFrameSetupList, fe::kFeViewportList, kCarouselItemList, kExitLensList, kGeometryList,
                          kReflectionList, kResultsListA, kResultsListB}) {
        w32(list + 0, 0xE7000000u);
        w32(list + 4, 0);
        w32(list + 8, 0xB8000000u);
        w32(list + 12, 0);
    }
    // The selection's side panels: their closing lists (a sync and the end) and the list the
    // palette load calls before a colour-index picture is drawn.
    for (uint32_t list : {kLeftPanelClosingList, kRightPanelClosingList}) {
        w32(list + 0, 0xE7000000u);
        w32(list + 4, 0);
        w32(list + 8, 0xB8000000u);
        w32(list + 12, 0);
    }
    for (uint32_t k = 0; k < sizeof kPictureModes / sizeof kPictureModes[0]; ++k) {
        w32(kPictureModesList + 4 * k, kPictureModes[k]);
    }
    // Character records: a name sound and a small picture each; the large picture (one for
    // all, its shape in the tile masks) with each character's palettes.
    const uint32_t picture = take(kPictureWidth * kPictureHeight);
    for (uint32_t y = 0; y < kPictureHeight; ++y) {
        for (uint32_t x = 0; x < kPictureWidth; ++x) w8(picture + kPictureWidth * y + x, picture_texel(x, y));
    }
    const uint32_t palettes = take(96 * kPalettes);
    for (uint32_t k = 0; k < kPalettes; ++k) {
        for (uint32_t i = 0; i < 48; ++i) w16(palettes + 96 * k + 2 * i, palette_colour(k, i));
    }
    for (uint32_t m = 0; m < 11; ++m) {
        const uint32_t r = fe::kCharacterRecord + fe::kCharacterRecordSize * m;
        w16(r + 0x10, 200 + m);
        w32(r + 0x0C, take(64));
        w32(r + 0x04, picture);
        w32(r + 0x08, palettes + 96 * m);  // palette c of the character: palette m + c
        for (uint32_t mask : {0x12u, 0x36u, 0x5Au}) {
            for (uint32_t row = 0; row < 17; ++row) w16(r + mask + 2 * row, picture_tiles(row));
        }
        w16(r + 0x7E, 1024);  // natural size
        w16(r + 0x80, kPictureTop);
        w16(r + 0x82, 440);   // the fire beside the pictures
        w16(r + 0x84, 200);
    }
    // The viewport's depth (the frame set-up writes its x and y) and the list that loads it.
    w16(kFeViewport + 4, 0x1FF);
    w16(kFeViewport + 12, 0x1FF);
    w32(fe::kFeViewportList + 0, 0x03800010u);
    w32(fe::kFeViewportList + 4, kFeViewport);
    w32(fe::kFeViewportList + 8, 0xB8000000u);
    w32(fe::kFeViewportList + 12, 0);
    // The text glyphs: one block for every character, drawn in the colour the text drawer sets.
    {
        const uint32_t vertices = take(64), glyph = take(48);
        const int16_t corners[4][2] = {{-kGlyphHalfWidth, -kGlyphHalfHeight},
                                       {kGlyphHalfWidth, -kGlyphHalfHeight},
                                       {kGlyphHalfWidth, kGlyphHalfHeight},
                                       {-kGlyphHalfWidth, kGlyphHalfHeight}};
        for (uint32_t v = 0; v < 4; ++v) {
            w16(vertices + 16 * v + 0, static_cast<uint16_t>(corners[v][0]));
            w16(vertices + 16 * v + 2, static_cast<uint16_t>(corners[v][1]));
            w32(vertices + 16 * v + 12, 0xFFFFFFFFu);
        }
        const uint32_t list[] = {0xBB000000u, 0,                   // no texture
                                 0x04300040u, vertices,            // four vertices
                                 0xBF000000u, 0x00000A14u,         // two triangles
                                 0xBF000000u, 0x0000141Eu,
                                 0xB8000000u, 0};
        for (uint32_t k = 0; k < sizeof list / sizeof list[0]; ++k) w32(glyph + 4 * k, list[k]);
        for (uint32_t e = 1; e < 59; ++e) {
            w32(kTextGlyphTable + 8 * e, glyph);
            dedara::swc1(rd, static_cast<int32_t>(kTextGlyphTable + 8 * e + 4), kGlyphWidth);
        }
    }
    {
        const char caption[] = "CONTINUE?";
        for (uint32_t i = 0; i < sizeof caption; ++i) w8(kCountdownCaption + i, static_cast<uint8_t>(caption[i]));
        dedara::swc1(rd, static_cast<int32_t>(kCountdownDigitScale), 2.0f);
    }
    // The presentation's layout of each character's picture: left of the middle, natural
    // size, every other one mirrored.
    for (uint32_t e = 0; e < 11; ++e) {
        const uint32_t layout = kEntryLayouts + 16 * e;
        w32(layout + 0, 40);
        w32(layout + 4, 0);
        w32(layout + 8, 256);
        w8(layout + 12, e & 1);
    }
    // Each character's name through its chain of three loads, a two-letter text ("CA", "CB",
    // ...). The chain's first record is also the character's list of presentation pages (0
    // ends it), and the second the first page: its title (the name), its lines (a one-line
    // text) and a 0 that ends them.
    for (uint32_t c = 0; c < 16; ++c) {
        const uint32_t pages = take(8), page = take(12), name = take(4), line = take(8);
        w32(pages, page);
        w32(page, name);
        w32(page + 4, line);
        w32(name, 0x43410000u + (c << 16));
        w32(line, 0x46494748u);  // "FIGHTER"
        w32(line + 4, 0x54455200u);
        w32(st::kCharacterNameChains + 4 * c, pages);
    }
    // The option pages' value counts (eight values each) and their value lists.
    {
        const uint32_t values = take(st::kSettingValueCount);
        const uint32_t counts = take(st::kSettingValueCount);
        for (uint32_t i = 0; i < st::kSettingValueCount; ++i) w8(counts + i, 8);
        w32(st::kPageValueLists, values);
        w32(st::kPageKindLists, counts);
    }
}

// The selection's elements: eleven carousel items a side (the slot's fourth word the item),
// both side panels, and the exit's tint and lens once the selection is complete; then the
// title, shown from the attract cycle's start and again on the game-type list of its steps 1
// and 5 (its idle test moves the cycle on: after a demo fight the cycle resumes at step 5,
// where nothing else would be drawn or move it on), and the attract cycle's row of three
// fighters, which moves the cycle on when it has been shown.
inline constexpr uint32_t kFighterRowSlot = 27;  // the row's element slot, after all the others
inline void plant_selection_elements(FrontEndData& data, uint8_t* rd) {
    namespace fe = bmk::translated::frontend;
    uint32_t i = 0;
    for (uint32_t side = 0; side < 2; ++side) {
        for (uint32_t item = 0; item < 11; ++item) {
            const uint32_t s = data.slot(i++, side == 0 ? kCarouselItemP1 : kCarouselItemP2, 0, 0x20);
            dedara::sw(rd, static_cast<int32_t>(s + 12), item);
        }
    }
    data.slot(i++, kSidePanelLeft, 0, 0x20);
    data.slot(i++, kSidePanelRight, 0, 0x20);
    data.slot(i++, kExitTint, 0, 0x80);
    data.slot(i++, kExitLens, 0, 0x80);
    data.slot(i++, fe::kFeReflectTitleElement, 0, 0x11);
    data.slot(kFighterRowSlot, fe::kFeFighterRowDraw, 0, 0x100);
}

// --- the image ------------------------------------------------------------------------------

class GameCartridge {
public:
    GameCartridge() {
        for (uint32_t c = 0; c < kFighters; ++c) fighters[c] = fighter_image(c);
        for (uint32_t a = 0; a < kAssets; ++a) {
            assets[a] = asset_image(a);
            asset_destinations[a] = kAssetDestination + 0x1000 * a;
        }
    }

    // Each code segment's block (0 resident, 1 front end, 2 fight overlay): its RAM range
    // as planted when the image is built (with its tag), zeros but its tag, or the bytes
    // given. A segment with no block is left out of the segment table.
    GameCartridge& code_from_ram(uint32_t segment) { return set(segment, Source::Ram, {}); }
    GameCartridge& code_empty(uint32_t segment) { return set(segment, Source::Bytes, empty_image(segment)); }
    GameCartridge& code_bytes(uint32_t segment, std::vector<uint8_t> bytes) {
        return set(segment, Source::Bytes, std::move(bytes));
    }

    // The fighters' and the assets' blocks.
    std::array<std::vector<uint8_t>, kFighters> fighters;
    std::array<std::vector<uint8_t>, kAssets> assets;
    // Where each asset is inflated (the resident table the asset loader reads).
    std::array<uint32_t, kAssets> asset_destinations;
    // Whether the image carries the title picture, the model block and the audio banks.
    bool front_end_files = true;
    // The front end's model block when it is not model_block()'s.
    std::vector<uint8_t> front_end_models;
    bool audio = true;
    // Whether the image carries the fight's packed range of 2D-layer images.
    bool fight_images = false;
    // Further packed (zlib) blocks at their cartridge offsets.
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> packed_blocks;
    // Bytes at their cartridge offsets as they are, written last (over the boot range too).
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> raw_blocks;
    // Whether the boot range (cartridge 0x1000-0x101000, which the start copies to 0x80000400)
    // is the RAM as planted, the segment table included: the image for a power-on.
    bool boot_from_ram = false;

    // The image for the machine whose RAM is `rdram`: the assets' destinations (resident data)
    // are planted first, the code blocks taken from RAM are read then, and the segment table
    // (boot data) is written last.
    std::vector<uint8_t> build(uint8_t* rdram) const {
        namespace ml = bmk::translated::mainloop;
        namespace fe = bmk::translated::frontend;
        for (uint32_t a = 0; a < kAssets; ++a) {
            dedara::sw(rdram, static_cast<int32_t>(ml::kAssetDestinationTable + 4 * a), asset_destinations[a]);
        }
        testkit::CartridgeBuilder rom(kCartridgeBytes);
        rom.internal_name("Brawlmark");
        if (audio) rom.bytes(0x1000, audio_banks());
        if (front_end_files) {
            rom.zlib(fe::kTitleImageRom, std::vector<uint8_t>(kTitleImageBytes, 0x11));
            const std::size_t models = rom.zlib(fe::kFeModelBlockRom, front_end_models.empty() ? model_block() : front_end_models);
            if (models > fe::kFeModelBlockPackedSize) throw std::runtime_error("the model block outgrew its read");
        }
        for (const auto& [at, block] : packed_blocks) rom.zlib(at, block);
        if (fight_images) rom.bytes(image_banks::kPackedRangeRom, image_banks::packed_range(image_banks::Banks().inflated()));
        std::vector<std::pair<uint32_t, std::size_t>> table(ml::kSegmentAssetBase + kAssets, {0, 0});
        const uint32_t limits[3] = {kRomFrontEnd, kRomFight, kRomFighterBase};
        for (uint32_t segment = 0; segment < 3; ++segment) {
            if (code_[segment].source == Source::None) continue;
            const uint32_t at = code_segment(segment).packed_rom;
            const std::size_t length = rom.zlib(
                at, code_[segment].source == Source::Ram ? ram_image(rdram, segment) : code_[segment].bytes);
            if (at + length > limits[segment]) throw std::runtime_error("a packed code block runs into the next");
            table[segment] = {at, length};
        }
        const auto pack = [&](uint32_t index, uint32_t at, const std::vector<uint8_t>& block) {
            const std::size_t length = rom.zlib(at, block);
            if (length > 0x1000) throw std::runtime_error("a packed data block runs into the next");
            table[index] = {at, length};
        };
        for (uint32_t c = 0; c < kFighters; ++c) pack(ml::kSegmentFighterBase + c, kRomFighterBase + 0x1000 * c, fighters[c]);
        for (uint32_t a = 0; a < kAssets; ++a) pack(ml::kSegmentAssetBase + a, kRomAssetBase + 0x1000 * a, assets[a]);
        for (uint32_t index = 0; index < table.size(); ++index) {
            if (table[index].second == 0) continue;
            dedara::sw(rdram, static_cast<int32_t>(ml::kSegmentRomTable + 8 * index), table[index].first);
            dedara::sw(rdram, static_cast<int32_t>(ml::kSegmentRomTable + 8 * index + 4),
                       table[index].first + static_cast<uint32_t>(table[index].second));
        }
        if (boot_from_ram) {
            std::vector<uint8_t> boot(kBootBytes);
            dedara::rdram_read_bytes(rdram, static_cast<int32_t>(kBootRam), boot.data(), kBootBytes);
            rom.bytes(kBootRom, boot);
        }
        for (const auto& [at, block] : raw_blocks) rom.bytes(at, block);
        return rom.z64();
    }

private:
    enum class Source { None, Ram, Bytes };
    struct Code {
        Source source = Source::None;
        std::vector<uint8_t> bytes;
    };
    GameCartridge& set(uint32_t segment, Source source, std::vector<uint8_t> bytes) {
        code_segment(segment);
        code_[segment] = Code{source, std::move(bytes)};
        return *this;
    }
    std::array<Code, 3> code_;
};

}  // namespace testkit::game_cartridge
