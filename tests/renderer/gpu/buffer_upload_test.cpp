#include "testkit/call_log_command_list.h"
#include "prism/gpu/buffer_upload.h"
#include "testkit/shader_test_fixture.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <atomic>
#include <fstream>
#include <numeric>
#include <set>
#include <string>

namespace {

using Prism::BufferPair;
using Prism::BufferUploadThread;
using Prism::CommandWorker;
using rhi::RenderCommandListType;

TEST(BufferUploadSizing, GrowsByHalfWithA256ByteFloorAndGranularity) {
    struct Case {
        uint64_t required;
        uint64_t allocated;
    };
    // The request is multiplied by 1.5, then rounded up to a multiple of 256: 100 x 64 = 6,400
    // becomes 9,600, which needs 38 blocks, 9,728 bytes. The requests 170 and 172 fall on either
    // side of the first block's edge.
    const Case cases[] = {
        {100 * 64, 9728},   // 9,600 rounded up
        {153 * 64, 14848},  // 14,688 rounded up
        {3 * 24, 256},
        {0, 256},
        {170, 256},  // 255
        {172, 512},  // 258
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BufferUploadThread::allocationSize(c.required), c.allocated) << c.required;
    }
}

// The names of this process's threads.
std::multiset<std::string> threadNames() {
    // A multiset keeps duplicates, so two threads sharing a name count as two.
    std::multiset<std::string> names;
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr) {
        // An unreadable directory gives an empty set, so a test expecting a name then fails on its
        // count.
        return names;
    }
    while (dirent* entry = readdir(dir)) {
        // Skips the "." and ".." entries; the others are thread ids.
        if (entry->d_name[0] == '.') {
            continue;
        }
        // The kernel keeps a thread's name in comm, cut to 15 characters. If the thread ends
        // before the file is opened, getline reads nothing and an empty name is added.
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        names.insert(name);
    }
    closedir(dir);
    return names;
}

// Adds a direct command worker to the shader fixture, with helpers that describe an upload and
// carry it through to the GPU.
class BufferUploadTest : public prism_test::ShaderLibraryTest {
protected:
    void SetUp() override {
        // The base goes first because the worker is built on its device.
        ShaderLibraryTest::SetUp();
        worker = std::make_unique<CommandWorker>(device.get(), "Upload Test", RenderCommandListType::DIRECT);
    }
    void TearDown() override {
        // The worker is released while the base fixture has yet to tear down, since it was made
        // from that fixture's device.
        worker.reset();
        ShaderLibraryTest::TearDown();
    }

    // Submits, records the copies on the worker and runs them.
    void upload(BufferUploadThread& thread, const std::vector<BufferUploadThread::Upload>& list) {
        thread.submit(worker.get(), list);
        worker->commandList->begin();
        thread.recordPreCopyBarriers(worker.get());
        thread.recordCopies(worker.get());
        thread.recordPostCopyBarriers(worker.get());
        // Recording does not need the bytes, but execution does: the GPU reads the upload buffer
        // that the thread fills. The wait must therefore come before execute(), and it also lets
        // the caller free its source array afterwards.
        thread.waitForCompletion();
        worker->commandList->end();
        worker->execute();
        // Waits for the GPU too, so a test can read the buffer back or submit to the same pair
        // again.
        worker->wait();
    }

    // begin and end count elements, not bytes, and end also sets the size the pair must hold: end
    // 100 at stride 64 asks for 6,400 bytes. Just the array's address is kept, so the array must
    // stay alive and unmoved until the thread has finished.
    static BufferUploadThread::Upload elements(const std::vector<uint8_t>& data, uint64_t begin, uint64_t end,
                                               uint64_t stride, BufferPair* pair) {
        BufferUploadThread::Upload upload;
        upload.data = data.data();
        upload.begin = begin;
        upload.end = end;
        upload.stride = stride;
        upload.bufferFlags = rhi::RenderBufferFlag::STORAGE | rhi::RenderBufferFlag::FORMATTED;
        upload.formats = {rhi::RenderFormat::R32_UINT};
        upload.pair = pair;
        return upload;
    }

    std::unique_ptr<CommandWorker> worker;
};

// Byte i is i x 7 + seed, modulo 256. Two different seeds differ at every position, so a stale
// byte can't pass for a newly copied one.
std::vector<uint8_t> pattern(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; i++) {
        bytes[i] = uint8_t(i * 7 + seed);
    }
    return bytes;
}

