/*
 * Tests writing the session notification file through fakes. write_session_notification checks the
 * command against the wall clock, finds LOCALAPPDATA in the environment, creates the folder below
 * it and writes the note there as JSON. The fixture pins the clock and the variable so each test
 * can change one of them. Its write helper returns the error sentence, or an empty string on
 * success, so cases compare text.
 */
#include "native_host/session_notification.h"

#include <gtest/gtest.h>

#include "support/fake_process_services.h"
#include "support/host_fixtures.h"

namespace tandomar::native_host {
namespace {

using native_protocol::SessionNotificationCommand;
using testing::FakeFileSystem;

constexpr std::uint64_t NOW_MS = 1'800'000'000'000;
constexpr char FOLDER[] = "/home/user/Tandomar Dedarud/native-host";
// The note's path is fixed below the folder, so each write replaces the one before.
constexpr char FILE_PATH[] =
    "/home/user/Tandomar Dedarud/native-host/vscode-session-notification.json";

class SessionNotificationTest : public ::testing::Test {
 protected:
  SessionNotificationTest() {
    fakes_.wall_clock.set_unix_milliseconds(NOW_MS);
    fakes_.environment.variables["LOCALAPPDATA"] = "/home/user";
  }

  static SessionNotificationCommand note(std::string name = "Remote helper",
                                         std::uint64_t expires_at = NOW_MS + 60'000) {
    return {std::string(testing::SESSION_ID), std::move(name), expires_at};
  }

  std::string write(const SessionNotificationCommand& command) {
    const auto result =
        write_session_notification(command, fakes_.wall_clock, fakes_.environment, fakes_.files);
    return result ? "" : std::string(command_error_text(result.error()));
  }

  testing::FakeProcessServices fakes_;
};

TEST_F(SessionNotificationTest, CreatesTheFolderAndWritesTheNote) {
  ASSERT_EQ(write(note("Ann \"Helpdesk\" \\ Ops")), "");
  EXPECT_EQ(fakes_.files.folders, std::vector<std::string>{FOLDER});
  // Quotes and backslashes in the name are escaped. expiresAt comes from the command and createdAt
  // from the clock, here 60000 ms apart.
  EXPECT_EQ(fakes_.files.files[FILE_PATH],
            R"({"schemaVersion":1,"sessionId":"0d9f8e7c-6b5a-4c3d-9e2f-1a0b9c8d7e6f",)"
            R"("requesterName":"Ann \"Helpdesk\" \\ Ops","expiresAt":1800000060000,)"
            R"("createdAt":1800000000000})");

  fakes_.wall_clock.set_unix_milliseconds(NOW_MS + 1);
  ASSERT_EQ(write(note("Bob")), "");
  EXPECT_NE(fakes_.files.files[FILE_PATH].find(R"("requesterName":"Bob")"), std::string::npos)
      << "a second note replaces the first";
}

TEST_F(SessionNotificationTest, ValidatesTheNote) {
  struct Case {
    const char* label;
    SessionNotificationCommand command;
    bool valid;
  };
  // Expiry must lie strictly after now and at most 300000 ms later. The session id must be
  // lowercase with hyphens. The name may hold up to 128 bytes, must not be only spaces, and may
  // contain no control character, whether C0, DEL or C1. Every refusal shares one sentence.
  const Case cases[] = {
      {"expires now", note("Remote helper", NOW_MS), false},
      {"expires in 1 ms", note("Remote helper", NOW_MS + 1), true},
      {"expires in five minutes", note("Remote helper", NOW_MS + 300'000), true},
      {"one millisecond more", note("Remote helper", NOW_MS + 300'001), false},
      {"already expired", note("Remote helper", 1), false},
      {"uppercase session id",
       {"0D9F8E7C-6B5A-4C3D-9E2F-1A0B9C8D7E6F", "Remote helper", NOW_MS + 1},
       false},
      {"session id without hyphens",
       {"0d9f8e7c6b5a4c3d9e2f1a0b9c8d7e6f", "Remote helper", NOW_MS + 1},
       false},
      {"name of 128 bytes", note(std::string(128, 'n')), true},
      {"name of 129 bytes", note(std::string(129, 'n')), false},
      {"name of spaces", note("    "), false},
      {"name with a tab", note("Remote\thelper"), false},
      {"name with a line feed", note("Remote helper\n"), false},
      {"name with U+007F", note("Remote\x7fhelper"), false},
      {"name with U+0085", note("Remote\u0085helper"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(write(c.command),
              c.valid ? "" : "The incoming session notification is invalid or expired.");
  }
}

TEST_F(SessionNotificationTest, ReportsEachFailureWithItsOwnSentence) {
  // A file time of -1 makes the fake clock invalid. It is restored at once, so each later case
  // fails only on its own cause.
  fakes_.wall_clock.file_time = -1;
  EXPECT_EQ(write(note()), "The Windows system clock is invalid.");
  fakes_.wall_clock.set_unix_milliseconds(NOW_MS);

  fakes_.environment.variables.clear();
  EXPECT_EQ(write(note()), "LOCALAPPDATA is unavailable for the session notification.");
  // An empty value and a relative path count as unavailable, the same as a missing variable.
  for (const char* relative : {"", "home/user"}) {
    fakes_.environment.variables["LOCALAPPDATA"] = relative;
    EXPECT_EQ(write(note()), "LOCALAPPDATA is unavailable for the session notification.")
        << "\"" << relative << "\" is no folder to write below";
  }
  // None of the refusals so far reached the file system.
  EXPECT_TRUE(fakes_.files.files.empty());
  fakes_.environment.variables["LOCALAPPDATA"] = "/home/user";

  // Folder creation and the write itself fail with different sentences, so the two steps can be
  // told apart.
  fakes_.files.failing_operation = FakeFileSystem::Operation::CreateDirectories;
  EXPECT_EQ(write(note()), "The session notification directory is unavailable.");
  fakes_.files.failing_operation = FakeFileSystem::Operation::Write;
  EXPECT_EQ(write(note()), "The session notification could not be written.");
}

TEST(SessionNotificationEncodingTest, RefusesTextThatIsNotUtf8) {
  // Only the encoding is checked here. A lone 0xC3 lead byte has no continuation byte, so the name
  // is not UTF-8.
  const auto encoded =
      encode_session_notification({std::string(testing::SESSION_ID), "\xc3", NOW_MS + 1}, NOW_MS);
  ASSERT_FALSE(encoded);
  EXPECT_EQ(encoded.error(), CommandError::NotificationEncodingFailed);
}

}  // namespace
}  // namespace tandomar::native_host
