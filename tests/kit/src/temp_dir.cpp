#include "testkit/temp_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>

namespace testkit {

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "bmk-test-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) ADD_FAILURE() << "mkdtemp failed";
    path_ = tmpl;
}

TempDir::~TempDir() {
    // BMK_KEEP_TEST_FILES set: the folder stays for a look at what the test left (its
    // screenshots, dumps and logs).
    if (const char* keep = std::getenv("BMK_KEEP_TEST_FILES"); keep != nullptr && *keep != '\0') {
        std::fprintf(stderr, "[testkit] kept %s\n", path_.c_str());
        return;
    }
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

}  // namespace testkit
