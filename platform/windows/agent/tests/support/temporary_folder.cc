/*
 * Creates a unique folder under the system temporary folder, using mkdtemp to replace the six X's,
 * and removes it with its contents on destruction, ignoring errors.
 */
#include "support/temporary_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

namespace tandomar::testing {

TemporaryFolder::TemporaryFolder(std::string_view prefix) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  EXPECT_NE(mkdtemp(pattern.data()), nullptr) << "no temporary folder";
  path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace tandomar::testing
