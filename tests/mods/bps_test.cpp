// BPS patches of ROM-patch mods: every action kind (overlapping target copies too), the
// metadata, and the refusals: another source, trailing bytes, sizes and checksums that do not
// match, numbers and lengths too big to be true, cursors outside the images; then a seeded
// mutation run.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dedara/mods/load.h"
#include "testkit/byte_mutator.h"

namespace {

using dedara::mods::apply_bps_patch;
using dedara::mods::BpsResult;

std::vector<uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// The inner call with Z_NULL returns zlib's starting value, from which the outer call goes on over
// the data.
uint32_t crc(const std::vector<uint8_t>& data) {
    return static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), data.data(), static_cast<uInt>(data.size())));
}

// Writes patches the way the format's reference encoder does.
class BpsWriter {
public:
    // Writes the header: the magic, then both sizes and the metadata length as numbers, then the
    // metadata. The sizes are not checked against anything, so a test can announce wrong ones.
    BpsWriter(uint64_t source_size, uint64_t target_size, const std::string& metadata = "") {
        bytes_ = bytes_of("BPS1");
        number(source_size);
        number(target_size);
        number(metadata.size());
        bytes_.insert(bytes_.end(), metadata.begin(), metadata.end());
    }
    // Writes seven bits a byte, lowest first, with 0x80 marking the last byte. 12 becomes 8C, and
    // 128 becomes 00 80.
    BpsWriter& number(uint64_t v) {
        for (;;) {
            const uint8_t x = v & 0x7F;
            v >>= 7;
            if (v == 0) {
                bytes_.push_back(0x80 | x);
                break;
            }
            bytes_.push_back(x);
            // Each further byte counts one more than its bits say, which gives every number a
            // single encoding. Without this step 128 would be written 00 81, which reads back as
            // 256.
            --v;
        }
        return *this;
    }
    BpsWriter& raw(std::vector<uint8_t> b) {
        bytes_.insert(bytes_.end(), b.begin(), b.end());
        return *this;
    }
    // The low two bits hold the action and the rest the length less one: a read of 3 is 2 << 2 | 0
    // = 8, written as 88. The length must be at least 1, since 0 would wrap around.
    BpsWriter& source_read(uint64_t length) { return number((length - 1) << 2 | 0); }
    BpsWriter& target_read(const std::string& text) {
        number((text.size() - 1) << 2 | 1);
        return raw(bytes_of(text));
    }
    // The delta moves the source cursor from where the last source copy left it, and the copy then
    // advances it by the length.
    BpsWriter& source_copy(uint64_t length, int64_t delta) {
        number((length - 1) << 2 | 2);
        return signed_number(delta);
    }
    BpsWriter& target_copy(uint64_t length, int64_t delta) {
        number((length - 1) << 2 | 3);
        return signed_number(delta);
    }
    // The three checksums: of the source, of the target, of the patch before them.
    std::vector<uint8_t> finish(const std::vector<uint8_t>& source, const std::vector<uint8_t>& target) {
        // Works on a copy, so the writer keeps its bytes without checksums. The patch checksum
        // must be computed last, since it also covers the two before it.
        std::vector<uint8_t> out = bytes_;
        put(out, crc(source));
        put(out, crc(target));
        put(out, crc(out));
        return out;
    }

private:
    // The sign sits in the lowest bit and the magnitude above it: 5 becomes 10 and -7 becomes 15.
    // INT64_MAX still fits, as 2^64 - 2.
    BpsWriter& signed_number(int64_t delta) {
        const uint64_t magnitude = delta < 0 ? static_cast<uint64_t>(-delta) : static_cast<uint64_t>(delta);
        return number(magnitude << 1 | (delta < 0 ? 1 : 0));
    }
    // Lowest byte first: 0x11223344 is stored as 44 33 22 11.
    static void put(std::vector<uint8_t>& out, uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    std::vector<uint8_t> bytes_;
};

// Eight bytes long, which is the source size of 8 that most patches here announce.
const std::vector<uint8_t> kSource = bytes_of("ABCDEFGH");

BpsResult run_patch(const std::vector<uint8_t>& patch, std::vector<uint8_t>& out,
                const std::vector<uint8_t>& source = kSource) {
    return apply_bps_patch(source, patch, out);
}

TEST(BpsPatch, EveryActionKind) {
    // "ABC" read in place, "xy" from the patch, "FG" from source +5, "A" from source -7, then
    // "ABCx" from the target's start.
    const std::vector<uint8_t> target = bytes_of("ABCxyFGAABCx");
    // The source cursor starts at 0 and is not moved by the source read. The copy at +5 takes
    // bytes 5 and 6 and leaves it at 7, so -7 brings it back to 0. The lengths 3 + 2 + 2 + 1 + 4
    // add up to the announced 12.
    const std::vector<uint8_t> patch = BpsWriter(8, 12, "meta")
                                           .source_read(3)
                                           .target_read("xy")
                                           .source_copy(2, 5)
                                           .source_copy(1, -7)
                                           .target_copy(4, 0)
                                           .finish(kSource, target);
    std::vector<uint8_t> out;
    ASSERT_EQ(run_patch(patch, out), BpsResult::Good);
    EXPECT_EQ(out, target);
}

TEST(BpsPatch, OverlappingTargetCopyRepeatsAPattern) {
    const std::vector<uint8_t> target = bytes_of("abababab");
    // Only two bytes exist when the copy of six starts, so it has to read bytes it has itself just
    // written. Copying the whole range as one block would read output that is not there yet.
    const std::vector<uint8_t> patch = BpsWriter(8, 8).target_read("ab").target_copy(6, 0).finish(kSource, target);
    std::vector<uint8_t> out;
    ASSERT_EQ(run_patch(patch, out), BpsResult::Good);
    EXPECT_EQ(out, target);
}

TEST(BpsPatch, TargetCopiesMoveTheirCursorBothWays) {
    // "ab", then "bb" from the target +1 (cursor 1 to 3), then "ab" from -3 (back to the start).
    const std::vector<uint8_t> target = bytes_of("abbbab");
    // The copy from +1 overlaps as well: its second "b" is the one it has just written at position
    // 2.
    const std::vector<uint8_t> patch =
        BpsWriter(8, 6).target_read("ab").target_copy(2, 1).target_copy(2, -3).finish(kSource, target);
    std::vector<uint8_t> out;
    ASSERT_EQ(run_patch(patch, out), BpsResult::Good);
    EXPECT_EQ(out, target);
}

TEST(BpsPatch, Refusals) {
    const std::vector<uint8_t> target = bytes_of("ABCxy");
    // A new writer on each call, so a case can take the valid actions and alter one thing without
    // touching the others.
    auto good = [&] { return BpsWriter(8, 5).source_read(3).target_read("xy"); };
    std::vector<uint8_t> trailing = good().finish(kSource, target);
    trailing.push_back(0);
    // The patch checksum is computed over the wrong target checksum, so it matches and only the
    // target's is off.
    std::vector<uint8_t> bad_target_crc = good().finish(kSource, bytes_of("ABCxz"));
    std::vector<uint8_t> bad_patch_crc = good().finish(kSource, target);
    // Changes one bit in the patch checksum itself; the source and target checksums before it stay
    // right.
    bad_patch_crc.back() ^= 1;
    // Gives six bytes where five are announced; the next patch gives five where six are announced.
    const std::vector<uint8_t> too_long = BpsWriter(8, 5).source_read(3).target_read("xyz").finish(kSource, target);
    const std::vector<uint8_t> too_short = BpsWriter(8, 6).source_read(3).target_read("xy").finish(kSource, target);
    // The checksums of another source: a patch that gets as far as them is refused as for
    // another source, so rows with it tell which check stopped it.
    const std::vector<uint8_t> other = bytes_of("XXXXXXXX");
    // A header of source size 7 and target size 5 whose metadata runs `n` bytes: 16 bytes follow.
    auto metadata_of = [](uint8_t n) {
        // The three numbers are 7, 5 and n, which must stay below 128 to fit in one byte. The
        // source size of 7 does not match kSource, so metadata that fits ends in SourceMismatch,
        // while a length of 17 is refused as Malformed before that.
        std::vector<uint8_t> p = bytes_of("BPS1");
        p.insert(p.end(), {0x87, 0x85, static_cast<uint8_t>(0x80 | n)});
        p.resize(p.size() + 16, 0x80);
        return p;
    };
    // A header whose first number is `number`, then numbers of 0 and 12 bytes of padding.
    auto header_of = [](std::vector<uint8_t> number) {
        // In a ten-byte number the first nine bytes reach 2^63 - 1 as 7F and eight times 7E, and a
        // last byte of 80 adds 2^63. That makes 2^64 - 1, the largest value that fits; one more,
        // or a last byte of 81, does not.
        std::vector<uint8_t> p = bytes_of("BPS1");
        p.insert(p.end(), number.begin(), number.end());
        p.insert(p.end(), {0x80, 0x80});
        p.resize(p.size() + 12, 0);
        return p;
    };
    // Numbers in the header that run to the end of the patch unfinished.
    auto unfinished = [](std::vector<uint8_t> head) {
        std::vector<uint8_t> p = bytes_of("BPS1");
        p.insert(p.end(), head.begin(), head.end());
        // Zero bytes carry no end bit, so the number after the given head never finishes.
        p.resize(16, 0);
        return p;
    };

    // The expected result also pins the order of the checks. A target of exactly 64 MiB passes the
    // size limit and fails on the other source's checksum, while one byte more is Malformed
    // whichever source the checksums name. In the last row nine bytes are already written, so a
    // source read would start past the eight-byte source.
    struct Case {
        const char* what;
        std::vector<uint8_t> patch;
        std::vector<uint8_t> source;
        BpsResult result;
    } cases[] = {
        {"not a patch", bytes_of("UPS1xxxxxxxxxxxxxxxxx"), kSource, BpsResult::Malformed},
        {"three bytes", bytes_of("BPS"), kSource, BpsResult::Malformed},
        {"header only", bytes_of("BPS1"), kSource, BpsResult::Malformed},
        {"another source size", good().finish(kSource, target), bytes_of("ABCDEFG"), BpsResult::SourceMismatch},
        {"another source", good().finish(kSource, target), bytes_of("ABCDEFGX"), BpsResult::SourceMismatch},
        {"trailing bytes", trailing, kSource, BpsResult::Malformed},
        {"target checksum", bad_target_crc, kSource, BpsResult::Malformed},
        {"patch checksum", bad_patch_crc, kSource, BpsResult::Malformed},
        {"output past the target size", too_long, kSource, BpsResult::Malformed},
        {"output short of the target size", too_short, kSource, BpsResult::Malformed},
        {"target over 64 MiB", BpsWriter(8, (64ull << 20) + 1).source_read(3).finish(kSource, target), kSource,
         BpsResult::Malformed},
        {"huge source read", BpsWriter(8, 5).source_read(1ull << 62).finish(kSource, target), kSource,
         BpsResult::Malformed},
        {"huge target read", BpsWriter(8, 5).number(((1ull << 40) - 1) << 2 | 1).finish(kSource, target), kSource,
         BpsResult::Malformed},
        {"source read past the source", BpsWriter(8, 12).source_read(9).finish(kSource, target), kSource,
         BpsResult::Malformed},
        {"negative source cursor", BpsWriter(8, 5).source_copy(1, -1).finish(kSource, target), kSource,
         BpsResult::Malformed},
        {"source copy past the source", BpsWriter(8, 5).source_copy(2, 7).finish(kSource, target), kSource,
         BpsResult::Malformed},
        {"huge source cursor", BpsWriter(8, 5).source_copy(1, INT64_MAX).finish(kSource, target), kSource,
         BpsResult::Malformed},
        {"target copy of nothing", BpsWriter(8, 5).target_copy(1, 0).finish(kSource, target), kSource,
         BpsResult::Malformed},
        {"target copy at the end", BpsWriter(8, 5).target_read("ab").target_copy(1, 2).finish(kSource, target),
         kSource, BpsResult::Malformed},
        {"negative target cursor", BpsWriter(8, 5).target_read("ab").target_copy(1, -1).finish(kSource, target),
         kSource, BpsResult::Malformed},
        // Ten bytes without an end bit: more than 64 bits.
        {"number over 64 bits", BpsWriter(8, 5).raw(std::vector<uint8_t>(10, 0x7F)).raw({0x80}).finish(kSource, target),
         kSource, BpsResult::Malformed},
        {"number running into the checksums", BpsWriter(8, 5).raw({0x00}).finish(kSource, target), kSource,
         BpsResult::Malformed},
        {"target of 64 MiB", BpsWriter(8, 64ull << 20).source_read(3).finish(other, target), kSource,
         BpsResult::SourceMismatch},
        {"target over 64 MiB, another source", BpsWriter(8, (64ull << 20) + 1).source_read(3).finish(other, target),
         kSource, BpsResult::Malformed},
        {"metadata to the end", metadata_of(16), kSource, BpsResult::SourceMismatch},
        {"metadata past the end", metadata_of(17), kSource, BpsResult::Malformed},
        {"source size 2^64 - 1", header_of({0x7F, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x80}), kSource,
         BpsResult::SourceMismatch},
        {"source size 2^64", header_of({0x00, 0x7F, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x80}), kSource,
         BpsResult::Malformed},
        {"source size 2^64 - 1 + 2^63", header_of({0x7F, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x81}),
         kSource, BpsResult::Malformed},
        {"source size unfinished", unfinished({}), kSource, BpsResult::Malformed},
        {"target size unfinished", unfinished({0x87}), kSource, BpsResult::Malformed},
        {"metadata size unfinished", unfinished({0x87, 0x85}), kSource, BpsResult::Malformed},
        {"source read after the output passed the source",
         BpsWriter(8, 10).target_read("123456789").source_read(1).finish(kSource, bytes_of("123456789H")), kSource,
         BpsResult::Malformed},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out;
        EXPECT_EQ(run_patch(c.patch, out, c.source), c.result) << c.what;
    }
    // The unaltered patch is accepted, so the refusals above come from what each case changed.
    std::vector<uint8_t> out;
    EXPECT_EQ(run_patch(good().finish(kSource, target), out), BpsResult::Good);
    EXPECT_EQ(out, target);
}

TEST(BpsPatch, SeededMutationsEndInAResult) {
    std::vector<uint8_t> source(4096);
    for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 7 + 3);
    // The target is built in four parts, one for each action of the seed patch: 1000 source bytes,
    // 13 inserted ones, 600 from source offset 2000, and 64 that repeat the last three. That is
    // 1677 bytes.
    std::vector<uint8_t> target(source.begin(), source.begin() + 1000);
    const std::string inserted = "inserted text";
    target.insert(target.end(), inserted.begin(), inserted.end());
    target.insert(target.end(), source.begin() + 2000, source.begin() + 2600);
    for (int i = 0; i < 64; ++i) target.push_back(target[target.size() - 3]);
    // The last action starts at 1000 + 13 + 600 - 3 = 1610, three bytes before the end of the
    // output at that point, so its 64 bytes overlap their own source with a period of three.
    const std::vector<uint8_t> seed = BpsWriter(source.size(), target.size())
                                          .source_read(1000)
                                          .target_read(inserted)
                                          .source_copy(600, 2000)
                                          .target_copy(64, static_cast<int64_t>(1000 + inserted.size() + 600 - 3))
                                          .finish(source, target);
    std::vector<uint8_t> out;
    ASSERT_EQ(run_patch(seed, out, source), BpsResult::Good);
    ASSERT_EQ(out, target);

