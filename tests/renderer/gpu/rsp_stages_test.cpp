/*
 * Runs the RSP vertex compute stages on a Vulkan device and compares their output buffers with the
 * same arithmetic done on the CPU. A table of vertices and a set of matrices, lights, fogs and
 * viewports are flattened into arrays, sent through the upload thread into buffer pairs, bound to
 * the stages, recorded, submitted and read back. The bytes already written to the outputs are the
 * state shared between binds: they decide at which vertex the next bind starts. Further tests
 * check that start, the thread group counts and the barriers.
 */
#include "testkit/call_log_command_list.h"
#include "prism/gpu/rsp_stages.h"
#include "testkit/shader_test_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace {

using Prism::BufferPair;
using Prism::BufferUploadThread;
using Prism::CommandWorker;
using Prism::RSPFog;
using Prism::RSPLight;
using Prism::RSPLookAt;
using Prism::RSPViewport;
using Matrix = std::array<float, 16>;  // row by row

// One vertex with its table indices. A fog of 0 means none, otherwise the entry is fog - 1. In
// lookAt, bit 0 turns texture generation on, bit 1 picks the arc-cosine form and the bits above
// are the entry: 7 is arc-cosine with entry 1. The viewProj index also picks the viewport.
struct Vertex {
    std::array<float, 3> pos;
    std::array<float, 3> vel;
    std::array<float, 2> tc;
    std::array<float, 2> tcVel;
    std::array<int, 4> col;  // bytes: 0..255, or signed -128..127 for a normal
    uint16_t viewProj;
    uint16_t world;
    uint16_t fog;
    uint16_t lightIndex;
    uint8_t lightCount;
    uint16_t lookAt;
};

// The lists viewProj and viewports share one index, as do world, invTWorld and prevWorld, so
// entries have to be added to such lists together.
struct Tables {
    std::vector<Matrix> viewProj;
    std::vector<Matrix> world;
    std::vector<Matrix> invTWorld;
    std::vector<Matrix> prevWorld;
    std::vector<RSPViewport> viewports;
    std::vector<RSPFog> fogs;
    std::vector<RSPLight> lights;
    std::vector<RSPLookAt> lookAts;
};

// ---- A transcription of the RSP vertex programs on the CPU ----

using V3 = std::array<float, 3>;
using V4 = std::array<float, 4>;

// Row vector times matrix, so the translation sits in elements 12 to 14. With the first world
// matrix the point (1, 2, 3, 1) becomes (12, 9, 3, 1).
V4 rowTimes(const V4& v, const Matrix& m) {
    V4 out{};
    for (int c = 0; c < 4; c++) {
        out[c] = v[0] * m[c] + v[1] * m[4 + c] + v[2] * m[8 + c] + v[3] * m[12 + c];
    }
    return out;
}

// Multiplies from the other side than rowTimes, by the upper 3x3 part alone. With the quarter-turn
// matrix (1, 0, 0) becomes (0, -1, 0) here, but (0, 1.5, 0) in rowTimes. It brings directions into
// the space of the untransformed normal, so swapping the two would change all lighting.
V3 turn(const V3& v, const Matrix& m) {
    V3 out{};
    for (int r = 0; r < 3; r++) {
        out[r] = m[4 * r] * v[0] + m[4 * r + 1] * v[1] + m[4 * r + 2] * v[2];
    }
    return out;
}

