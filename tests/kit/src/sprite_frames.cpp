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

namespace {

// A balanced tree over `symbols` in preorder at node `at` of `nodes` (3 bytes each);
// returns the next free node. wide: 11-bit counts, else 8-bit.
size_t build_tree(std::vector<uint8_t>& nodes, size_t at, const std::vector<uint8_t>& symbols, size_t lo, size_t hi,
                  bool wide, std::vector<bool>& path, std::vector<std::vector<bool>>& paths) {
    if ((at + 1) * 3 > nodes.size()) throw std::length_error("tree does not fit its slot");
    if (hi - lo == 1) {
        nodes[3 * at] = 0;
        nodes[3 * at + 1] = symbols[lo];
        paths[symbols[lo]] = path;
        return at + 1;
    }
    const size_t mid = (lo + hi) / 2;
    path.push_back(false);
    const size_t right = build_tree(nodes, at + 1, symbols, lo, mid, wide, path, paths);
    path.back() = true;
    const size_t next = build_tree(nodes, right, symbols, mid, hi, wide, path, paths);
    path.pop_back();
    const size_t c0 = 1, c1 = right - at;
    if (wide) {
        nodes[3 * at] = static_cast<uint8_t>(((c0 >> 8) << 5) | ((c1 >> 8) << 2) | 1);
    } else {
        if (c1 > 255) throw std::length_error("pixel tree count past 8 bits");
        nodes[3 * at] = 1;
    }
    nodes[3 * at + 1] = static_cast<uint8_t>(c0 & 0xFF);
    nodes[3 * at + 2] = static_cast<uint8_t>(c1 & 0xFF);
    return next;
}

}  // namespace

SpriteTrees sprite_trees() {
    SpriteTrees t;
    t.code_tree.assign(2048, 0);
    t.pixel_trees.assign(2048, 0);
    t.code_paths.assign(256, {});
    std::vector<uint8_t> codes(256);
    for (int i = 0; i < 256; ++i) codes[i] = static_cast<uint8_t>(i);
    std::vector<bool> path;
    build_tree(t.code_tree, 0, codes, 0, 256, true, path, t.code_paths);
    t.pixel_paths.assign(16, std::vector<std::vector<bool>>(256));
    for (int k = 0; k < 16; ++k) {
        std::vector<uint8_t> order(16);
        for (int i = 0; i < 16; ++i) order[i] = static_cast<uint8_t>((i * 7 + k) % 16);
        std::vector<uint8_t> nodes(128, 0);
        build_tree(nodes, 0, order, 0, 16, false, path, t.pixel_paths[k]);
        std::copy(nodes.begin(), nodes.end(), t.pixel_trees.begin() + 128 * k);
    }
    return t;
}

void SpriteStreamWriter::bits(const std::vector<bool>& b) {
    for (bool bit : b) {
        if (used_ == 8) {
            bytes_.push_back(0);
            used_ = 0;
        }
        if (bit) bytes_.back() |= static_cast<uint8_t>(0x80 >> used_);
        ++used_;
    }
}

SpriteStreamWriter& SpriteStreamWriter::code(uint8_t c) {
    bits(trees_.code_paths[c]);
    return *this;
}

SpriteStreamWriter& SpriteStreamWriter::pixels(const std::vector<uint8_t>& symbols) {
    uint8_t context = 0;
    for (uint8_t s : symbols) {
        bits(trees_.pixel_paths[context][s]);
        context = s;
    }
    return *this;
}

std::vector<uint8_t> SpriteStreamWriter::frame(int16_t anchor_x, int16_t anchor_y, uint16_t width, uint16_t height,
                                               size_t pad) const {
    std::vector<uint8_t> out = sprite_frame_header(anchor_x, anchor_y, width, height);
    out.insert(out.end(), bytes_.begin(), bytes_.end());
    out.insert(out.end(), pad, 0);
    return out;
}

