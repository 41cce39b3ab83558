// Registration of the math routines and re-entry of a restored frame.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dedara/registry.h"
#include "math_test_util.h"
#include "testkit/testkit.h"
#include "translated/math/float_matrix.h"
#include "translated/sections.h"

namespace {

using namespace mathtest;

// Checks two views of the registration: the name found by exact address, and the function list
// built for the resident section.
TEST(MathRegistry, EveryRoutineAndEntryHasItsAddressAndName) {
    struct Row {
        uint32_t vram;
        const char* name;
    };
    // Entries inside a routine have rows of their own. Those from 0x8003242C to 0x80032444 lie 4
    // bytes apart, one MIPS instruction each, so a shifted address would find another entry's name
    // or none.
    const Row rows[] = {
        {0x80037180, "mtx_ident_f"},        {0x80033780, "mtx_translate_f"},
        {0x80033ED0, "mtx_scale_f"},        {0x80033820, "mtx_rotate_f"},
        {0x80036CD0, "mtx_rotate_rpy_f"},   {0x80032C90, "mtx_perspective_f"},
        {0x800373F0, "mtx_ortho_f"},        {0x80036F10, "mtx_mul_f"},
        {0x80036E70, "mtx_xform_point_f"},  {0x80037080, "mtx_f_to_fixed"},
        {0x80037238, "mtx_fixed_to_f"},     {0x80037208, "mtx_ident"},
        {0x800337C8, "mtx_translate"},      {0x80033F24, "mtx_scale"},
        {0x800339B4, "mtx_rotate"},         {0x80036E1C, "mtx_rotate_rpy"},
        {0x80032EC0, "mtx_perspective"},    {0x80037544, "mtx_ortho"},
        {0x80033E50, "mtx_lookat"},         {0x800336BC, "mtx_lookat_hilite"},
        {0x80036970, "sin_f"},              {0x80036B30, "cos_f"},
        {0x80033F70, "sqrt_f"},             {0x8003B0C0, "vec3_normalize"},
        {0x80033A10, "mtx_lookat_f"},       {0x80032F50, "mtx_lookat_hilite_f"},
        {0x80033F80, "byte_copy"},          {0x80033FAC, "text_length"},
        {0x80033FD4, "text_find_byte"},     {0x80032590, "random_shift"},
        {0x800325D8, "random_shift_seed"},  {0x80032F20, "random_quadratic"},
        {0x800325F0, "bitreader_init"},     {0x8003262C, "bitreader_read_bit"},
        {0x80032688, "bitstream_decode"},   {0x800323A4, "block_clear_aligned"},
        {0x800323CC, "func_800323CC"},      {0x8003242C, "func_8003242C"},
        {0x80032430, "func_80032430"},      {0x80032434, "func_80032434"},
        {0x80032438, "func_80032438"},      {0x8003243C, "func_8003243C"},
        {0x80032440, "func_80032440"},      {0x80032444, "func_80032444"},
        {0x80032448, "func_80032448"},      {0x80032450, "func_80032450"},
        {0x80032474, "func_80032474"},      {0x80032324, "span_fill_pixels"},
        {0x80032354, "span_fill_words"},    {0x8003231C, "span_fill_chain_end"},
        {0x800324A0, "flagged_list_skip"},  {0x800324A8, "func_800324A8"},
        {0x80032510, "flagged_list_skip_wide"}, {0x80032514, "func_80032514"},
        {0x800412C0, "contpak_crc8"},
    };
    for (const Row& r : rows) {
        const char* name = dedara::registered_function_name(bmk::translated::kSectionResident, r.vram);
        // Stops the test at a missing entry, since the stream output and string comparison below
        // are of use only with a name.
        ASSERT_NE(name, nullptr) << std::hex << r.vram;
        EXPECT_STREQ(name, r.name) << std::hex << r.vram;
    }
    // The resident section's list takes them all, each with a size up to its successor.
    const auto& span = bmk::translated::kSectionSpans[bmk::translated::kSectionResident];
    const auto list = dedara::build_function_list(bmk::translated::kSectionResident, span.ram, span.size);
    for (const Row& r : rows) {
        bool found = false;
        for (const auto& e : list) {
            // List entries hold offsets from the section's start, while the rows hold absolute
            // addresses.
            if (e.offset == r.vram - span.ram) {
                found = true;
                EXPECT_GT(e.rom_size, 0u) << r.name;
            }
        }
        EXPECT_TRUE(found) << r.name;
    }
}

class ResumeTest : public testkit::RdramTest {};

// A frame restored just after its sine call finishes the rotation from what it left in
// its stack frame and the register record.
TEST_F(ResumeTest, RotationResumesAfterItsSineCall) {
    // The order matters: a complete run first produces the expected matrix and leaves its stack
    // frame in RDRAM, and the resumed run then works from that same frame. Nothing between the two
    // may write to the stack area.
    plant_game_constants(rdram_);
    constexpr uint32_t kMf = 0x80100000;
    constexpr uint32_t kSp = testkit::kDefaultStack;
    auto run = [&] {
        testkit::ContextBuilder ctx(rdram_);
        // Arguments 0 to 3 travel in registers and the fifth on the stack. The three values after
        // the angle, (1, 2, 2), have length 3, so they are not already a unit vector.
        ctx.arg(0, kMf).arg(1, bits(40.0f)).arg(2, bits(1.0f)).arg(3, bits(2.0f)).arg(4, bits(2.0f));
        mtx_rotate_f(rdram_, ctx);
    };
    run();
    const Mat want = read_mat(rdram_, kMf);
    // The routine's frame is 48 bytes and keeps the sine at offset 28. It can still be read after
    // the return because popping a frame only moves sp.
    const float sine = dedara::lwc1(rdram_, A(kSp - 48 + 28));
    // Wipes the first result, so the comparison cannot pass on a matrix that the resumed run did
    // not write.
    write_mat(rdram_, kMf, Mat{});

    // sp starts inside the frame, where it stands in mid-routine. No arguments are set, so the
    // resumed code has to find them in the frame.
    testkit::ContextBuilder ctx(rdram_, kSp - 48);
    // f0 carries a float return value, so the context looks as it does when the sine call has just
    // returned.
    dedara::fpr_s(ctx, 0) = sine;
    dedara::ResumeRecord& r = dedara::game_thread_locals.resume;
    // One entry is one frame to restore. The routine consumes it, which the count of 0 checks
    // afterwards.
    r.count = 1;
    r.cursor = 0;
    r.entries[0] = dedara::CallSiteEntry{0x8003382A + 1, 0};
    // The flag has to be set before the call for the routine to resume rather than start afresh,
    // and is cleared afterwards so that later calls start normally.
    dedara::resume_in_progress.store(1);
    mtx_rotate_f(rdram_, ctx);
    dedara::resume_in_progress.store(0);
    EXPECT_EQ(r.count, 0u);
    // The end of the routine gives back the 48 bytes that this context began below kSp.
    EXPECT_EQ(static_cast<uint32_t>(ctx->sp), kSp);
    const Mat got = read_mat(rdram_, kMf);
    // Comparing bit patterns also tells 0 from -0, which a float comparison would not.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(bits(got[i][j]), bits(want[i][j])) << i << j;
}

}  // namespace
