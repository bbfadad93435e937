// Keeps docs/protocol.md true. Every example the document shows is played
// against the real host in one of the conversations below: a request is
// sent as written (with the values that must change on every run put in),
// and a reply must be what the host answers, member for member and in the
// same order. The document's table of answered sentences must be the host's
// own list.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "browser_peer/host_process.h"
#include "common/time_units.h"
#include "host_files/host_files.h"
#include "native_host/handshake.h"
#include "native_host/host_errors.h"
#include "native_host/host_paths.h"
#include "native_host/trusted_web_origin.h"
#include "native_protocol/permission_name.h"
#include "native_protocol/text_encodings.h"
#include "support/command_line_option.h"
#include "support/temporary_folder.h"
#include "support/ticket_fixtures.h"
#include "ticket_issuer/ticket_builder.h"

namespace tandomar {
namespace {

using browser_peer::HostProcess;
using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

constexpr auto REPLY_TIMEOUT = 60s;  // Wine can be slow on a loaded machine
constexpr std::string_view EXAMPLE_MARKER = "<!-- example: ";
constexpr std::string_view CATALOGUE_MARKER = "<!-- catalogue: answered sentences -->";
constexpr char CONFIG_EXAMPLE[] = "config";
constexpr char NOTIFICATION_FILE_EXAMPLE[] = "notification-file";

// The programs and the document, from the command line:
//   --document=FILE --host=PROGRAM [--wine-harness=SCRIPT --wine-state=FOLDER]
//   [--session-host=PROGRAM]
struct ProgramsUnderTest {
  std::string document;
  std::string host;  // the Linux build, or the Windows build under Wine
  std::string wine_harness;
  std::string wine_state;
  std::string session_host;  // the Linux host on a desktop of test doubles
};

// Starts a host program with LOCALAPPDATA and arguments.
using Launcher = std::function<browser_peer::LaunchCommand(const std::string& local_app_data,
                                                           const std::vector<std::string>&)>;

ProgramsUnderTest& programs() {
  static ProgramsUnderTest value;
  return value;
}

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// What the document says, read the way its readers see it: each example is
// a ```json block right after a line "<!-- example: NAME -->", and the
// answered sentences are the first column of the table after the catalogue
// marker.
struct ProtocolDocument {
  std::map<std::string, Json, std::less<>> examples;
  std::vector<std::string> faults;  // examples that could not be read
  std::vector<std::string> sentences;

  static ProtocolDocument read(const std::string& path) {
    std::ifstream file(path);
    ProtocolDocument document;
    if (!file) {
      document.faults.push_back("cannot read " + path);
      return document;
    }
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].starts_with(EXAMPLE_MARKER)) {
        i = document.read_example(lines, i);
      } else if (lines[i] == CATALOGUE_MARKER) {
        i = document.read_catalogue(lines, i + 1);
      }
    }
    return document;
  }

  const Json& example(std::string_view name) const {
    static const Json missing;
    const auto found = examples.find(name);
    if (found != examples.end()) return found->second;
    ADD_FAILURE() << "the document has no example '" << name << "'";
    return missing;
  }

 private:
  std::size_t read_example(const std::vector<std::string>& lines, std::size_t marker) {
    const std::string& line = lines[marker];
    const std::size_t end = line.find(" -->");
    const std::string name = line.substr(EXAMPLE_MARKER.size(), end - EXAMPLE_MARKER.size());
    std::size_t i = marker + 1;
    while (i < lines.size() && lines[i].empty()) ++i;
    if (end == std::string::npos || i == lines.size() || lines[i] != "```json") {
      faults.push_back("example '" + name + "' is not followed by a ```json block");
      return marker;
    }
    std::string text;
    for (++i; i < lines.size() && lines[i] != "```"; ++i) text += lines[i] + "\n";
    Json value = Json::parse(text, nullptr, false);
    if (value.is_discarded()) {
      faults.push_back("example '" + name + "' is not JSON");
    } else if (!examples.emplace(name, std::move(value)).second) {
      faults.push_back("example '" + name + "' appears twice");
    }
    return i;
  }

  std::size_t read_catalogue(const std::vector<std::string>& lines, std::size_t i) {
    while (i < lines.size() && !lines[i].starts_with("|")) ++i;
    // The header and the line under it name no sentence.
    for (i += 2; i < lines.size() && lines[i].starts_with("|"); ++i) {
      const std::string_view row = lines[i];
      const std::string_view cell = trimmed(row.substr(1, row.find('|', 1) - 1));
      if (cell.size() < 2 || cell.front() != '"' || cell.back() != '"') {
        faults.push_back("catalogue row without a quoted sentence: " + lines[i]);
        continue;
      }
      sentences.emplace_back(cell.substr(1, cell.size() - 2));
    }
    return i;
  }
};

