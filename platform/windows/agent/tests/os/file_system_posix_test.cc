/*
 * Tests PosixFileSystem::read_file, which reads a whole file only if it is no larger than a byte
 * bound. A fixture gives each test a temporary folder and writes files of a chosen size into it.
 * The tests cover bounds around the size of one read, a device that never ends and the system
 * error codes of failed reads.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <variant>

#include "os/posix/posix_process_services.h"
#include "support/temporary_folder.h"

namespace tandomar::os {
namespace {

class PosixFileSystemTest : public ::testing::Test {
 protected:
  // Writes a file of `size` bytes of 'x', named after its size, and returns its path; the
  // temporary stream flushes and closes at the end of the statement, before the file is read.
  std::string file_of(std::size_t size) {
    std::string path = (folder_.path() / ("file-" + std::to_string(size))).string();
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
    return path;
  }

  testing::TemporaryFolder folder_{"tandomar-files"};
  PosixFileSystem files_;
};

// A file as long as its bound is read, one byte more is FileTooLarge; the cases include an empty
// file with a zero bound and a bound far above the size.
TEST_F(PosixFileSystemTest, ReadsAFileOnlyUpToItsBound) {
  struct Case {
    std::size_t size;
    std::size_t max_bytes;
    bool read;
  };
  // 4096 is the size of one read; a bound around it takes more than one.
  const Case cases[] = {{0, 0, true},         {1, 0, false},      {4096, 4096, true},
                        {4097, 4096, false},  {4097, 4097, true}, {10000, 9999, false},
                        {10000, 10000, true}, {10, 100000, true}};
  // Each case writes its own file, so cases of the same size overwrite one file with identical
  // content.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " bytes, at most " + std::to_string(c.max_bytes));
    const Result<std::string, ReadFileError> content =
        files_.read_file(file_of(c.size), c.max_bytes);
    if (c.read) {
      ASSERT_TRUE(content);
      EXPECT_EQ(*content, std::string(c.size, 'x'));
    } else {
      ASSERT_FALSE(content);
      EXPECT_TRUE(std::holds_alternative<FileTooLarge>(content.error()));
    }
  }
}

// A file that never ends, as one that keeps growing while it is read.
TEST_F(PosixFileSystemTest, StopsReadingAFileThatNeverEnds) {
  // /dev/zero never reaches end of file, so the read must stop at the bound and report
  // FileTooLarge rather than reading forever.
  const Result<std::string, ReadFileError> content = files_.read_file("/dev/zero", 4096);
  ASSERT_FALSE(content);
  EXPECT_TRUE(std::holds_alternative<FileTooLarge>(content.error()));
}

TEST_F(PosixFileSystemTest, ReportsTheSystemErrorOfAFailedRead) {
  // A missing file gives ENOENT, and reading a folder as a file gives EISDIR, both passed through
  // as the OsError code.
  const auto missing = files_.read_file((folder_.path() / "missing").string(), 4096);
  ASSERT_FALSE(missing);
  EXPECT_EQ(std::get<OsError>(missing.error()).code, static_cast<std::uint32_t>(ENOENT));
  const auto folder = files_.read_file(folder_.path().string(), 4096);
  ASSERT_FALSE(folder);
  EXPECT_EQ(std::get<OsError>(folder.error()).code, static_cast<std::uint32_t>(EISDIR));
}

}  // namespace
}  // namespace tandomar::os
