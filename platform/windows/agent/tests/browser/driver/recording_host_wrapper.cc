/*
 * Generates an sh script that writes its own argv to one record file, runs the host command
 * through env with the browser's arguments and then the trailing words, and writes the host's exit
 * status to a second record before exiting with it. The readers parse those two files back, so a
 * test can see what the browser passed and how the host ended without touching the host itself.
 */
#include "browser/driver/recording_host_wrapper.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace tandomar::browser_tests {
namespace {

// 'text' for sh, with every ' inside closed, escaped and reopened.
std::string quoted(const std::string& text) {
  // Example: it's becomes 'it'\''s', because sh allows no escape inside single quotes, so the
  // quote is closed, an escaped quote added, and the quote reopened.
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Each text becomes a space and its quoted form, so the result starts with a space; the
// constructor drops that space with substr(1) for the first group.
std::string words(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& text : texts) out += " " + quoted(text);
  return out;
}

// nullopt when the file cannot be opened, which is how a record the script has not written yet
// shows.
std::optional<std::string> file_text(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

}  // namespace

RecordingHostWrapper::RecordingHostWrapper(const std::filesystem::path& folder,
                                           const browser_peer::LaunchCommand& host,
                                           const std::vector<std::string>& trailing)
    : script_(folder / "host-wrapper.sh"),
      argv_record_(folder / "host-argv"),
      status_record_(folder / "host-status") {
  // A variable with a value becomes NAME=VALUE for env; one without a value becomes -u NAME, which
  // removes it from the host's environment.
  std::vector<std::string> environment{"env"};
  for (const auto& [name, value] : host.environment) {
    if (value) {
      environment.push_back(name + "=" + *value);
    } else {
      environment.insert(environment.end(), {"-u", name});
    }
  }
  // printf writes $0 and each argument on a line of its own, and recorded_argv splits by line, so
  // an argument containing a line end would come back as two.
  std::ofstream(script_) << "#!/bin/sh\n"
                         << "printf '%s\\n' \"$0\" \"$@\" >" << quoted(argv_record_.string())
                         << "\n"
                         << words(environment).substr(1) << words(host.argv) << " \"$@\""
                         << words(trailing) << "\n"
                         << "status=$?\n"
                         << "echo \"$status\" >" << quoted(status_record_.string()) << "\n"
                         << "exit \"$status\"\n";
  std::filesystem::permissions(script_, std::filesystem::perms::owner_all);
}

std::optional<std::vector<std::string>> RecordingHostWrapper::recorded_argv() const {
  const std::optional<std::string> text = file_text(argv_record_);
  if (!text) return std::nullopt;
  std::vector<std::string> argv;
  std::istringstream lines(*text);
  for (std::string line; std::getline(lines, line);) argv.push_back(line);
  return argv;
}

std::optional<int> RecordingHostWrapper::wait_for_exit_status(
    std::chrono::milliseconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // The script writes the number and a line end; a partial write has none.
    const std::optional<std::string> text = file_text(status_record_);
    if (text && text->ends_with('\n')) return std::stoi(*text);
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::string RecordingHostWrapper::describe() const {
  // A missing record reads as a placeholder, so the message shows how far the host got.
  return "host argv: " + file_text(argv_record_).value_or("(never started)\n") +
         "host exit status: " + file_text(status_record_).value_or("(not ended)\n");
}

}  // namespace tandomar::browser_tests