TEST_F(BufferUploadTest, SizesPairsAndCopiesTheWholeArrayWhenItGrows) {
    BufferUploadThread thread(device.get());
    BufferPair pair;
    std::vector<uint8_t> data = pattern(153 * 64, 1);

    upload(thread, {elements(data, 0, 100, 64, &pair)});
    EXPECT_EQ(pair.allocatedSize, 9728u);
    ASSERT_EQ(pair.formattedViews.size(), 1u);
    const rhi::RenderBuffer* first = pair.gpuBuffer.get();

    // Up to 152 elements fit; only [100, 152) is copied.
    data = pattern(153 * 64, 2);
    // 152 x 64 is exactly 9,728, the size already allocated, so this is the largest range that
    // fits without a new pair.
    upload(thread, {elements(data, 100, 152, 64, &pair)});
    EXPECT_EQ(pair.allocatedSize, 9728u);
    EXPECT_EQ(pair.gpuBuffer.get(), first);
    std::vector<uint8_t> gpu = readBuffer<uint8_t>(pair.gpuBuffer.get(), 152 * 64);
    // The whole source now holds seed 2, so finding seed 1 in the first 100 elements proves that
    // the copy began at element 100.
    const std::vector<uint8_t> before = pattern(153 * 64, 1);
    EXPECT_TRUE(std::equal(gpu.begin(), gpu.begin() + 100 * 64, before.begin()));
    EXPECT_TRUE(std::equal(gpu.begin() + 100 * 64, gpu.end(), data.begin() + 100 * 64));

    // 153 elements recreate the pair, and everything is copied whatever begin says.
    data = pattern(153 * 64, 3);
    // 153 x 64 = 9,792 exceeds the 9,728 allocated. A new GPU buffer lacks the earlier contents,
    // so copying just [150, 153) would leave its first 150 elements undefined.
    upload(thread, {elements(data, 150, 153, 64, &pair)});
    EXPECT_EQ(pair.allocatedSize, 14848u);
    gpu = readBuffer<uint8_t>(pair.gpuBuffer.get(), 153 * 64);
    EXPECT_EQ(gpu, data);

    BufferPair small;
    const std::vector<uint8_t> three = pattern(3 * 24, 4);
    upload(thread, {elements(three, 0, 3, 24, &small)});
    EXPECT_EQ(small.allocatedSize, 256u);
    EXPECT_EQ(readBuffer<uint8_t>(small.gpuBuffer.get(), 72), three);
}

// An upload buffer whose map fails, as a driver out of host memory answers.
struct UnmappableBuffer : rhi::RenderBuffer {
    // The counters are atomic because the upload thread maps the buffer while the test's own
    // thread reads the counts.
    std::atomic<int> maps{0};
    std::atomic<int> unmaps{0};
    void* map(uint32_t, const rhi::RenderRange*) override {
        maps++;
        return nullptr;
    }
    void unmap(uint32_t, const rhi::RenderRange*) override { unmaps++; }
    std::unique_ptr<rhi::RenderBufferFormattedView> createBufferFormattedView(rhi::RenderFormat) override {
        return nullptr;
    }
    void setName(const std::string&) override {}
    uint64_t getDeviceAddress() const override { return 0; }
};

// An upload buffer that cannot be mapped gets no bytes and no unmap; the uploads after it in
// the list are still copied.
TEST_F(BufferUploadTest, AnUploadBufferThatCannotBeMappedIsSkipped) {
    BufferUploadThread thread(device.get());
    BufferPair failing;
    BufferPair working;
    const std::vector<uint8_t> first = pattern(4 * 64, 5);
    upload(thread, {elements(first, 0, 4, 64, &failing), elements(first, 0, 4, 64, &working)});
    // The pair takes ownership below; this raw pointer stays valid for reading the counters until
    // the real buffer is put back.
    auto* unmappable = new UnmappableBuffer;
    std::unique_ptr<rhi::RenderBuffer> real = std::move(failing.uploadBuffer);
    failing.uploadBuffer.reset(unmappable);

    const std::vector<uint8_t> second = pattern(4 * 64, 6);
    // The size matches the first upload, so the existing pairs fit and the substituted buffer
    // stays in place. The failing upload comes first, to show that the thread carries on to the
    // next one.
    thread.submit(worker.get(), {elements(second, 0, 4, 64, &failing), elements(second, 0, 4, 64, &working)});
    // Nothing is recorded for the GPU here: the CPU copy is what is under test, and the counts are
    // final once this returns.
    thread.waitForCompletion();
    EXPECT_EQ(unmappable->maps.load(), 1);
    EXPECT_EQ(unmappable->unmaps.load(), 0);
    const auto* bytes = static_cast<const uint8_t*>(working.uploadBuffer->map());
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + second.size()), second);
    working.uploadBuffer->unmap();
    // Destroys the unmappable buffer, so its counters must have been read by now.
    failing.uploadBuffer = std::move(real);
}

