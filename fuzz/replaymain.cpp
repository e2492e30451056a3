// Stands in for libFuzzer in the ordinary build: runs a fuzz target once over each file named on the
// command line, and once over a few built-in inputs, so every target is compiled and exercised by
// the normal test run. Findings from scripts/fuzz can be replayed the same way.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) __attribute__((weak));

int main(int argc, char **argv)
{
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    const std::vector<std::string> builtIn = { std::string(), std::string("\0\0\0\0", 4),
        "http://x/s?q=[ZPQ-SEARCH-TERM]\x01q=ZPQ-SEARCH-TERM\x01ZPQ-SEARCH-TERM\x01"
        "caf\xC3\xA9 \xE2\x82\xAC\x01windows-1252\x01"
        "1\x01Shift_JIS",
        std::string(4096, '\xff') };
    for (const std::string &input : builtIn)
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(input.data()), input.size());
    for (int i = 1; i < argc; ++i) {
        std::ifstream file(argv[i], std::ios::binary);
        if (!file) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 1;
        }
        const std::string input((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(input.data()), input.size());
    }
    std::printf("%d built-in and %d given inputs ran\n", int(builtIn.size()), argc - 1);
    return 0;
}
