/*
 * Stands in for the process-level services the host uses, keeping their state in public members
 * that a test sets before the run and reads after it. services() bundles the doubles into one
 * os::ProcessServices for the host. The file system, input, output, random source and thread
 * launcher can each be told to fail, and the input can pause to run test code between bytes.
 * split_native_frames turns what the host wrote back into payloads for assertions.
 */
#include "support/fake_process_services.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "browser_peer/host_process.h"
#include "common/time_units.h"

namespace tandomar::testing {

void FakeWallClock::set_unix_milliseconds(std::uint64_t ms) {
  // The unix offset is added to the file-time epoch, and the ticks per millisecond are worked out
  // before multiplying. With T ticks per second, 1500 ms adds 1500 * (T / 1000), which is exact
  // only while T is a multiple of 1000.
  file_time = os::UNIX_EPOCH_AS_FILE_TIME +
              static_cast<std::int64_t>(ms) * (os::FILE_TIME_TICKS_PER_SECOND /
                                               static_cast<std::int64_t>(MILLISECONDS_PER_SECOND));
}

Result<void, os::OsError> FakeRandomSource::fill(std::span<unsigned char> buffer) {
  // A failure leaves the buffer and the counter untouched.
  if (fails) return fail(os::OsError{1});
  // The counter carries over between calls and wraps as an unsigned char. Starting at 0xA0, a
  // 3-byte fill gives A0 A1 A2, and the next fill starts at A3.
  for (unsigned char& byte : buffer) byte = next++;
  return {};
}

std::optional<std::string> FakeEnvironment::get(std::string_view name) {
  // The transparent comparator lets find take the string_view without building a string.
  const auto found = variables.find(name);
  if (found == variables.end()) return std::nullopt;
  return found->second;
}

bool FakeFileSystem::is_folder(const std::string& path) const {
  // The match is exact with no path normalising, so "a/b" and "a/b/" are different folders.
  return std::find(folders.begin(), folders.end(), path) != folders.end();
}

Result<os::FileMetadata, os::OsError> FakeFileSystem::metadata(const std::string& path) {
  // The injected failure is checked first, so even existing paths fail. A path listed both as
  // folder and as file is reported as a folder.
  if (failing_operation == Operation::Metadata) return fail(os::OsError{INJECTED_ERROR});
  if (is_folder(path)) return os::FileMetadata{false, 4096};
  const auto found = files.find(path);
  if (found == files.end()) return fail(os::OsError{2});
  return os::FileMetadata{true, found->second.size()};
}

Result<std::string, os::ReadFileError> FakeFileSystem::read_file(const std::string& path,
                                                                 std::size_t max_bytes) {
  if (failing_operation == Operation::Read) {
    return fail(os::ReadFileError{os::OsError{INJECTED_ERROR}});
  }
  const auto found = files.find(path);
  if (found == files.end()) return fail(os::ReadFileError{os::OsError{2}});
  // Appended bytes are merged into the stored file on the first read that finds it and then
  // cleared, so they appear once. They stay in the file even when the size check below fails.
  found->second += std::exchange(appended_meanwhile, {});
  // The size is checked after appending, so appended bytes can push a file over the limit. A size
  // exactly equal to max_bytes passes.
  if (found->second.size() > max_bytes) return fail(os::ReadFileError{os::FileTooLarge{}});
  return found->second;
}

Result<void, os::OsError> FakeFileSystem::create_directories(const std::string& path) {
  if (failing_operation == Operation::CreateDirectories) return fail(os::OsError{INJECTED_ERROR});
  // Only the given path is recorded, not its parents, and a repeat is not added twice.
  if (!is_folder(path)) folders.push_back(path);
  return {};
}

Result<void, os::OsError> FakeFileSystem::write_file_in_place(const std::string& path,
                                                              std::string_view content) {
  if (failing_operation == Operation::Write) return fail(os::OsError{INJECTED_ERROR});
  // Creates or overwrites the file without checking that its folder exists.
  files[path] = std::string(content);
  return {};
}

Result<std::size_t, os::OsError> ScriptedInput::read(std::span<char> buffer) {
  // The callback is moved out and cleared before it runs, so it fires at most once, even if it
  // reads again.
  if (position_ == pause_at && at_pause) std::exchange(at_pause, nullptr)();
  // Before the pause point, reads stop at it. With 20 bytes, chunk 7 and pause_at 10, the reads
  // give 7 and 3, then the callback runs, then 7, 3 and 0.
  const std::size_t until =
      position_ < pause_at ? std::min(pause_at, bytes_.size()) : bytes_.size();
  const std::size_t count = std::min({buffer.size(), chunk_, until - position_});
  // A zero count means end of input, which is reported as an error only when fails_at_end is set.
  if (count == 0 && fails_at_end) return fail(os::OsError{5});
  std::copy_n(bytes_.data() + position_, count, buffer.data());
  position_ += count;
  return count;
}

Result<void, os::OsError> RecordingOutput::write_all(std::string_view bytes) {
  // The count is checked before it is decremented. With a count of 2, the third write fails and
  // nothing of it is recorded.
  if (fails || writes_before_failing == 0) return fail(os::OsError{32});
  --writes_before_failing;
  written.append(bytes);
  return {};
}

void JoiningThreadLauncher::join_all() {
  for (std::thread& thread : threads_) thread.join();
  // Clearing lets the destructor call this again without joining twice.
  threads_.clear();
}

bool JoiningThreadLauncher::spawn_detached(const std::string& name, std::function<void()> body) {
  // The name is kept before the refusal check, so refused requests are listed too.
  names.push_back(name);
  if (refuses) return false;
  // The thread starts at once and is kept here to be joined rather than detached.
  threads_.emplace_back(std::move(body));
  return true;
}

os::ProcessServices FakeProcessServices::services() {
  return os::ProcessServices{wall_clock, monotonic_clock, random,          environment,
                             files,      standard_input,  standard_output, threads};
}

std::vector<std::string> split_native_frames(std::string_view bytes) {
  std::string rest(bytes);
  std::vector<std::string> payloads;
  // take_frame is called on the remaining text until it yields nothing. Whatever is left must then
  // be empty.
  while (std::optional<std::string> payload = browser_peer::take_frame(rest)) {
    payloads.push_back(std::move(*payload));
  }
  // The check is non-fatal, so the payloads found are still returned.
  EXPECT_EQ(rest, "") << "partial frame at the end";
  return payloads;
}

}  // namespace tandomar::testing
