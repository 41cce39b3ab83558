// Texture packs: loading every image of a zip pack (stored, deflate, zstd; 16 entries of
// 1 MiB each) through the pack's file system, against plain zlib and zstd decompression (and
// a plain copy) of the very same archive bytes.
#include "prism/replacements/file_system.h"

#include "testkit/pack_zip.h"
#include "testkit/temp_dir.h"

#include <benchmark/benchmark.h>
#include <zlib.h>
#include <zstd.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using testkit::PackZipMethod;

// Compares reading images through the pack file system with decoding the same compressed bytes
// directly. packFor builds a zip per method, keeps its bytes in memory and writes them to disk;
// BM_ZipPackLoad loads entries by name from the file, while BM_PlainDecompression finds them in
// memory through their recorded offsets. Both report throughput in decompressed bytes, so the
// figures can be set side by side.
constexpr int kEntries = 16;
constexpr size_t kEntrySize = 1 << 20;

// A null fileSystem marks a pack that is not built yet. names and records run in the same order,
// and the records locate data inside archive, so archive must stay unchanged once they are taken.
struct Pack {
    std::unique_ptr<Prism::FileSystemZip> fileSystem;
    std::vector<uint8_t> archive;
    std::vector<std::string> names;
    std::vector<testkit::PackZipRecords> records;
};

// One pack per method, built once and kept for the process.
Pack& packFor(PackZipMethod method) {
    // Constructed before packs and therefore destroyed after it, so the file systems are gone
    // before the folder object is.
    static testkit::TempDir temp;
    static std::map<int, Pack> packs;
    // The first use of a method inserts an empty Pack. References into a std::map survive later
    // insertions, so a caller may keep its Pack while another method's is built.
    Pack& pack = packs[static_cast<int>(method)];
    if (pack.fileSystem == nullptr) {
        std::vector<testkit::PackZipEntry> entries;
        for (int i = 0; i < kEntries; i++) {
            pack.names.push_back("textures/" + std::to_string(i) + ".dds");
            entries.push_back({pack.names.back(), testkit::image_like_bytes(kEntrySize, 100 + i), method});
        }
        pack.archive = testkit::pack_zip_image(entries);
        for (const std::string& name : pack.names) {
            pack.records.push_back(testkit::pack_zip_records(pack.archive, name));
        }
        const auto path = temp.path() / ("pack" + std::to_string(static_cast<int>(method)) + ".zip");
        testkit::write_file(path, pack.archive);
        pack.fileSystem = Prism::FileSystemZip::create(path, "");
    }
    return pack;
}

void BM_ZipPackLoad(benchmark::State& state) {
    Pack& pack = packFor(static_cast<PackZipMethod>(state.range(0)));
    std::vector<uint8_t> buffer(kEntrySize);
    for (auto _ : state) {
        for (const std::string& name : pack.names) {
            if (!pack.fileSystem->load(name, buffer.data(), buffer.size())) {
                state.SkipWithError("load failed");
                return;
            }
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kEntries * kEntrySize);
}

void BM_PlainDecompression(benchmark::State& state) {
    const auto method = static_cast<PackZipMethod>(state.range(0));
    Pack& pack = packFor(method);
    std::vector<uint8_t> buffer(kEntrySize);
    // Created once and reused for every entry, so its allocation is not timed; the zlib state
    // below is set up per entry, inside the timing.
    ZSTD_DCtx* context = ZSTD_createDCtx();
    for (auto _ : state) {
        for (const testkit::PackZipRecords& records : pack.records) {
            const uint8_t* data = pack.archive.data() + records.data;
            if (method == PackZipMethod::Store) {
                std::memcpy(buffer.data(), data, kEntrySize);
            } else if (method == PackZipMethod::Deflate) {
                z_stream stream{};
                // Negative window bits select raw deflate: zip entries carry no zlib header or
                // checksum, and inflate would reject them with a positive value.
                inflateInit2(&stream, -MAX_WBITS);
                stream.next_in = const_cast<Bytef*>(data);
                stream.avail_in = static_cast<uInt>(records.compressed_size);
                stream.next_out = buffer.data();
                stream.avail_out = static_cast<uInt>(buffer.size());
                // Z_FINISH asks for the whole entry in one call. Z_STREAM_END then means the
                // stream was decoded to its end; truncated input or a full buffer gives another
                // status.
                const int status = inflate(&stream, Z_FINISH);
                inflateEnd(&stream);
                if (status != Z_STREAM_END) {
                    state.SkipWithError("inflate failed");
                    break;
                }
            } else {
                const size_t written =
                    ZSTD_decompressDCtx(context, buffer.data(), buffer.size(), data, records.compressed_size);
                // zstd returns its error codes as very large size_t values, so this one comparison
                // catches both errors and a wrong length.
                if (written != kEntrySize) {
                    state.SkipWithError("zstd failed");
                    break;
                }
            }
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    ZSTD_freeDCtx(context);
    state.SetBytesProcessed(int64_t(state.iterations()) * kEntries * kEntrySize);
}

// 0 stored, 1 deflate, 2 zstd.
BENCHMARK(BM_ZipPackLoad)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainDecompression)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