// An upload buffer that passes map and unmap on to a real one and notes what they were given.
struct NotingBuffer : rhi::RenderBuffer {
    explicit NotingBuffer(std::unique_ptr<rhi::RenderBuffer> inner) : real(std::move(inner)) {}
    std::unique_ptr<rhi::RenderBuffer> real;
    std::vector<uint32_t> mapped, unmapped;
    std::vector<std::pair<uint64_t, uint64_t>> written;
    void* map(uint32_t subresource, const rhi::RenderRange* range) override {
        mapped.push_back(subresource);
        return real->map(subresource, range);
    }
    void unmap(uint32_t subresource, const rhi::RenderRange* range) override {
        unmapped.push_back(subresource);
        // A null range names no bytes, so it adds nothing to the written list.
        if (range != nullptr) {
            written.emplace_back(range->begin, range->end);
        }
        real->unmap(subresource, range);
    }
    std::unique_ptr<rhi::RenderBufferFormattedView> createBufferFormattedView(rhi::RenderFormat format) override {
        return real->createBufferFormattedView(format);
    }
    void setName(const std::string& name) override { real->setName(name); }
    uint64_t getDeviceAddress() const override { return real->getDeviceAddress(); }
};

// The copy maps subresource 0 and unmaps it naming the bytes it wrote: [begin, end) x stride.
TEST_F(BufferUploadTest, TheCopyMapsSubresourceZeroAndNamesTheBytesWritten) {
    BufferUploadThread thread(device.get());
    BufferPair pair;
    const std::vector<uint8_t> data = pattern(40 * 24, 7);
    upload(thread, {elements(data, 0, 40, 24, &pair)});
    // The move leaves the pair's pointer empty, so the reset that follows frees nothing and the
    // real buffer lives on inside the wrapper.
    auto* noting = new NotingBuffer(std::move(pair.uploadBuffer));
    pair.uploadBuffer.reset(noting);

    thread.submit(worker.get(), {elements(data, 3, 37, 24, &pair)});
    thread.waitForCompletion();
    EXPECT_EQ(noting->mapped, std::vector<uint32_t>{0});
    EXPECT_EQ(noting->unmapped, std::vector<uint32_t>{0});
    // Elements 3 to 37 at 24 bytes each: 3 x 24 = 72 and 37 x 24 = 888, the end being exclusive.
    EXPECT_EQ(noting->written, (std::vector<std::pair<uint64_t, uint64_t>>{{72, 888}}));
}

TEST_F(BufferUploadTest, AShrinkingArrayKeepsItsLargerPair) {
    BufferUploadThread thread(device.get());
    BufferPair pair;
    const std::vector<uint8_t> data = pattern(100 * 64, 5);
    upload(thread, {elements(data, 0, 100, 64, &pair)});
    const rhi::RenderBuffer* gpu = pair.gpuBuffer.get();
    const std::vector<uint8_t> fewer = pattern(10 * 64, 6);
    // Ten elements would need just 1,024 bytes if allocated afresh; the pair must stay at 9,728
    // and keep its GPU buffer.
    upload(thread, {elements(fewer, 0, 10, 64, &pair)});
    EXPECT_EQ(pair.allocatedSize, 9728u);
    EXPECT_EQ(pair.gpuBuffer.get(), gpu);
    EXPECT_EQ(readBuffer<uint8_t>(pair.gpuBuffer.get(), 10 * 64), fewer);
}

TEST_F(BufferUploadTest, InactiveUploadsCreateMissingPairsAndRecordNothing) {
    BufferUploadThread thread(device.get());
    const std::vector<uint8_t> data = pattern(40 * 64, 7);
    BufferPair nullData, emptyRange, existing;
    upload(thread, {elements(data, 0, 40, 64, &existing)});
    const rhi::RenderBuffer* existingBuffer = existing.gpuBuffer.get();

    // An upload is inactive when its data is null or its range is empty; this one is both, the
    // next has data but begins where it ends.
    BufferUploadThread::Upload none = elements(data, 0, 0, 64, &nullData);
    none.data = nullptr;
    BufferUploadThread::Upload same = elements(data, 1, 1, 64, &emptyRange);
    // Inactive, and larger than the existing pair: it neither grows nor shrinks.
    BufferUploadThread::Upload bigger = elements(data, 0, 1000, 64, &existing);
    bigger.data = nullptr;

    auto log = std::make_unique<prism_test::CallLogCommandList>();
    // The worker takes ownership of the log below, so this pointer is valid only while that worker
    // lives.
    prism_test::CallLogCommandList* calls = log.get();
    CommandWorker logged(device.get(), "Logged", RenderCommandListType::DIRECT);
    logged.commandList = std::move(log);
    thread.submit(&logged, {none, same, bigger});
    thread.recordPreCopyBarriers(&logged);
    thread.recordCopies(&logged);
    thread.recordPostCopyBarriers(&logged);
    thread.waitForCompletion();
    // With no active upload even the barrier calls are left out, rather than made with empty
    // lists.
    EXPECT_TRUE(calls->calls.empty());
    EXPECT_EQ(nullData.allocatedSize, 256u);
    ASSERT_NE(nullData.gpuBuffer, nullptr);
    EXPECT_EQ(emptyRange.allocatedSize, 256u);
    EXPECT_EQ(existing.gpuBuffer.get(), existingBuffer);
    EXPECT_EQ(existing.allocatedSize, BufferUploadThread::allocationSize(40 * 64));
}