const ProtocolDocument& document() {
  static const ProtocolDocument value = ProtocolDocument::read(programs().document);
  return value;
}

// Puts the values of `live` in place of the members of the same name
// wherever they stand in `value`; a member the example shows as null stays
// null.
void put_live_values(Json& value, const std::map<std::string, Json>& live) {
  if (value.is_array()) {
    for (Json& element : value) put_live_values(element, live);
    return;
  }
  if (!value.is_object()) return;
  for (auto& [name, member] : value.items()) {
    const auto found = live.find(name);
    if (found != live.end() && !member.is_null()) {
      member = found->second;
    } else {
      put_live_values(member, live);
    }
  }
}

std::uint64_t now_ms() { return ticket_issuer::unix_milliseconds_now(); }

// One step of a conversation: send the request example, and expect the
// reply example back.
struct Step {
  const char* request;
  const char* reply;
};

// The conversation with the host on its own: no desktop, so no session.
const Step SESSIONLESS_CONVERSATION[] = {
    {"status", "status-idle"},
    {"diagnostics", "status-idle"},
    {"session-notification", "status-idle"},
    {"pause", "error-response"},
    {"stop", "status-idle"},
};

// A whole session with the host on a desktop of doubles whose local user
// says Yes. The control examples' seq values must rise in this order.
const Step SESSION_CONVERSATION[] = {
    {"status", "status-idle"},
    {"session-start", "status-active"},
    {"control-pointer", "status-active"},
    {"control-scroll", "status-active"},
    {"control-key-transition", "status-active"},
    {"control-pause-input", "status-paused"},
    {"session-pause", "status-active"},
    {"pause", "status-paused"},
    // A second ticket for the same session refreshes it, and lifts the
    // remote side's pause.
    {"session-start", "status-active"},
    {"control-release-all", "status-active"},
    {"session-notification", "status-active"},
    {"control-stop", "status-idle"},
    {"session-start", "status-active"},
    {"session-stop", "status-idle"},
};

const char* const HANDSHAKE_EXAMPLES[] = {"hello", "hello-ack", "challenge-ack", "ready"};

// Plays examples against one host started the way a browser starts it,
// with the document's configuration.
class Conversation {
 public:
  Conversation(const Launcher& launch, const std::filesystem::path& local_app_data) {
    Json config = document().example(CONFIG_EXAMPLE);
    put_live_values(config, {{"publicKey", signing_key_text()}});
    host_files::write_host_config(local_app_data, config.dump(2));
    const Json& extensions = config.value("allowedExtensionIds", Json::array());
    const std::string extension = extensions.empty() ? "" : extensions[0].get<std::string>();
    config_ = std::move(config);
    host_ = HostProcess::start(
        launch(local_app_data.string(), {"chrome-extension://" + extension + "/"}));
  }

  bool started() const { return host_ != nullptr; }

  void handshake() {
    const std::map<std::string, Json> origin = {
        {"trustedWebOrigin", std::string(native_host::TRUSTED_WEB_ORIGIN)},
        {"origin", std::string(native_host::TRUSTED_WEB_ORIGIN)}};
    const std::optional<Json> ack = exchange(HANDSHAKE_EXAMPLES[0], origin);
    if (!ack) return;
    const std::string challenge = ack->value("agentChallenge", "");
    EXPECT_TRUE(native_host::is_hex_token(challenge)) << "a fresh agent challenge: " << *ack;
    live_ = {{"agentChallenge", challenge}};
    std::map<std::string, Json> expected = origin;
    expected.merge(std::map<std::string, Json>(live_));
    expect_reply(HANDSHAKE_EXAMPLES[0], HANDSHAKE_EXAMPLES[1], *ack, expected);
    const std::optional<Json> ready = exchange(HANDSHAKE_EXAMPLES[2], live_);
    if (ready) expect_reply(HANDSHAKE_EXAMPLES[2], HANDSHAKE_EXAMPLES[3], *ready, live_);
  }

  // Sends a command example with a fresh request id and expects the reply
  // example for that id.
  void step(const Step& step) {
    const Json& example = document().example(step.request);
    EXPECT_TRUE(native_host::is_hex_token(example.value("requestId", "")))
        << "example '" << step.request << "' shows a request id the host refuses";
    char request_id[33];
    std::snprintf(request_id, sizeof request_id, "%032x", ++commands_sent_);
    std::map<std::string, Json> values = live_;
    values["requestId"] = request_id;
    values["leaseExpiresAt"] = now_ms() + 300'000;
    values["expiresAt"] = now_ms() + 120'000;
    values["activeSite"] = std::string(native_host::TRUSTED_WEB_ORIGIN);
    const Json& command = example.value("command", Json::object());
    if (command.value("type", "") == "session-start") {
      const ticket_issuer::MintedTicket minted = mint(command);
      values["signedTicket"] = minted.signed_ticket;
      values["publicKey"] = minted.ticket_key.public_key;
    }
    const std::optional<Json> reply = exchange(step.request, values);
    if (reply) expect_reply(step.request, step.reply, *reply, values);
  }

