// The seeds of one fuzz target (tests/fuzz/corpus/NAME, and any input kept there after it once broke
// the code), replayed as an ordinary test: each file is handed to `run` as an exact-size heap copy,
// so that a read past its end shows under AddressSanitizer, with its name on any failure.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fuzzseeds {

// The number of seeds replayed.
template <typename Run>
int ReplaySeeds(const std::string& corpus, Run run) {
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(LUMIRO_FUZZ_CORPUS) + "/" + corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().filename().string());
        run(bytes.data(), bytes.size());
        ++seeds;
    }
    return seeds;
}

}  // namespace fuzzseeds
