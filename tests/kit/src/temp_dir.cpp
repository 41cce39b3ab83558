#include "testkit/temp_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace testkit {

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "bmk-test-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) ADD_FAILURE() << "mkdtemp failed";
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

}  // namespace testkit