TEST_F(BufferUploadTest, RecordsOneBarrierCallPerStepAndOneCopyPerActiveUpload) {
    BufferUploadThread thread(device.get());
    const std::vector<uint8_t> a = pattern(16 * 4, 8);
    const std::vector<uint8_t> b = pattern(16 * 8, 9);
    BufferPair pairA, pairB, pairC;
    // Creates both pairs at a size that still fits below. If a pair had to grow, its whole array
    // would be copied and the offsets checked here would be 0.
    upload(thread, {elements(a, 0, 16, 4, &pairA), elements(b, 0, 16, 8, &pairB)});

    auto log = std::make_unique<prism_test::CallLogCommandList>();
    prism_test::CallLogCommandList* calls = log.get();
    CommandWorker logged(device.get(), "Logged", RenderCommandListType::DIRECT);
    logged.commandList = std::move(log);
    BufferUploadThread::Upload inactive = elements(a, 3, 3, 4, &pairC);
    // The inactive upload sits between two active ones, to show that it is passed over without
    // ending the list or adding a barrier.
    thread.submit(&logged, {elements(a, 2, 5, 4, &pairA), inactive, elements(b, 4, 16, 8, &pairB)});
    thread.recordPreCopyBarriers(&logged);
    thread.recordCopies(&logged);
    thread.recordPostCopyBarriers(&logged);
    thread.waitForCompletion();

    EXPECT_EQ(calls->calls, (std::vector<std::string>{"barriers", "copyBufferRegion", "copyBufferRegion", "barriers"}));
    EXPECT_EQ(calls->barrierStages, (std::vector<uint32_t>{rhi::RenderBarrierStage::COPY, 7}));
    // One buffer for each active upload, before and after the copies; pairC adds none.
    EXPECT_EQ(calls->barrierBufferCounts, (std::vector<uint32_t>{2, 2}));
    ASSERT_EQ(calls->copies.size(), 2u);
    EXPECT_EQ(calls->copies[0].destination, pairA.gpuBuffer.get());
    EXPECT_EQ(calls->copies[0].source, pairA.uploadBuffer.get());
    // Elements [2, 5) at stride 4 start at byte 8 and span 12 bytes, with the same offset in both
    // buffers. For the second copy, [4, 16) at stride 8 gives offset 32 and 96 bytes.
    EXPECT_EQ(calls->copies[0].destinationOffset, 8u);
    EXPECT_EQ(calls->copies[0].sourceOffset, 8u);
    EXPECT_EQ(calls->copies[0].size, 12u);
    EXPECT_EQ(calls->copies[1].destinationOffset, 32u);
    EXPECT_EQ(calls->copies[1].size, 96u);
}

TEST_F(BufferUploadTest, WaitingWithNothingSubmittedAndStoppingReturn) {
    {
        // Destroyed straight after construction, perhaps before its thread has begun to run; the
        // destructor must still return.
        BufferUploadThread justStarted(device.get());
    }
    BufferUploadThread thread(device.get());
    thread.waitForCompletion();
    BufferPair pair;
    const std::vector<uint8_t> data = pattern(64, 10);
    upload(thread, {elements(data, 0, 16, 4, &pair)});
    // The earlier submission was already waited for, so a second wait has nothing outstanding and
    // must return at once.
    thread.waitForCompletion();
    // The thread has copied, so it has named itself.
    EXPECT_EQ(threadNames().count("Prism Buffer"), 1u);
    // The thread is stopped below while it waits for work.
}

TEST_F(BufferUploadTest, ManyFramesFromTheOwningThreadArriveWhole) {
    BufferUploadThread thread(device.get());
    BufferPair pair;
    for (uint8_t frame = 0; frame < 20; frame++) {
        // Runs from 8 elements to 312, so some frames outgrow the pair and others fit: frame 1
        // needs 384 bytes and grows it from 256 to 768, then frame 2 fits with 640.
        const uint64_t count = 8 + frame * 16;
        // The array lives for one iteration, which is enough because upload() returns after the
        // thread and the GPU have finished.
        const std::vector<uint8_t> data = pattern(count * 16, frame);
        upload(thread, {elements(data, 0, count, 16, &pair)});
        EXPECT_EQ(readBuffer<uint8_t>(pair.gpuBuffer.get(), data.size()), data) << int(frame);
    }
}

}  // namespace
