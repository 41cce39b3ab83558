// Program entry of "Brawlmark: Nativized".
#include <cstdio>
#include <cstring>

namespace {
constexpr const char* kUsage =
    "\nUsage: bmk.exe [--frames N] [--speed N] [--mute] [--hidden] [--data-dir DIR] [--console] [--load-state FILE] [rom]";
}

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("Brawlmark: Nativized 0.4.1%s\n", kUsage);
            return 0;
        }
    }
    std::fprintf(stderr, "[bmk] Brawlmark: Nativized 0.4.1: the game cannot start yet in this build.%s\n", kUsage);
    return 1;
}