    testkit::ByteMutator mutator(0xB95);
    int good = 0;
    for (int run = 0; run < 3000; ++run) {
        // The flag changes with run % 3 and the repaired checksum with run % 2, so every pairing
        // of the two comes up within six runs.
        std::vector<uint8_t> patch = mutator.mutate(seed, run % 3 != 0);
        // Half the runs carry a patch checksum that matches, so the actions are read.
        if (run % 2 == 0 && patch.size() >= 16) {
            // Replaces the last four bytes with a fresh checksum. The 16-byte minimum also keeps
            // size - 4 from wrapping on a very short patch.
            patch.resize(patch.size() - 4);
            const uint32_t sum = crc(patch);
            for (int i = 0; i < 4; ++i) patch.push_back(static_cast<uint8_t>(sum >> (8 * i)));
        }
        const BpsResult result = run_patch(patch, out, source);
        ASSERT_TRUE(result == BpsResult::Good || result == BpsResult::Malformed || result == BpsResult::SourceMismatch);
        if (result == BpsResult::Good) {
            ++good;
            // A changed patch may still be accepted, but then its output must have the target's
            // checksum.
            EXPECT_EQ(crc(out), crc(target));
        }
    }
    // If every run were accepted, the mutations would not have reached the refusals at all.
    EXPECT_LT(good, 3000);
}

}  // namespace