  // Ends the connection as a browser does and expects an orderly end.
  void close() {
    host_->close_input();
    EXPECT_EQ(host_->wait_for_exit(REPLY_TIMEOUT), 0) << host_->error_output();
    EXPECT_EQ(host_->unread_output(), "") << "nothing beyond the replies";
  }

 private:
  static std::string signing_key_text() {
    return ticket_issuer::ticket_key_metadata(testing::ticket_signing_key(), "").public_key;
  }

  // A ticket from the web service for the session the example asks for,
  // issued now for this device.
  ticket_issuer::MintedTicket mint(const Json& command) const {
    ticket_issuer::TicketContents contents;
    const auto uuid = [](const Json& text) {
      return native_protocol::parse_uuid_text(text.is_string() ? text.get<std::string>() : "")
          .value_or(native_protocol::Uuid{});
    };
    contents.session_id = uuid(command.value("sessionId", Json()));
    contents.requester_device_id = uuid(std::string(testing::REQUESTER_DEVICE_ID));
    contents.requester_identity_fingerprint.fill(0x42);
    contents.target_device_id = uuid(config_.value("targetDeviceId", Json()));
    const auto fingerprint =
        native_protocol::decode_base64url(config_.value("targetIdentityFingerprint", ""),
                                          contents.target_identity_fingerprint.size());
    if (fingerprint && fingerprint->size() == contents.target_identity_fingerprint.size()) {
      std::copy(fingerprint->begin(), fingerprint->end(),
                contents.target_identity_fingerprint.begin());
    }
    contents.permissions.clear();
    for (const Json& name : command.value("permissions", Json::array())) {
      if (const auto permission = native_protocol::permission_from_wire_name(
              name.is_string() ? name.get<std::string>() : "")) {
        contents.permissions.push_back(*permission);
      }
    }
    contents.display_id = "primary";
    contents.issued_at_s = whole_seconds(now_ms()) - 5;
    contents.lifetime_s = 120;
    contents.nonce = ticket_issuer::random_bytes32();
    contents.signing_key_id = command.value("ticketKey", Json::object()).value("keyId", "");
    contents.requester_dtls_fingerprint = ticket_issuer::random_bytes32();
    contents.target_dtls_fingerprint = ticket_issuer::random_bytes32();
    return ticket_issuer::mint_ticket(ticket_issuer::build_session_ticket(contents),
                                      testing::ticket_signing_key());
  }

  // Sends the example with the live values in place and returns the reply.
  std::optional<Json> exchange(const char* name, const std::map<std::string, Json>& values) {
    Json request = document().example(name);
    put_live_values(request, values);
    EXPECT_TRUE(host_->send_frame(request.dump())) << "the host took no more input";
    const std::optional<std::string> reply = host_->receive_frame(REPLY_TIMEOUT);
    if (!reply) {
      ADD_FAILURE() << "example '" << name << "' was not answered: the host refused it "
                    << "(exit status " << host_->wait_for_exit(REPLY_TIMEOUT).value_or(-1) << ")";
      return std::nullopt;
    }
    Json parsed = Json::parse(*reply, nullptr, false);
    EXPECT_FALSE(parsed.is_discarded()) << *reply;
    return parsed;
  }

  static void expect_reply(const char* request, const char* name, const Json& reply,
                           const std::map<std::string, Json>& values) {
    Json expected = document().example(name);
    put_live_values(expected, values);
    EXPECT_EQ(reply.dump(), expected.dump())
        << "the host's reply to example '" << request << "' is not example '" << name << "'";
  }

  Json config_;
  std::unique_ptr<HostProcess> host_;
  std::map<std::string, Json> live_;
  unsigned commands_sent_ = 0;
};

class ProtocolDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const std::string& fault : document().faults) ADD_FAILURE() << fault;
  }

  void play(const Launcher& launch, std::span<const Step> steps) {
    Conversation conversation(launch, local_app_data_.path());
    ASSERT_TRUE(conversation.started()) << "could not start the host";
    conversation.handshake();
    if (HasFailure()) return;
    for (const Step& step : steps) {
      SCOPED_TRACE(std::string("example '") + step.request + "'");
      conversation.step(step);
      if (HasFailure()) return;
    }
    conversation.close();
  }

  testing::TemporaryFolder local_app_data_{"tandomar-document"};
};

