// TempDir on Windows: a new directory under the system's temporary folder.
// Paths use '/' as the Linux tests do; Windows takes either separator.
#include <filesystem>
#include <random>
#include <stdexcept>

#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace testing_support {

TempDir::TempDir() {
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate =
            fs::temp_directory_path() / ("telvarindo-test-" + std::to_string(random()));
        std::error_code error;
        if (fs::create_directory(candidate, error)) {
            path_ = candidate.generic_string();
            return;
        }
    }
    throw std::runtime_error("no temporary directory could be made");
}

}  // namespace testing_support
