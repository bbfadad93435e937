/*
 * Tests how the native host finds, reads, parses and validates its configuration.
 * LoadHostConfigTest gives each test a fake environment whose LOCALAPPDATA is an absolute folder
 * and a fake file system, so that load() runs load_host_config against them and load_error()
 * expects a failure and returns its code. The load tests cover where the file is looked up, the
 * byte limit both before and during the read, and what counts as a malformed document, including a
 * faulty trusted key list. The validate_host_config tests change one field of a valid
 * configuration at a time. Faults in the document's shape come out as ConfigurationSchemaInvalid,
 * while breaking a field rule comes out as ConfigurationValidationFailed.
 */
#include "native_host/host_config.h"

#include <gtest/gtest.h>

#include "support/fake_process_services.h"
#include "support/host_fixtures.h"
#include "support/ticket_fixtures.h"
#include "ticket_issuer/ticket_builder.h"

namespace tandomar::native_host {
namespace {

using testing::FakeEnvironment;
using testing::FakeFileSystem;

// The fake file system finds files by this exact string, so load_host_config must build it from
// the fixture's LOCALAPPDATA value for a load to find anything.
constexpr char CONFIG_PATH[] = "/home/user/Tandomar Dedarud/native-host/native-host-config.json";

class LoadHostConfigTest : public ::testing::Test {
 protected:
  // This is an absolute POSIX-style folder, so the fixture's paths count as absolute; the tests
  // that want other values overwrite or clear it.
  LoadHostConfigTest() { environment_.variables["LOCALAPPDATA"] = "/home/user"; }

  Result<native_protocol::HostConfig, FatalError> load() {
    return load_host_config(environment_, files_);
  }
  // A load that unexpectedly succeeds is failed by the EXPECT_FALSE here, and OperatingSystem is
  // returned in that case.
  FatalError load_error() {
    const auto result = load();
    EXPECT_FALSE(result);
    return result ? FatalError::OperatingSystem : result.error();
  }