float dot3(const V3& a, const V3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// A zero vector is returned as it is. Dividing by its length would give NaN, which would then
// spread into the colours and coordinates.
V3 normalizeIfNonZero(V3 v) {
    const float len = std::sqrt(dot3(v, v));
    if (len > 0.0f) {
        for (float& x : v) x /= len;
    }
    return v;
}

// Reinterprets the low byte, so a colour of 200 reads as -56 when it is used as a normal.
int8_t signedByte(int value) { return int8_t(uint8_t(value)); }

struct ProcessOut {
    V4 pos;
    std::array<float, 2> tc;
    V4 col;
};

// The expected result of the process stage for one vertex. The weight cur moves the position back
// along its velocity: 1 keeps it, 0 takes off the whole velocity. The world and view-projection
// matrices then give the clip position, from which fog and the screen position follow.
ProcessOut modelProcess(const Vertex& v, const Tables& t, float cur) {
    const float back = 1.0f - cur;
    const Matrix& P = t.viewProj[v.viewProj];
    const Matrix& W = t.world[v.world];
    const V3 n = {signedByte(v.col[0]) / 127.0f, signedByte(v.col[1]) / 127.0f, signedByte(v.col[2]) / 127.0f};
    const V3 p = {v.pos[0] - back * v.vel[0], v.pos[1] - back * v.vel[1], v.pos[2] - back * v.vel[2]};
    V4 clip = rowTimes(rowTimes({p[0], p[1], p[2], 1.0f}, W), P);

    float alpha;
    if (v.fog > 0) {
        const RSPFog& fog = t.fogs[v.fog - 1];
        // With a depth ratio of 0.75, a multiplier of 128 and an offset of -64 this is 32 / 255,
        // about 0.125. It divides by the clip w as computed, because the replacement of a zero w
        // comes later.
        alpha = std::clamp((std::max(clip[2], 0.0f) / clip[3] * fog.mul + fog.offset) / 255.0f, 0.0f, 1.0f);
    } else {
        alpha = float(uint8_t(v.col[3])) / 255.0f;
    }

    std::array<float, 2> tc = v.tc;
    // Ordinary coordinates are moved back by their own velocity. Generated ones ignore that
    // velocity, and tc then serves as a scale.
    if ((v.lookAt & 1) == 0) {
        tc[0] -= back * v.tcVel[0];
        tc[1] -= back * v.tcVel[1];
    } else {
        const RSPLookAt& L = t.lookAts[v.lookAt >> 2];
        const V3 x = normalizeIfNonZero(turn({L.x[0], L.x[1], L.x[2]}, W));
        const V3 y = normalizeIfNonZero(turn({L.y[0], L.y[1], L.y[2]}, W));
        // The normal is bytes over 127 and need not have unit length, so the products are clamped
        // to the range that acos accepts.
        const float d[2] = {std::clamp(dot3(n, x), -1.0f, 1.0f), std::clamp(dot3(n, y), -1.0f, 1.0f)};
        for (int i = 0; i < 2; i++) {
            // Both forms run from 0 at -1 to about 1024 at 1. For the vertex with normal (0, 127,
            // 0) and lookAt 1 the products are 0 and 1, so the factors are 512 and 1024 and (2048,
            // 4096) becomes (16, 64).
            const float g = (v.lookAt & 2) == 0 ? (d[i] + 1.0f) * 512.0f : std::acos(-d[i]) * 325.9493103027344f;
            tc[i] = tc[i] * (1.0f / 65536.0f) * g;
        }
    }

    V3 rgb;
    if (v.lightCount == 0) {
        rgb = {uint8_t(v.col[0]) / 255.0f, uint8_t(v.col[1]) / 255.0f, uint8_t(v.col[2]) / 255.0f};
    } else {
        // The last light of a run is its ambient light and gives the starting colour. A run of one
        // light skips the loop and is ambient only.
        const uint32_t last = v.lightIndex + v.lightCount - 1u;
        V3 acc = {t.lights[last].col[0], t.lights[last].col[1], t.lights[last].col[2]};
        for (uint32_t k = v.lightIndex; k < last; k++) {
            const RSPLight& L = t.lights[k];
            const V3 posDir = {L.posDir[0], L.posDir[1], L.posDir[2]};
            // A kc of 0 marks a directional light, whose posDir is a direction. Otherwise posDir
            // is a position in world space.
            if (L.kc == 0) {
                const V3 d = normalizeIfNonZero(turn(posDir, W));
                const float s = std::max(dot3(n, d), 0.0f);
                for (int i = 0; i < 3; i++) acc[i] += L.col[i] * s;
            } else {
                // Takes the vertex position without the step back along the velocity, so the
                // weight does not change point lighting.
                const V4 q = rowTimes({v.pos[0], v.pos[1], v.pos[2], 1.0f}, W);
                V3 e = {posDir[0] - q[0], posDir[1] - q[1], posDir[2] - q[2]};
                // The z difference counts twice. From the vertex at (12, 5, -3) to the light at
                // (12.5, 5.5, -2.5) this gives sqrt(0.25 + 0.25 + 0.5) = 1. The same distance
                // scales the direction and enters the falloff.
                const float dist = std::sqrt(e[0] * e[0] + e[1] * e[1] + 2.0f * e[2] * e[2]);
                if (dist > 0.0f) {
                    for (float& x : e) x /= dist;
                }
                e = turn(e, W);
                const float s = std::clamp(4.0f * dot3(n, e), 0.0f, 1.0f);
                const float den = float(L.kc) / 16.0f + 0.5f + float(L.kl) / 32768.0f * dist +
                                  float(L.kq) / 524288.0f * dist * dist;
                // The falloff wraps just above 1 instead of being clamped. With kc 1 and the other
                // two terms 0, den is 0.5625 and its inverse 1.7778, which wraps to about 0.7778.
                const float a = std::fmod(1.0f / den, 1.0000009536743164f);
                for (int i = 0; i < 3; i++) acc[i] += L.col[i] * s * a;
            }
        }
        // Lights add up without a limit and are cut at 1 only here: (1.5, 0.4, 2) becomes (1, 0.4,
        // 1).
        for (int i = 0; i < 3; i++) rgb[i] = std::min(acc[i], 1.0f);
    }

    // Has to come before the divisions below, which would otherwise give infinities or NaN, and
    // after the fog, which reads the unreplaced w.
    if (clip[3] == 0.0f) {
        clip[3] = 0.000001f;
    }
    const RSPViewport& vp = t.viewports[v.viewProj];
    // Dividing y by -w turns the axis over, so a larger clip y gives a smaller screen y when the
    // viewport scale is positive. For vertex 0 at weight 1, clip (0.22, -0.092) becomes 0.22 * 160
    // + 160 = 195.2 and 0.092 * 120 + 120 = 131.04.
    const V3 ndc = {clip[0] / clip[3], clip[1] / -clip[3], clip[2] / clip[3]};
    ProcessOut out;
    for (int i = 0; i < 3; i++) out.pos[i] = ndc[i] * vp.scale[i] + vp.translate[i];
    // The fourth component keeps the clip w, not 1.
    out.pos[3] = clip[3];
    out.tc = tc;
    out.col = {rgb[0], rgb[1], rgb[2], alpha};
    return out;
}

struct WorldOut {
    V4 pos, norm, vel;
};

// The expected result of the world stage. Motion is the position at weight cur under the current
// matrix minus the one at weight prev under the previous matrix. For vertex 0 with weights 0 and 1
// that is (12, 9, 3) - (10, 9.5, 1) = (2, -0.5, 2), and w cancels to 0.
WorldOut modelWorld(const Vertex& v, const Tables& t, float prev, float cur) {
    const V3 p = {v.pos[0], v.pos[1], v.pos[2]};
    const V4 world = rowTimes({p[0] - (1 - cur) * v.vel[0], p[1] - (1 - cur) * v.vel[1], p[2] - (1 - cur) * v.vel[2], 1},
                              t.world[v.world]);
    // Unlike in modelProcess the bytes are not divided by 127, since the normalization below
    // removes the scale anyway.
    const V3 n = {float(signedByte(v.col[0])), float(signedByte(v.col[1])), float(signedByte(v.col[2]))};
    V4 norm = {0, 0, 0, 1};
    if (n[0] != 0 || n[1] != 0 || n[2] != 0) {
        // A w of 0 keeps translation out of the normal. A zero normal skips this step and stays
        // (0, 0, 0, 1).
        const V4 turned = rowTimes({n[0], n[1], n[2], 0}, t.invTWorld[v.world]);
        const V3 unit = normalizeIfNonZero({turned[0], turned[1], turned[2]});
        norm = {unit[0], unit[1], unit[2], 1};
    }
    const V4 before = rowTimes(
        {p[0] - (1 - prev) * v.vel[0], p[1] - (1 - prev) * v.vel[1], p[2] - (1 - prev) * v.vel[2], 1},
        t.prevWorld[v.world]);
    WorldOut out{world, norm, {}};
    for (int i = 0; i < 4; i++) out.vel[i] = world[i] - before[i];
    return out;
}

// ---- Fixture data ----

Matrix identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

Tables makeTables() {
    Tables t;
    // An orthographic-like and a perspective view-projection (w = -z).
    t.viewProj = {{0.01f, 0, 0, 0, 0, 0.012f, 0, 0, 0, 0, 0.001f, 0, 0.1f, -0.2f, 0.5f, 1},
                  {1.2f, 0, 0, 0, 0, 1.6f, 0, 0, 0, 0, -1.01f, -1, 0, 0, -0.2f, 0}};
    // Scale 2 and a translation; a quarter turn about z, stretched along x, and a translation.
    t.world = {{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 10, 5, -3, 1},
               {0, 1.5f, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}};
    // Inverse transposes of the 3x3 parts of the world matrices, without translation. Each has to
    // be changed with its world matrix: the stretch by 1.5 appears here as 1 / 1.5.
    t.invTWorld = {{0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1},
                   {0, 1 / 1.5f, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    // The first matrix differs from the current one by 1 in its x translation, so even a vertex
    // without velocity gets motion.
    t.prevWorld = {{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 9, 5, -3, 1}, identity()};
    t.viewports = {{{160, 120, 0.5f}, {160, 120, 0.5f}}, {{320, 240, 0.25f}, {330, 250, 0.75f}}};
    t.fogs = {{128.0f, -64.0f}, {100.0f, 20.0f}};
    t.lights = {
        {{0.5f, 0.5f, 0.7f}, {0.6f, 0.3f, 0.2f}, {9, 9, 9}, 0, 0, 0},            // 0 directional
        {{0, 0, 0}, {0.1f, 0.2f, 0.3f}, {0, 0, 0}, 0, 0, 0},                    // 1 ambient
        {{20, 10, -2}, {0.9f, 0.8f, 0.7f}, {9, 9, 9}, 8, 3000, 200},            // 2 point
        {{0, 0, 0}, {0.05f, 0.05f, 0.05f}, {0, 0, 0}, 0, 0, 0},                 // 3 ambient
        {{0, 0, 0}, {1.5f, 0.4f, 2.0f}, {0, 0, 0}, 0, 0, 0},                    // 4 bright ambient
        {{12.5f, 5.5f, -2.5f}, {0.5f, 0.5f, 0.5f}, {0, 0, 0}, 1, 0, 0},         // 5 point, near
    };
    // The second entry has a y axis of length 0.3, so leaving out the normalization would change
    // the generated coordinates.
    t.lookAts = {{{1, 0, 0}, {0, 1, 0}}, {{0, 0.6f, 0.8f}, {0.3f, 0, 0}}};
    return t;
}

// The tests name these vertices by position: the modifications go to 1, 2 and 3, the spot checks
// read 0, 5, 8 and 9, and the last one has its light run replaced. New cases placed before those
// would shift the numbers.
std::vector<Vertex> makeVertices() {
    return {
        // plain: vertex colour and alpha
        {{1, 2, 3}, {0.5f, -0.25f, 1}, {32, 64}, {4, -8}, {10, 20, 30, 40}, 0, 0, 0, 0, 0, 0},
        // fog entry 1 through a perspective transform
        {{2, 1, -1}, {0.1f, 0.1f, 0.1f}, {0, 0}, {0, 0}, {200, 100, 50, 7}, 1, 0, 2, 0, 0, 0},
        // fog entry 0 with a negative clip z
        {{-3, 4, -400}, {0, 0, 0}, {1, 1}, {0, 0}, {1, 2, 3, 4}, 0, 1, 1, 0, 0, 0},
        // directional light and ambient
        {{0, 0, 0}, {1, 1, 1}, {5, 6}, {1, 1}, {40, 80, 90, 255}, 0, 0, 0, 0, 2, 0},
        // point light and ambient
        {{1, 0, -1}, {0.5f, 0.5f, 0}, {7, 8}, {0, 0}, {-30, 100, 20, 128}, 1, 0, 0, 2, 2, 0},
        // ambient only, clamped to 1
        {{1, 1, 1}, {0, 0, 0}, {0, 0}, {0, 0}, {0, 0, 127, 9}, 0, 1, 0, 4, 1, 0},
        // linear texture generation with lookAt 0
        {{0.5f, 0.5f, 0.5f}, {0, 0, 0}, {2048, 4096}, {100, 100}, {0, 127, 0, 255}, 0, 0, 0, 0, 0, 1},
        // arc-cosine texture generation with lookAt 1, turned world
        {{0.5f, 0.5f, 0.5f}, {0, 0, 0}, {1024, 512}, {100, 100}, {60, -90, 40, 255}, 0, 1, 0, 0, 0, 7},
        // clip w of 0
        {{1, 1, 1.5f}, {0.3f, 0.2f, 0}, {0, 0}, {0, 0}, {9, 9, 9, 9}, 1, 0, 0, 0, 0, 0},
        // zero normal, lit
        {{2, 2, 2}, {0, 0, 0}, {0, 0}, {0, 0}, {0, 0, 0, 200}, 0, 0, 0, 0, 2, 0},
        // normal facing away from the directional light
        {{3, 1, 2}, {0, 0, 0}, {0, 0}, {0, 0}, {-127, -1, -127, 255}, 0, 0, 0, 0, 2, 0},
        // a point light run of two lights: point, point, ambient
        {{1, 0, 0}, {0, 0, 0}, {0, 0}, {0, 0}, {0, 127, 0, 255}, 0, 0, 0, 2, 2, 0},
    };
}

// Keeps the worker, the upload thread and the buffers for one test. A test begins the worker's
// list, calls uploadAll, binds and records its stages, then calls finish before it reads any
// output.
class RspStagesTest : public prism_test::ShaderLibraryTest {
protected:
    void SetUp() override {
        ShaderLibraryTest::SetUp();
        library = makeLibrary(false, 1);
        worker = std::make_unique<CommandWorker>(device.get(), "Workload Graphics", rhi::RenderCommandListType::DIRECT);
        uploader = std::make_unique<BufferUploadThread>(device.get());
        tables = makeTables();
    }
    void TearDown() override {
        // The upload thread is gone by now. Its jobs carry pointers into pairs, so it is ended
        // before they are dropped, and the base fixture is torn down after everything created
        // here.
        uploader.reset();
        pairs = Pairs{};
        outputs = Prism::RspOutputBuffers{};
        worker.reset();
        library.reset();
        ShaderLibraryTest::TearDown();
    }

    // The workload's arrays, laid out as the workload keeps them.
    struct Arrays {
        // Flat lists without padding: three floats per vertex for pos and vel, two for tc and
        // tcVel, and four bytes for col. The index lists have one element per vertex.
        std::vector<float> pos, vel, tc, tcVel;
        std::vector<uint8_t> col;
        std::vector<uint16_t> viewProj, world, fog, lightIndex, lookAt;
        std::vector<uint8_t> lightCount;
        std::vector<uint32_t> modify;
    };

    static Arrays arrays(const std::vector<Vertex>& vertices, const std::vector<uint32_t>& modify) {
        Arrays a;
        for (const Vertex& v : vertices) {
            a.pos.insert(a.pos.end(), v.pos.begin(), v.pos.end());
            a.vel.insert(a.vel.end(), v.vel.begin(), v.vel.end());
            a.tc.insert(a.tc.end(), v.tc.begin(), v.tc.end());
            a.tcVel.insert(a.tcVel.end(), v.tcVel.begin(), v.tcVel.end());
            // Negative normals are stored as their byte pattern, -30 as 226. The signed view of
            // the colour buffer turns them back.
            for (int c : v.col) a.col.push_back(uint8_t(c));
            a.viewProj.push_back(v.viewProj);
            a.world.push_back(v.world);
            a.fog.push_back(v.fog);
            a.lightIndex.push_back(v.lightIndex);
            a.lightCount.push_back(v.lightCount);
            a.lookAt.push_back(v.lookAt);
        }
        a.modify = modify;
        return a;
    }

    // The job holds a bare pointer to the elements, so the list must neither be destroyed nor
    // resized until the upload is complete. The range counts elements, with the stride as their
    // size in bytes. An empty list gives the range 0 to 0.
    template <typename T>
    static BufferUploadThread::Upload job(const std::vector<T>& list, uint32_t flags,
                                          std::vector<rhi::RenderFormat> formats, BufferPair* pair) {
        BufferUploadThread::Upload upload;
        upload.data = list.data();
        upload.begin = 0;
        upload.end = list.size();
        upload.stride = sizeof(T);
        upload.bufferFlags = flags;
        upload.formats = std::move(formats);
        upload.pair = pair;
        return upload;
    }

    // Uploads the arrays and the tables into the pairs through the upload thread and records
    // the copies (the list is left open).
    void uploadAll(const Arrays& a) {
        using F = rhi::RenderFormat;
        const uint32_t formatted = rhi::RenderBufferFlag::FORMATTED;
        // Colours need two typed views of one buffer, as they are read unsigned for colour and
        // signed for normals.
        const uint32_t both = rhi::RenderBufferFlag::STORAGE | rhi::RenderBufferFlag::FORMATTED;
        const uint32_t storage = rhi::RenderBufferFlag::STORAGE;
        const std::vector<BufferUploadThread::Upload> jobs = {
            job(a.pos, formatted, {F::R32_FLOAT}, &pairs.positions),
            job(a.vel, formatted, {F::R32_FLOAT}, &pairs.positionDeltas),
            job(a.tc, formatted, {F::R32_FLOAT}, &pairs.texcoords),
            job(a.tcVel, formatted, {F::R32_FLOAT}, &pairs.texcoordDeltas),
            job(a.col, both, {F::R8_UINT, F::R8_SINT}, &pairs.colors),
            job(a.viewProj, both, {F::R16_UINT}, &pairs.viewProjIndices),
            job(a.world, both, {F::R16_UINT}, &pairs.worldIndices),
            job(a.fog, both, {F::R16_UINT}, &pairs.fogIndices),
            job(a.lightIndex, both, {F::R16_UINT}, &pairs.lightIndices),
            job(a.lightCount, both, {F::R8_UINT}, &pairs.lightCounts),
            job(a.lookAt, both, {F::R16_UINT}, &pairs.lookAtIndices),
            job(a.modify, formatted, {F::R32_UINT}, &pairs.modifyList),
            job(tables.viewports, storage, {}, &pairs.viewports),
            job(tables.fogs, storage, {}, &pairs.fogs),
            job(tables.lights, storage, {}, &pairs.lights),
            job(tables.lookAts, storage, {}, &pairs.lookAts),
            job(tables.viewProj, storage, {}, &pairs.viewProjTransforms),
            job(tables.world, storage, {}, &pairs.worldTransforms),
            job(tables.invTWorld, storage, {}, &pairs.invTWorldTransforms),
            job(tables.prevWorld, storage, {}, &pairs.prevWorldTransforms),
        };
        // The recording calls write into the worker's list, which the caller must have begun
        // already. The copies stand between the two sets of barriers, and the stages that read the
        // buffers are recorded after them.
        uploader->submit(worker.get(), jobs);
        uploader->recordPreCopyBarriers(worker.get());
        uploader->recordCopies(worker.get());
        uploader->recordPostCopyBarriers(worker.get());
    }

    // The vertex count is independent of what was uploaded. A test can bind 5 vertices over
    // buffers that hold 12, and the modification count is given in words, two per entry.
    Prism::RspWorkloadInputs inputs(uint32_t vertexCount, uint64_t modifyWords) {
        Prism::RspWorkloadInputs in;
        in.vertexCount = vertexCount;
        in.modifyWordCount = modifyWords;
        in.positions = &pairs.positions;
        in.positionDeltas = &pairs.positionDeltas;
        in.texcoords = &pairs.texcoords;
        in.texcoordDeltas = &pairs.texcoordDeltas;
        in.colors = &pairs.colors;
        in.viewProjIndices = &pairs.viewProjIndices;
        in.worldIndices = &pairs.worldIndices;
        in.fogIndices = &pairs.fogIndices;
        in.lightIndices = &pairs.lightIndices;
        in.lightCounts = &pairs.lightCounts;
        in.lookAtIndices = &pairs.lookAtIndices;
        in.modifyList = &pairs.modifyList;
        in.viewports = &pairs.viewports;
        in.fogs = &pairs.fogs;
        in.lights = &pairs.lights;
        in.lookAts = &pairs.lookAts;
        in.viewProjTransforms = &pairs.viewProjTransforms;
        in.worldTransforms = &pairs.worldTransforms;
        in.invTWorldTransforms = &pairs.invTWorldTransforms;
        in.prevWorldTransforms = &pairs.prevWorldTransforms;
        return in;
    }

    // The strides are four floats, or two for the texture coordinates. Fresh outputs have 0
    // written bytes, which makes the next bind start at vertex 0.
    void makeOutputs(uint32_t vertexCount) {
        auto make = [&](Prism::RspOutputBuffer& output, uint64_t stride) {
            output.buffer = storageBuffer(nullptr, vertexCount * stride);
            output.writtenBytes = 0;
        };
        make(outputs.screenPositions, 16);
        make(outputs.texcoords, 8);
        make(outputs.colors, 16);
        make(outputs.worldPositions, 16);
        make(outputs.worldNormals, 16);
        make(outputs.worldMotion, 16);
    }

    void finish() {
        // The uploads have to be complete before the list with their copies is submitted. The
        // final wait then lets the caller read the outputs or change the source arrays.
        uploader->waitForCompletion();
        worker->commandList->end();
        worker->execute();
        worker->wait();
    }

    struct Pairs {
        BufferPair positions, positionDeltas, texcoords, texcoordDeltas, colors, viewProjIndices, worldIndices,
            fogIndices, lightIndices, lightCounts, lookAtIndices, modifyList, viewports, fogs, lights, lookAts,
            viewProjTransforms, worldTransforms, invTWorldTransforms, prevWorldTransforms;
    };

    std::unique_ptr<Prism::ShaderLibrary> library;
    std::unique_ptr<CommandWorker> worker;
    std::unique_ptr<BufferUploadThread> uploader;
    Tables tables;
    Pairs pairs;
    Prism::RspOutputBuffers outputs;
};

void expectNear(float actual, float expected, const std::string& what) {
    // An absolute part for values near 0 and a relative part for large ones: an expected 200
    // allows about 0.04.
    const float tolerance = 1e-4f + 2e-4f * std::fabs(expected);
    EXPECT_NEAR(actual, expected, tolerance) << what;
}

template <size_t N>
void expectNear(const float* actual, const std::array<float, N>& expected, const std::string& what) {
    for (size_t i = 0; i < N; i++) {
        expectNear(actual[i], expected[i], what + "[" + std::to_string(i) + "]");
    }
}

// The casts to 16 bits keep the sign of y out of the upper half, where x sits: (-8, 12) packs to
// 0xFFF8000C. The units are quarters, so it stands for -2 and 3.
uint32_t xyModification(int16_t x, int16_t y) { return (uint32_t(uint16_t(x)) << 16) | uint16_t(y); }

// Both stages run over the whole vertex table at three pairs of weights. The first two take the
// full velocity off one side and none off the other, and the third uses fractions on both.
TEST_F(RspStagesTest, OutputsMatchTheVertexProgramsForEveryCaseAndWeight) {
    const std::vector<Vertex> vertices = makeVertices();
    const uint32_t count = uint32_t(vertices.size());
    tables.lights.push_back(tables.lights[5]);  // light 6: a copy of the near point light
    // The last vertex runs lights 5, 6 (points) and then 7 (ambient).
    tables.lights.push_back(tables.lights[3]);
    std::vector<Vertex> table = vertices;
    // Both point lights give 0.5 * 0.7778 per channel and the ambient light 0.05, so the colour is
    // about 0.828. This shows that more than one light before the ambient one is summed.
    table.back().lightIndex = 5;
    table.back().lightCount = 3;

    // Two words per entry: the vertex number shifted left by one with bit 0 choosing z over x and
    // y, then the value. A z value is in 1/65536 units, so 32768 is 0.5. Eight words make the four
    // entries expected below.
    const std::vector<uint32_t> modify = {
        (1u << 1), xyModification(-8, 12),     // vertex 1: x -2, y 3
        (2u << 1) | 1, 32768,                  // vertex 2: z 0.5
        (3u << 1) | 1, 0xFFFFFFFFu,            // vertex 3: z just below 65536
        (5000u << 1), xyModification(4, 4),    // past the end: left alone
    };
    const Arrays a = arrays(table, modify);

    struct Weights {
        float prev, cur;
    };
    for (const Weights w : {Weights{0.0f, 1.0f}, Weights{1.0f, 0.0f}, Weights{0.25f, 0.5f}}) {
        SCOPED_TRACE("weights " + std::to_string(w.prev) + " " + std::to_string(w.cur));
        // New outputs for each pair of weights reset the written bytes. Without that the second
        // round would find all vertices processed already.
        makeOutputs(count);
        Prism::RspProcessStage process(device.get());
        Prism::WorkloadComputeStage world(device.get());
        worker->commandList->begin();
        uploadAll(a);
        process.bindWorkload(inputs(count, modify.size()), outputs, w.prev, w.cur);
        world.bindWorkload(inputs(count, modify.size()), outputs, w.prev, w.cur);
        EXPECT_EQ(process.processConstants.vertexStart, 0u);
        EXPECT_EQ(process.processConstants.vertexCount, count);
        EXPECT_EQ(process.modifyConstants.modifyCount, 4u);
        // The written bytes move forward when a workload is bound, before anything is recorded. A
        // bind that is never recorded therefore still counts its vertices as processed.
        EXPECT_EQ(outputs.texcoords.writtenBytes, count * 8u);
        EXPECT_EQ(outputs.worldPositions.writtenBytes, count * 16u);
        EXPECT_EQ(outputs.worldNormals.writtenBytes, count * 16u);
        EXPECT_EQ(outputs.worldMotion.writtenBytes, count * 16u);
        process.recordCommandList(worker.get(), library.get(), outputs);
        world.recordCommandList(worker.get(), library.get(), outputs);
        finish();

        const auto pos = readBuffer<std::array<float, 4>>(outputs.screenPositions.buffer.get(), count);
        const auto tc = readBuffer<std::array<float, 2>>(outputs.texcoords.buffer.get(), count);
        const auto col = readBuffer<std::array<float, 4>>(outputs.colors.buffer.get(), count);
        const auto wpos = readBuffer<std::array<float, 4>>(outputs.worldPositions.buffer.get(), count);
        const auto wnorm = readBuffer<std::array<float, 4>>(outputs.worldNormals.buffer.get(), count);
        const auto wvel = readBuffer<std::array<float, 4>>(outputs.worldMotion.buffer.get(), count);
        for (uint32_t i = 0; i < count; i++) {
            const std::string name = "vertex " + std::to_string(i);
            ProcessOut expected = modelProcess(table[i], tables, w.cur);
            // The model knows nothing of the modifications, so the replaced components are patched
            // in. The others, including w, must still match it.
            if (i == 1) {
                expected.pos[0] = -2.0f;
                expected.pos[1] = 3.0f;
            } else if (i == 2) {
                expected.pos[2] = 0.5f;
            } else if (i == 3) {
                // As a float 0xFFFFFFFF rounds to 4294967296, so the expected value is exactly
                // 65536.
                expected.pos[2] = float(0xFFFFFFFFu) / 65536.0f;
            }
            expectNear(pos[i].data(), expected.pos, name + " position");
            expectNear(tc[i].data(), expected.tc, name + " texcoord");
            expectNear(col[i].data(), expected.col, name + " colour");
            const WorldOut expectedWorld = modelWorld(table[i], tables, w.prev, w.cur);
            expectNear(wpos[i].data(), expectedWorld.pos, name + " world position");
            expectNear(wnorm[i].data(), expectedWorld.norm, name + " world normal");
            expectNear(wvel[i].data(), expectedWorld.vel, name + " world motion");
        }
        // Spot checks of the cases the table is built for.
        EXPECT_FLOAT_EQ(pos[8][3], 0.000001f);
        // The z velocity of vertex 8 is 0, so its clip w is 0 at all three weights and the
        // replacement is what keeps x and y finite.
        EXPECT_TRUE(std::isfinite(pos[8][0]) && std::isfinite(pos[8][1]));
        EXPECT_EQ(wnorm[9], (std::array<float, 4>{0, 0, 0, 1}));
        EXPECT_FLOAT_EQ(col[0][3], 40.0f / 255.0f);
        EXPECT_EQ(col[5], (std::array<float, 4>{1.0f, 0.4f, 1.0f, 9.0f / 255.0f}));
    }
}

TEST_F(RspStagesTest, ASecondBindWithoutResetProcessesOnlyTheNewVertices) {
    const std::vector<Vertex> vertices = makeVertices();
    const uint32_t count = uint32_t(vertices.size());
    const uint32_t first = 5;
    Arrays a = arrays(vertices, {});
    makeOutputs(count);
    Prism::RspProcessStage process(device.get());
    Prism::WorkloadComputeStage world(device.get());

    worker->commandList->begin();
    uploadAll(a);
    // All 12 vertices are in the buffers, but just the first 5 are bound. The outputs are not
    // remade afterwards, so the second bind finds 5 * 16 = 80 bytes written.
    process.bindWorkload(inputs(first, 0), outputs, 0.0f, 1.0f);
    world.bindWorkload(inputs(first, 0), outputs, 0.0f, 1.0f);
    process.recordCommandList(worker.get(), library.get(), outputs);
    finish();

    // Vertex 0 changes, but it was processed already.
    Vertex moved = vertices[0];
    moved.pos = {50, 60, 70};
    // Changing the array is possible here because finish has waited for the upload and for the
    // device.
    a.pos[0] = 50;
    a.pos[1] = 60;
    a.pos[2] = 70;
    worker->commandList->begin();
    uploadAll(a);
    process.bindWorkload(inputs(count, 0), outputs, 0.0f, 1.0f);
    EXPECT_EQ(process.processConstants.vertexStart, first);
    EXPECT_EQ(process.processConstants.vertexCount, count - first);
    EXPECT_EQ(outputs.screenPositions.writtenBytes, count * 16u);
    // The world stage too starts after the vertices it transformed already.
    world.bindWorkload(inputs(count, 0), outputs, 0.0f, 1.0f);
    EXPECT_EQ(world.worldConstants.vertexStart, first);
    EXPECT_EQ(world.worldConstants.vertexCount, count - first);
    EXPECT_EQ(outputs.worldPositions.writtenBytes, count * 16u);
    EXPECT_EQ(outputs.worldNormals.writtenBytes, count * 16u);
    EXPECT_EQ(outputs.worldMotion.writtenBytes, count * 16u);
    process.recordCommandList(worker.get(), library.get(), outputs);
    finish();

    const auto pos = readBuffer<std::array<float, 4>>(outputs.screenPositions.buffer.get(), count);
    // The expected value comes from the unmoved vertex: the first pass wrote it, and the second,
    // which had the new position in its input, must not have touched it.
    expectNear(pos[0].data(), modelProcess(vertices[0], tables, 1.0f).pos, "vertex 0");
    for (uint32_t i = first; i < count; i++) {
        expectNear(pos[i].data(), modelProcess(vertices[i], tables, 1.0f).pos, "vertex " + std::to_string(i));
    }

    // The start is the bytes written over the 16 of a vertex: 20 vertices written, 24 now.
    outputs.screenPositions.writtenBytes = 20 * 16;
    outputs.worldPositions.writtenBytes = 20 * 16;
    process.bindWorkload(inputs(24, 0), outputs, 0.0f, 1.0f);
    world.bindWorkload(inputs(24, 0), outputs, 0.0f, 1.0f);
    EXPECT_EQ(process.processConstants.vertexStart, 20u);
    EXPECT_EQ(process.processConstants.vertexCount, 4u);
    EXPECT_EQ(world.worldConstants.vertexStart, 20u);
    EXPECT_EQ(world.worldConstants.vertexCount, 4u);
}

// 65 vertices are one more than a group of 64 and need two groups. The six modification words are
// three entries and fit in one.
TEST_F(RspStagesTest, RecordsNothingWithoutWorkAndGroupsBy64) {
    const std::vector<Vertex> vertices(65, makeVertices()[0]);
    const Arrays a = arrays(vertices, std::vector<uint32_t>(6, 0));
    makeOutputs(65);
    worker->commandList->begin();
    uploadAll(a);
    // The uploads run on the real worker first, so the pairs are filled before the stages are
    // bound. After that the stages record into the logging list alone.
    finish();

    auto log = std::make_unique<prism_test::CallLogCommandList>();
    prism_test::CallLogCommandList* calls = log.get();
    CommandWorker logged(device.get(), "Logged", rhi::RenderCommandListType::DIRECT);
    logged.commandList = std::move(log);

    Prism::RspProcessStage process(device.get());
    Prism::WorkloadComputeStage world(device.get());
    // With no vertices the written bytes stay 0, so the later bind of 65 still starts at the first
    // vertex.
    process.bindWorkload(inputs(0, 0), outputs, 0.0f, 1.0f);
    world.bindWorkload(inputs(0, 0), outputs, 0.0f, 1.0f);
    process.recordCommandList(&logged, library.get(), outputs);
    world.recordCommandList(&logged, library.get(), outputs);
    EXPECT_TRUE(calls->calls.empty());

    process.bindWorkload(inputs(65, 6), outputs, 0.0f, 1.0f);
    world.bindWorkload(inputs(65, 6), outputs, 0.0f, 1.0f);
    process.recordCommandList(&logged, library.get(), outputs);
    world.recordCommandList(&logged, library.get(), outputs);
    const std::vector<std::string> pass = {"barriers", "setPipeline", "setComputePipelineLayout",
                                           "setComputePushConstants", "setComputeDescriptorSet", "dispatch",
                                           "barriers"};
    std::vector<std::string> expected;
    // Three passes with the same sequence of calls: vertex processing, modification, then the
    // world transform.
    for (int i = 0; i < 3; i++) expected.insert(expected.end(), pass.begin(), pass.end());
    EXPECT_EQ(calls->calls, expected);
    ASSERT_EQ(calls->dispatches.size(), 3u);
    EXPECT_EQ(calls->dispatches[0].x, 2u);
    EXPECT_EQ(calls->dispatches[1].x, 1u);
    EXPECT_EQ(calls->dispatches[2].x, 2u);
    using rhi::RenderBarrierStage::COMPUTE;
    using rhi::RenderBarrierStage::GRAPHICS;
    // Two barriers per pass, before and after its dispatch. The first two passes hand their
    // buffers on to graphics, while the world outputs stay in the compute stage. The middle pass
    // has a single buffer to cover, the others three.
    EXPECT_EQ(calls->barrierStages, (std::vector<uint32_t>{COMPUTE, GRAPHICS, COMPUTE, GRAPHICS, COMPUTE, COMPUTE}));
    EXPECT_EQ(calls->barrierBufferCounts, (std::vector<uint32_t>{3, 3, 1, 1, 3, 3}));
}

}  // namespace
