#ifndef TANDOMAR_TESTS_SUPPORT_FAKE_PROCESS_SERVICES_H_
#define TANDOMAR_TESTS_SUPPORT_FAKE_PROCESS_SERVICES_H_

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "os/process_services.h"

// Test doubles for every process-level service the host uses. They hold
// their state in plain public members so that a test can set up a case and
// read what happened in one place.
namespace tandomar::testing {

// A wall clock that reads whatever the test set.
class FakeWallClock final : public os::WallClock {
 public:
  std::int64_t file_time = 0;
  void set_unix_milliseconds(std::uint64_t ms);
  std::int64_t now_file_time() override { return file_time; }
};

class FakeMonotonicClock final : public os::MonotonicClock {
 public:
  std::chrono::nanoseconds time{0};
  std::chrono::nanoseconds now() override { return time; }
};

// Fills buffers with a counter, or fails when told to.
class FakeRandomSource final : public os::RandomSource {
 public:
  bool fails = false;
  unsigned char next = 0xA0;
  Result<void, os::OsError> fill(std::span<unsigned char> buffer) override;
};

class FakeEnvironment final : public os::Environment {
 public:
  std::map<std::string, std::string, std::less<>> variables;
  std::optional<std::string> get(std::string_view name) override;
};

// An in-memory tree of folders and files with "/" as separator. Each
// operation can be made to fail with `failing_operation`.
class FakeFileSystem final : public os::FileSystem {
 public:
  enum class Operation { None, Metadata, Read, CreateDirectories, Write };
  std::map<std::string, std::string> files;
  std::vector<std::string> folders;
  Operation failing_operation = Operation::None;
  // What another process appends to a file between a metadata query and
  // the next read.
  std::string appended_meanwhile;
  static constexpr std::uint32_t INJECTED_ERROR = 5;

  os::PathSyntax path_syntax() const override { return os::PathSyntax::Posix; }
  Result<os::FileMetadata, os::OsError> metadata(const std::string& path) override;
  Result<std::string, os::ReadFileError> read_file(const std::string& path,
                                                   std::size_t max_bytes) override;
  Result<void, os::OsError> create_directories(const std::string& path) override;
  Result<void, os::OsError> write_file_in_place(const std::string& path,
                                                std::string_view content) override;

 private:
  bool is_folder(const std::string& path) const;
};

// Hands out the given bytes, at most `chunk` per read, then ends or fails.
class ScriptedInput final : public os::ByteInput {
 public:
  explicit ScriptedInput(std::string bytes = {}, std::size_t chunk = 7)
      : bytes_(std::move(bytes)), chunk_(chunk) {}
  bool fails_at_end = false;
  // Runs once on the reading thread before byte `pause_at` is handed out:
  // what happens on the desktop while the next frame is still on its way.
  std::size_t pause_at = std::string::npos;
  std::function<void()> at_pause;

  Result<std::size_t, os::OsError> read(std::span<char> buffer) override;

 private:
  std::string bytes_;
  std::size_t chunk_;
  std::size_t position_ = 0;
};

// Records everything written; can refuse to write, from the start or after
// a number of writes.
class RecordingOutput final : public os::ByteOutput {
 public:
  std::string written;
  bool fails = false;
  std::size_t writes_before_failing = std::numeric_limits<std::size_t>::max();
  Result<void, os::OsError> write_all(std::string_view bytes) override;
  Result<void, os::OsError> flush() override { return {}; }
};

// Runs threads that the test joins on destruction, so that nothing outlives
// the test's objects. Can refuse to start a thread.
class JoiningThreadLauncher final : public os::ThreadLauncher {
 public:
  bool refuses = false;
  // The names of the threads asked for, refused ones too.
  std::vector<std::string> names;
  ~JoiningThreadLauncher() override { join_all(); }
  // Waits for every thread started so far.
  void join_all();
  bool spawn_detached(const std::string& name, std::function<void()> body) override;

 private:
  std::vector<std::thread> threads_;
};

// All of the above, ready to hand to the host. Declared members outlive the
// thread launcher, which is destroyed first.
struct FakeProcessServices {
  FakeWallClock wall_clock;
  FakeMonotonicClock monotonic_clock;
  FakeRandomSource random;
  FakeEnvironment environment;
  FakeFileSystem files;
  ScriptedInput standard_input;
  RecordingOutput standard_output;
  JoiningThreadLauncher threads;

  os::ProcessServices services();
};

// Splits recorded output into payloads; a trailing partial frame fails the
// test.
std::vector<std::string> split_native_frames(std::string_view bytes);

}  // namespace tandomar::testing

#endif  // TANDOMAR_TESTS_SUPPORT_FAKE_PROCESS_SERVICES_H_