  FakeEnvironment environment_;
  FakeFileSystem files_;
};

TEST_F(LoadHostConfigTest, ReadsTheFileBelowLocalAppData) {
  files_.files[CONFIG_PATH] = testing::valid_config_json();
  const auto config = load();
  ASSERT_TRUE(config);
  EXPECT_EQ(config->device_name, testing::DEVICE_NAME);
  EXPECT_EQ(config->allowed_extension_ids,
            std::vector<std::string>{std::string(testing::EXTENSION_ID)});
}

// Padding with '\n' brings the text to exactly MAX_HOST_CONFIG_BYTES, so the trailing white space
// is still accepted. One more byte makes it a size error rather than a schema error.
TEST_F(LoadHostConfigTest, AcceptsTrailingWhiteSpaceAndExactlyFourKilobytes) {
  std::string content = testing::valid_config_json() + " \t\r\n";
  content.resize(MAX_HOST_CONFIG_BYTES, '\n');
  files_.files[CONFIG_PATH] = content;
  EXPECT_TRUE(load());
  files_.files[CONFIG_PATH] = content + "\n";
  EXPECT_EQ(load_error(), FatalError::ConfigurationSizeInvalid);
}

// The size in the metadata is only a first check: the file may grow before
// it is read, and the read takes no more than the limit either.
TEST_F(LoadHostConfigTest, AFileThatGrowsAfterItsSizeWasTakenIsReadWithTheSameBound) {
  // The file starts one byte under the limit and appended_meanwhile grows it after its size was
  // taken. One extra byte brings it exactly to the limit and is accepted, while a million extra
  // bytes must fail as a size error instead of being read whole.
  std::string content = testing::valid_config_json();
  content.resize(MAX_HOST_CONFIG_BYTES - 1, ' ');
  files_.files[CONFIG_PATH] = content;
  files_.appended_meanwhile = "\n";
  EXPECT_TRUE(load()) << "grown to exactly the limit";
  files_.files[CONFIG_PATH] = content;
  files_.appended_meanwhile = std::string(1'000'000, ' ');
  EXPECT_EQ(load_error(), FatalError::ConfigurationSizeInvalid);
}

// An empty or relative folder would be looked up below the folder the host
// happens to start in, where anyone might have put a configuration.
TEST_F(LoadHostConfigTest, LocalAppDataMustNameAnAbsoluteFolder) {
  // Copies of a valid file sit where an empty or relative LOCALAPPDATA would lead the lookup, so a
  // loader that accepted such a value would succeed here and fail the test.
  files_.files["Tandomar Dedarud/native-host/native-host-config.json"] =
      testing::valid_config_json();
  files_.files["home/user/Tandomar Dedarud/native-host/native-host-config.json"] =
      testing::valid_config_json();
  for (const char* value : {"", "home/user"}) {
    SCOPED_TRACE(value);
    environment_.variables["LOCALAPPDATA"] = value;
    EXPECT_EQ(load_error(), FatalError::LocalAppDataUnavailable);
  }
  // With the variable removed entirely, and not just empty, the error must stay the same.
  environment_.variables.clear();
  EXPECT_EQ(load_error(), FatalError::LocalAppDataUnavailable);
}

TEST_F(LoadHostConfigTest, RefusesWhatIsNotAConfiguration) {
  EXPECT_EQ(load_error(), FatalError::OperatingSystem) << "missing file";

  // A folder at the config path counts as a size fault and so does an empty file, so neither of
  // them ever reaches the parser.
  files_.folders.push_back(CONFIG_PATH);
  EXPECT_EQ(load_error(), FatalError::ConfigurationSizeInvalid) << "a folder";
  files_.folders.clear();

  files_.files[CONFIG_PATH] = "";
  EXPECT_EQ(load_error(), FatalError::ConfigurationSizeInvalid) << "empty, not a schema error";

  std::string extra = testing::valid_config_json();
  // The member is inserted just before the last character of the valid text, so the result stays
  // well-formed but carries a member the schema does not allow.
  extra.insert(extra.size() - 1, R"(,"logLevel":"debug")");
  files_.files[CONFIG_PATH] = extra;
  EXPECT_EQ(load_error(), FatalError::ConfigurationSchemaInvalid) << "unknown member";

  files_.files[CONFIG_PATH] = testing::valid_config_json() + "x";
  EXPECT_EQ(load_error(), FatalError::ConfigurationSchemaInvalid) << "trailing text";

  files_.files[CONFIG_PATH] = testing::valid_config_json();
  // The file exists and passes its size check, so only the failing read can explain the
  // OperatingSystem error.
  files_.failing_operation = FakeFileSystem::Operation::Read;
  const auto read_failure = load();
  ASSERT_FALSE(read_failure);
  EXPECT_EQ(read_failure.error(), FatalError::OperatingSystem);
}

// The pinned keys follow the ticketKey text rules, and any fault in the list
// is a fault of the document.
TEST_F(LoadHostConfigTest, TrustedTicketKeysFollowTheTicketKeyRules) {
  // The entry is built by plain concatenation with no escaping, which is why the key ids used
  // below contain no quotes or backslashes.
  const auto entry = [](std::string_view key_id, std::string_view public_key) {
    return R"({"keyId":")" + std::string(key_id) + R"(","publicKey":")" + std::string(public_key) +
           R"("})";
  };
  // A real public key text from the fixture signing key. Every valid case reuses it, which shows
  // that the same key under several ids is allowed.
  const std::string key =
      ticket_issuer::ticket_key_metadata(testing::ticket_signing_key(), "k").public_key;
  // Builds count entries with the distinct ids key-0, key-1 and so on, so only the count varies:
  // 16 is accepted and 17 is rejected.
  const auto entries = [&](std::size_t count) {
    std::string list = "[";
    for (std::size_t i = 0; i < count; ++i) {
      list += (i == 0 ? "" : ",") + entry("key-" + std::to_string(i), key);
    }
    return list + "]";
  };
  struct Case {
    const char* label;
    std::string keys_json;
    bool valid;
  };
  // The cases mark the edges of each rule: one to sixteen entries, ids of 1 to 64 bytes with no
  // space, exactly the two members, and keys in unpadded URL-safe base64 of 32 bytes. The last
  // cases are keys the labels name as unusable points.
  const Case cases[] = {
      {"one key", "[" + entry("issuer-2026-12", key) + "]", true},
      {"sixteen keys, one key under several ids", entries(16), true},
      {"key id of 64 bytes", "[" + entry(std::string(64, '~'), key) + "]", true},
      {"seventeen keys", entries(17), false},
      {"empty list", "[]", false},
      {"null", "null", false},
      {"one entry, not a list", entry("issuer", key), false},
      {"text", "\"" + key + "\"", false},
      {"duplicate key id", "[" + entry("issuer", key) + "," + entry("issuer", key) + "]", false},
      {"entry without its key", R"([{"keyId":"issuer"}])", false},
      {"entry with another member",
       R"([{"keyId":"issuer","publicKey":")" + key + R"(","algorithm":"Ed25519"}])", false},
      {"empty key id", "[" + entry("", key) + "]", false},
      {"key id of 65 bytes", "[" + entry(std::string(65, '~'), key) + "]", false},
      {"key id with a space", "[" + entry("issuer 1", key) + "]", false},
      {"key with padding", "[" + entry("issuer", key + "=") + "]", false},
      {"key in standard base64", "[" + entry("issuer", "+" + key.substr(1)) + "]", false},
      {"key of 31 bytes", "[" + entry("issuer", "AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHB0eHw") + "]",
       false},
      {"key of 33 bytes",
       "[" + entry("issuer", "AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHB0eHyAh") + "]", false},
      {"key off the curve",
       "[" + entry("issuer", "AgAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA") + "]", false},
      {"key spelled the long way, y = p + 3",
       "[" + entry("issuer", "8P_______________________________________38") + "]", false},
      {"key of order four",
       "[" + entry("issuer", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA") + "]", false},
      {"the identity as key",
       "[" + entry("issuer", "AQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA") + "]", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    files_.files[CONFIG_PATH] = testing::config_json_with_trusted_keys(c.keys_json);
    const auto loaded = load();
    // A faulty key list may be refused by either load_host_config or validate_host_config. The
    // load error is carried into the same Result, so every invalid case is checked for
    // ConfigurationSchemaInvalid whichever step refused it.
    const auto validated = loaded ? validate_host_config(*loaded)
                                  : Result<ValidatedHostConfig, FatalError>(fail(loaded.error()));
    ASSERT_EQ(validated.ok(), c.valid);
    if (validated) {
      // An accepted list must survive validation unchanged, compared entry for entry with what was
      // loaded.
      ASSERT_TRUE(validated->trusted_ticket_keys);
      EXPECT_EQ(validated->trusted_ticket_keys, loaded->trusted_ticket_keys);
    } else {
      EXPECT_EQ(validated.error(), FatalError::ConfigurationSchemaInvalid);
    }
  }
}

TEST(ValidateHostConfigTest, DerivesTheDeviceIdAndFingerprint) {
  const auto validated = validate_host_config(testing::valid_host_config());
  ASSERT_TRUE(validated);
  EXPECT_EQ(native_protocol::format_uuid_text(validated->target_device_id), testing::DEVICE_ID);
  // The fixture fingerprint must decode to the 32 bytes 1, 2, up to 32, checked byte by byte.
  for (std::size_t i = 0; i < 32; ++i) EXPECT_EQ(validated->target_identity_fingerprint[i], i + 1);
  EXPECT_FALSE(validated->trusted_ticket_keys) << "no keys pinned";
}

// Every case starts from a fresh valid configuration and changes one field. A refusal must be
// ConfigurationValidationFailed, never the schema error that load_host_config uses.
TEST(ValidateHostConfigTest, EnforcesEveryRule) {
  using Change = void (*)(native_protocol::HostConfig&);
  struct Case {
    const char* label;
    Change change;
    bool valid;
  };
  const Case cases[] = {
      {"eight ids, duplicates allowed",
       [](auto& c) { c.allowed_extension_ids.assign(8, std::string(testing::EXTENSION_ID)); },
       true},
      {"nine ids",
       [](auto& c) { c.allowed_extension_ids.assign(9, std::string(testing::EXTENSION_ID)); },
       false},
      {"no ids", [](auto& c) { c.allowed_extension_ids.clear(); }, false},
      {"uppercase letter", [](auto& c) { c.allowed_extension_ids[0][0] = 'A'; }, false},
      {"letter after p", [](auto& c) { c.allowed_extension_ids[0][5] = 'q'; }, false},
      {"31 letters", [](auto& c) { c.allowed_extension_ids[0].pop_back(); }, false},
      {"name of 128 bytes with inner spaces",
       [](auto& c) { c.device_name = "A" + std::string(126, ' ') + "B"; }, true},
      {"name of 129 bytes", [](auto& c) { c.device_name = std::string(129, 'n'); }, false},
      {"name of spaces", [](auto& c) { c.device_name = "   "; }, false},
      {"name with a tab", [](auto& c) { c.device_name = "Front\tdesk"; }, false},
      {"name with a line feed", [](auto& c) { c.device_name = "Front desk\n"; }, false},
      {"name with U+0085", [](auto& c) { c.device_name = "Front\u0085desk"; }, false},
      {"device id in uppercase",
       [](auto& c) { c.target_device_id = "6F1C2A3B-4D5E-4F60-8A7B-9C0D1E2F3A4B"; }, false},
      {"device id with version 0", [](auto& c) { c.target_device_id[14] = '0'; }, false},
      {"fingerprint with padding", [](auto& c) { c.target_identity_fingerprint += "="; }, false},
      {"fingerprint of 31 bytes",
       [](auto& c) { c.target_identity_fingerprint = std::string(41, 'A') + "Q"; }, false},
      {"fingerprint of zeros",
       [](auto& c) { c.target_identity_fingerprint = std::string(43, 'A'); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    native_protocol::HostConfig config = testing::valid_host_config();
    c.change(config);
    const auto validated = validate_host_config(config);
    EXPECT_EQ(validated.ok(), c.valid);
    if (!validated) {
      EXPECT_EQ(validated.error(), FatalError::ConfigurationValidationFailed);
    }
  }
}

}  // namespace
}  // namespace tandomar::native_host
