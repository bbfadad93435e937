#ifndef TANDOMAR_TESTS_SUPPORT_TEMPORARY_FOLDER_H_
#define TANDOMAR_TESTS_SUPPORT_TEMPORARY_FOLDER_H_

#include <filesystem>
#include <string_view>

namespace tandomar::testing {

// A new, empty folder below the system's temporary folder, removed with all
// it holds when this goes. Its name has no spaces, which cmd cannot pass.
class TemporaryFolder {
 public:
  explicit TemporaryFolder(std::string_view prefix);
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace tandomar::testing

#endif  // TANDOMAR_TESTS_SUPPORT_TEMPORARY_FOLDER_H_