TEST_F(ProtocolDocumentTest, TheSessionlessExamplesAreWhatTheHostAccepts) {
  const ProgramsUnderTest& host = programs();
  play(
      [&host](const std::string& local_app_data, const std::vector<std::string>& arguments) {
        return host.wine_harness.empty()
                   ? browser_peer::linux_host(host.host, local_app_data, arguments)
                   : browser_peer::wine_host(host.wine_harness, host.wine_state, host.host,
                                             local_app_data, arguments);
      },
      SESSIONLESS_CONVERSATION);
  if (HasFailure()) return;

  // The note that the session-notification example left for the companion,
  // byte for byte but for its two times.
  std::ifstream file(host_files::host_file(local_app_data_.path(),
                                           native_host::SESSION_NOTIFICATION_RELATIVE_PATH),
                     std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  const Json note = Json::parse(content.str(), nullptr, false);
  ASSERT_TRUE(note.is_object()) << content.str();
  const std::uint64_t created_at = note.value("createdAt", std::uint64_t{0});
  const std::uint64_t expires_at = note.value("expiresAt", std::uint64_t{0});
  EXPECT_LT(now_ms() - created_at, 60'000u) << "createdAt is the time of writing";
  EXPECT_GT(expires_at, created_at);
  Json expected = document().example(NOTIFICATION_FILE_EXAMPLE);
  put_live_values(expected, {{"createdAt", created_at}, {"expiresAt", expires_at}});
  EXPECT_EQ(content.str(), expected.dump())
      << "the session-notification file is not example '" << NOTIFICATION_FILE_EXAMPLE << "'";
}

TEST_F(ProtocolDocumentTest, TheSessionExamplesAreWhatTheHostAccepts) {
  if (programs().session_host.empty()) GTEST_SKIP() << "needs --session-host";
  play(
      [](const std::string& local_app_data, const std::vector<std::string>& arguments) {
        return browser_peer::linux_host(programs().session_host, local_app_data, arguments);
      },
      SESSION_CONVERSATION);
}

// An example no conversation plays could go stale unnoticed.
TEST_F(ProtocolDocumentTest, EveryExampleIsPlayed) {
  std::set<std::string, std::less<>> played = {CONFIG_EXAMPLE, NOTIFICATION_FILE_EXAMPLE};
  played.insert(std::begin(HANDSHAKE_EXAMPLES), std::end(HANDSHAKE_EXAMPLES));
  for (const auto& steps : {std::span<const Step>(SESSIONLESS_CONVERSATION),
                            std::span<const Step>(SESSION_CONVERSATION)}) {
    for (const Step& step : steps) played.insert({step.request, step.reply});
  }
  for (const auto& [name, example] : document().examples) {
    EXPECT_TRUE(played.contains(name)) << "example '" << name << "' is played by no test";
  }
  for (const std::string& name : played) {
    EXPECT_TRUE(document().examples.contains(name))
        << "the document has no example '" << name << "'";
  }
}

TEST_F(ProtocolDocumentTest, TheCatalogueListsEverySentenceTheHostAnswers) {
  // Every value of the enumeration's byte has a sentence, the unnamed ones
  // the fallback, which is one of the named ones: so this is every sentence.
  std::set<std::string> answered;
  for (int value = 0; value <= 0xFF; ++value) {
    answered.emplace(native_host::command_error_text(
        static_cast<native_host::CommandError>(static_cast<std::uint8_t>(value))));
  }
  const std::set<std::string> listed(document().sentences.begin(), document().sentences.end());
  EXPECT_EQ(listed.size(), document().sentences.size()) << "a sentence is listed twice";
  for (const std::string& sentence : answered) {
    EXPECT_TRUE(listed.contains(sentence)) << "the catalogue misses \"" << sentence << "\"";
  }
  for (const std::string& sentence : listed) {
    EXPECT_TRUE(answered.contains(sentence))
        << "the catalogue lists \"" << sentence << "\", which the host never answers";
  }
}

}  // namespace
}  // namespace tandomar

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  tandomar::ProgramsUnderTest& programs = tandomar::programs();
  for (int i = 1; i < argc; ++i) {
    tandomar::testing::take_option(argv[i], {{"--document=", &programs.document},
                                             {"--host=", &programs.host},
                                             {"--wine-harness=", &programs.wine_harness},
                                             {"--wine-state=", &programs.wine_state},
                                             {"--session-host=", &programs.session_host}});
  }
  return RUN_ALL_TESTS();
}
