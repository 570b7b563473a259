// SPDX-License-Identifier: MIT
// Runs saved inputs through a fuzz target's entry point without libFuzzer, so
// that any compiler can replay the corpus and the kept crash inputs.

#include "FuzzCheck.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool replayFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << "cannot read " << path << '\n';
        return false;
    }
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A copy of exactly the input's size, so that the sanitizers see any read past its end.
    std::vector<std::uint8_t> input(bytes.begin(), bytes.end());
    std::cerr << "replaying " << path.string() << " (" << input.size() << " bytes)\n";
    // Like libFuzzer, an empty input still comes with a valid pointer.
    const std::uint8_t none = 0;
    LLVMFuzzerTestOneInput(input.empty() ? &none : input.data(), input.size());
    return true;
}

} // namespace

// Arguments: files, or directories whose files are replayed in name order. A
// directory that does not exist holds no inputs yet and is skipped.
int main(int argc, char **argv)
{
    int replayed = 0;
    for (int i = 1; i < argc; ++i) {
        const fs::path argument(argv[i]);
        std::vector<fs::path> files;
        if (fs::is_directory(argument)) {
            for (const fs::directory_entry &entry : fs::directory_iterator(argument)) {
                if (entry.is_regular_file())
                    files.push_back(entry.path());
            }
            std::sort(files.begin(), files.end());
        } else if (fs::exists(argument)) {
            files.push_back(argument);
        }
        for (const fs::path &file : files) {
            if (!replayFile(file))
                return 1;
            ++replayed;
        }
    }
    if (replayed == 0) {
        std::cerr << "no inputs found\n";
        return 1;
    }
    std::cerr << replayed << " inputs replayed\n";
    return 0;
}