std::vector<uint8_t> stream_frame_encode(const SpriteTrees& trees, int16_t anchor_x, int16_t anchor_y, uint16_t width,
                                         const std::vector<StreamRow>& rows, int32_t column_offset) {
    SpriteStreamWriter w(trees);
    auto escaped = [&](int32_t v, uint8_t escape) {
        if (v < 0 || v > 254 + 255) throw std::out_of_range("code value out of range");
        if (v < escape) {
            w.code(static_cast<uint8_t>(v));
        } else if (v >= 254) {
            w.code(escape).code(static_cast<uint8_t>(v - 254));
        } else {
            throw std::out_of_range("value not expressible after this code");
        }
    };
    const int32_t wd = width;
    size_t r = 0;
    while (r < rows.size() && rows[r].empty()) {
        w.code(255);
        ++r;
    }
    if (r == rows.size()) throw std::invalid_argument("a frame needs a row with a run");
    escaped(rows[r][0].position - column_offset, 243);
    while (r < rows.size()) {
        const StreamRow& row = rows[r];
        for (size_t i = 0; i < row.size(); ++i) {
            const StreamRun& run = row[i];
            w.code(run.edge).code(static_cast<uint8_t>(run.pixels.size())).pixels(run.pixels);
            const int32_t end = run.position + static_cast<int32_t>(run.pixels.size());
            if (i + 1 < row.size()) {
                escaped(row[i + 1].position - end, 254);
                continue;
            }
            // Last run of the row.
            if (r + 1 == rows.size()) {
                escaped(wd - end, 254);  // carried past the last row: the frame ends
            } else if (!rows[r + 1].empty()) {
                escaped(wd - end + rows[r + 1][0].position - column_offset, 254);
            } else {
                w.code(255);
                size_t q = r + 1;  // the empty row
                while (q + 1 < rows.size() && rows[q + 1].empty()) {
                    w.code(255);
                    ++q;
                }
                if (q + 1 == rows.size()) {
                    w.code(0);  // the frame ends when the empty row closes
                } else {
                    escaped(rows[q + 1][0].position - column_offset, 254);
                }
                r = q;
            }
        }
        ++r;
        while (r < rows.size() && rows[r].empty()) ++r;  // reached only through the loop above
    }
    return w.frame(anchor_x, anchor_y, width, static_cast<uint16_t>(rows.size()));
}

std::vector<std::vector<uint8_t>> stream_frame_reference_levels(const SpriteTrees& trees,
                                                                const std::vector<uint8_t>& frame) {
    const int32_t w = frame[4] | (frame[5] << 8), h = frame[6] | (frame[7] << 8);
    std::vector<std::vector<uint8_t>> out(h, std::vector<uint8_t>(w + 2, 0));
    size_t byte = 8;
    int bit = 8;
    auto read_bit = [&]() -> int {
        if (bit == 8) {
            bit = 0;
            ++byte;
        }
        const uint8_t b = byte - 1 < frame.size() ? frame[byte - 1] : 0;
        return (b >> (7 - bit++)) & 1;
    };
    auto code = [&]() -> int32_t {
        size_t node = 0;
        while (trees.code_tree[3 * node] != 0) {
            const uint8_t b0 = trees.code_tree[3 * node];
            node += read_bit() ? (((b0 >> 2) & 7) << 8) | trees.code_tree[3 * node + 2]
                               : (((b0 >> 5) & 7) << 8) | trees.code_tree[3 * node + 1];
        }
        return trees.code_tree[3 * node + 1];
    };
    auto pixel = [&](int context) -> int {
        const uint8_t* tree = trees.pixel_trees.data() + 128 * context;
        size_t node = 0;
        while (tree[3 * node] != 0) node += read_bit() ? tree[3 * node + 2] : tree[3 * node + 1];
        return tree[3 * node + 1] & 15;
    };
    int32_t row = 0;
    int32_t c = code();
    while (c == 255 && row < h) {
        ++row;
        c = code();
    }
    int32_t skip = c == 243 ? 254 + code() : c;
    while (row < h) {
        if (skip >= w) return out;
        int32_t x = skip;
        bool next_row_empty = false;
        for (;;) {
            const int32_t e = code(), n = code();
            if (n == 0 || x + n > w) return out;
            int context = 0;
            for (int32_t i = 0; i < n; ++i) context = pixel(context);
            auto& r = out[row];
            r[x] = static_cast<uint8_t>((e & 7) << 5);
            for (int32_t i = 0; i < n; ++i) r[x + 1 + i] = 255;
            r[x + n + 1] = static_cast<uint8_t>(((e >> 4) & 3) << 6);
            int32_t g = code();
            if (g == 254) g = 254 + code();
            if (g == 255) {
                next_row_empty = true;
                break;
            }
            if (x + n + g < w) {
                for (int32_t k = x + n + 2; k <= x + n + g; ++k) r[k] = 0;
                x += n + g;
                continue;
            }
            for (int32_t k = x + n + 2; k < w + 2; ++k) r[k] = 0;
            skip = x + n + g - w;
            break;
        }
        ++row;
        if (next_row_empty) {
            for (;;) {
                ++row;  // past the empty row
                int32_t k = code();
                if (k == 254) k = 254 + code();
                if (k != 255) {
                    skip = k;
                    break;
                }
                if (row >= h) return out;
            }
        }
    }
    return out;
}

}  // namespace testkit
