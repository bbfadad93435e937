// tandomar-ticket: mints signed session tickets, for integrators of the web
// service, for the demo and for tests. Prints one JSON object with the
// session id, the signedTicket text and the ticketKey record of a
// session-start request. It refuses to mint a ticket that every host would
// refuse, and warns about one that a host would refuse at this moment.

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/byte_array.h"
#include "common/time_units.h"
#include "native_protocol/permission_name.h"
#include "native_protocol/text_encodings.h"
#include "session_ticket/session_request.h"
#include "session_ticket/ticket_validation.h"
#include "ticket_issuer/ticket_builder.h"
#include "ticket_issuer/ticket_signer.h"

namespace {

using namespace tandomar;
using ticket_issuer::SigningKey;

// Printed to stdout with exit status 0 for --help, and to stderr after each usage error.
constexpr const char* USAGE = R"(usage: tandomar-ticket --key-id ID
         --requester-device UUID --requester-fingerprint B64URL
         --target-device UUID --target-fingerprint B64URL [options]
       tandomar-ticket --print-key --key-id ID [--key-file PATH]

Mints a signed session ticket and prints
  {"sessionId":..., "signedTicket":..., "ticketKey":{...}}
ready to go into a session-start request. A ticket that the host refuses
whatever the moment (no VIEW_SCREEN, SEND_GAMEPAD, permissions or
entitlements out of order, a lifetime over 120 s, the same device on both
ends...) is not minted; one that it refuses now (expired, or issued more
than 30 s ahead) is minted with a warning.

  --print-key            prints {"keyId":..., "publicKey":...} for the key and
                         mints nothing: the entry of the host configuration's
                         trustedTicketKeys that pins this key
  --key-file PATH        the Ed25519 signing key: its 32-byte seed in base64url;
                         a new random key is written there if the file is absent.
                         Default: $XDG_CONFIG_HOME/tandomar-dedarud/ticket-issuer.key
                         (~/.config/... without XDG_CONFIG_HOME), kept out of any
                         working tree
  --key-id ID            the key's identifier (1 to 64 printable ASCII bytes)
  --requester-device UUID, --target-device UUID
                         the devices' UUIDs (lowercase text form)
  --requester-fingerprint B64URL, --target-fingerprint B64URL
                         SHA-256 fingerprints of the devices' identity keys
                         (the target's is targetIdentityFingerprint of the
                         host's configuration)
  --session-id UUID      default: a new random UUID
  --permissions LIST     comma-separated, ascending, e.g. VIEW_SCREEN,SEND_POINTER
                         (default VIEW_SCREEN)
  --issued-at SECONDS    Unix seconds (default: now)
  --lifetime SECONDS     default 120, the most the host accepts
  --display-id TEXT      default empty
  --entitlement NAME     repeatable; the host wants them strictly ascending
  --role N               1 to 3 (default 2)
  --approval-mode N      1 or 2 (default 1)
  --nonce B64URL, --requester-dtls-fingerprint B64URL,
  --target-dtls-fingerprint B64URL
                         32 bytes each (default: random)
)";

// A ticket the host would refuse: said without the usage text.
[[noreturn]] void refuse(const std::string& message) {
  // Shares exit status 2 with usage errors but leaves out the usage text, since the arguments
  // parsed and the ticket itself is at fault.
  std::fprintf(stderr, "tandomar-ticket: %s\n", message.c_str());
  std::exit(2);
}

[[noreturn]] void usage_error(const std::string& message) {
  std::fprintf(stderr, "tandomar-ticket: %s\n\n%s", message.c_str(), USAGE);
  std::exit(2);
}

// Holds each valued option under its name without the leading dashes; entitlement is kept apart as
// a list because it may repeat.
struct Options {
  bool print_key = false;
  std::map<std::string, std::string> values;
  std::vector<std::string> entitlements;

  std::optional<std::string> get(const std::string& name) const {
    const auto found = values.find(name);
    return found == values.end() ? std::nullopt : std::optional(found->second);
  }
  // Never returns without a value: usage_error exits, so callers get a string or the process ends
  // with status 2.
  std::string required(const std::string& name) const {
    if (auto value = get(name)) return *value;
    usage_error("--" + name + " is required");
  }
};

// Options come as "--name VALUE", as the README and the scripts that sign
// tickets call the tool; the test programs' take_option reads
// "--name=VALUE" only.
Options parse_options(int argc, char** argv) {
  // Lists only the options that take a value; --print-key and --help are matched before this list
  // is consulted.
  static const char* const KNOWN[] = {"key-file",
                                      "key-id",
                                      "requester-device",
                                      "requester-fingerprint",
                                      "target-device",
                                      "target-fingerprint",
                                      "session-id",
                                      "permissions",
                                      "issued-at",
                                      "lifetime",
                                      "display-id",
                                      "entitlement",
                                      "role",
                                      "approval-mode",
                                      "nonce",
                                      "requester-dtls-fingerprint",
                                      "target-dtls-fingerprint"};
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    // Help wins wherever it appears, unless an earlier argument has already ended the run with a
    // usage error.
    if (argument == "--help" || argument == "-h") {
      std::fputs(USAGE, stdout);
      std::exit(0);
    }
    if (argument == "--print-key") {
      options.print_key = true;
      continue;
    }
    // An option in the last position has no value to take, so it is reported as unexpected.
    if (argument.rfind("--", 0) != 0 || i + 1 >= argc)
      usage_error("unexpected argument " + argument);
    const std::string name = argument.substr(2);
    if (std::find(std::begin(KNOWN), std::end(KNOWN), name) == std::end(KNOWN)) {
      usage_error("unknown option " + argument);
    }
    // The next argument is taken verbatim even when it starts with dashes: --display-id --role
    // makes "--role" the display id.
    const std::string value = argv[++i];
    if (name == "entitlement") {
      options.entitlements.push_back(value);
    } else if (!options.values.emplace(name, value).second) {
      usage_error(argument + " given twice");
    }
  }
  return options;
}

native_protocol::Uuid uuid(const std::string& text, const std::string& option) {
  const auto uuid = native_protocol::parse_uuid_text(text);
  // Any text parse_uuid_text rejects ends the run with a usage error naming the option.
  if (!uuid) usage_error("--" + option + " is not a lowercase UUID: " + text);
  return *uuid;
}

// 32 bytes given in base64url, or random ones.
Bytes32 thirty_two_bytes(const Options& options, const std::string& option,
                         bool random_by_default) {
  // Optional fields fall back to random bytes when absent; required ones, the identity
  // fingerprints, stop the run through required().
  const std::optional<std::string> text =
      random_by_default ? options.get(option) : options.required(option);
  if (!text) return ticket_issuer::random_bytes32();
  const auto decoded = native_protocol::decode_base64url(*text, 32);
  // Text that fails to decode, or decodes to other than 32 bytes, gives nullopt here and a usage
  // error below.
  const std::optional<Bytes32> bytes = decoded ? to_byte_array<32>(*decoded) : std::nullopt;
  if (!bytes) usage_error("--" + option + " must be 32 bytes in unpadded base64url");
  return *bytes;
}

std::uint64_t number(const Options& options, const std::string& option, std::uint64_t fallback) {
  const std::optional<std::string> text = options.get(option);
  if (!text) return fallback;
  char* end = nullptr;
  // strtoull accepts a sign and negates, so "-1" would become 18446744073709551615; the checks
  // below reject it, along with empty text and trailing characters such as "12s".
  const unsigned long long value = std::strtoull(text->c_str(), &end, 10);
  if (text->empty() || *end != '\0' || (*text)[0] == '-')
    usage_error("--" + option + " must be a number");
  return value;
}

std::string new_session_id() {
  // randombytes_buf relies on the sodium_init that main runs before mint.
  native_protocol::Uuid uuid{};
  randombytes_buf(uuid.data(), uuid.size());
  // Keeps the low four bits and sets the version nibble: a byte of 0xFF becomes 0x4F, and byte 8
  // likewise becomes 0xBF.
  uuid[6] = static_cast<std::uint8_t>((uuid[6] & 0x0F) | 0x40);  // version 4
  uuid[8] = static_cast<std::uint8_t>((uuid[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return native_protocol::format_uuid_text(uuid);
}

// The default key file lives with the user's settings, never in the
// folder the tool happens to run in (a working tree, where git would offer
// to commit a private key).
std::string default_key_file() {
  const char* config_home = std::getenv("XDG_CONFIG_HOME");
  std::filesystem::path folder;
  // XDG_CONFIG_HOME counts only when it is absolute: with /tmp/cfg the key is
  // /tmp/cfg/tandomar-dedarud/ticket-issuer.key, while a relative or empty value falls back to
  // HOME/.config.
  if (config_home != nullptr && config_home[0] == '/') {
    folder = config_home;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') usage_error("HOME is not set: give --key-file");
    folder = std::filesystem::path(home) / ".config";
  }
  folder /= "tandomar-dedarud";
  std::error_code error;
  // The error_code overload reports failure instead of throwing, so the message can name the
  // folder.
  std::filesystem::create_directories(folder, error);
  if (error) usage_error("cannot create " + folder.string() + ": " + error.message());
  ::chmod(folder.c_str(), 0700);
  return (folder / "ticket-issuer.key").string();
}

SigningKey load_or_create_key(const std::string& path) {
  std::ifstream existing(path);
  if (existing) {
    std::string text;
    // Reads the first whitespace-delimited word, so the newline written after a new seed is
    // ignored.
    existing >> text;
    const auto decoded = native_protocol::decode_base64url(text, 32);
    const std::optional<Bytes32> seed = decoded ? to_byte_array<32>(*decoded) : std::nullopt;
    // A malformed existing file stops the run and is never replaced by a new key.
    if (!seed) usage_error(path + " does not hold a 32-byte base64url key seed");
    return SigningKey::from_seed(*seed);
  }
  // The seed is the private key: readable by its owner only, and never
  // written over an existing file.
  SigningKey key = SigningKey::generate();
  const std::string text = native_protocol::encode_base64url(key.seed()) + "\n";
  // O_EXCL keeps that promise even if another process creates the file after the ifstream check;
  // the umask can narrow 0600 further.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  const bool written =
      fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (fd >= 0) ::close(fd);
  // A failed open and a short write both end here, before any ticket is printed.
  if (!written) usage_error("cannot write the new key to " + path);
  // Goes to stderr so that stdout carries only the JSON output.
  std::fprintf(stderr, "tandomar-ticket: wrote a new signing key to %s\n", path.c_str());
  return key;
}

std::vector<native_protocol::PermissionName> permissions(const std::string& list) {
  std::vector<native_protocol::PermissionName> names;
  std::stringstream texts(list);
  std::string text;
  // Splits on commas and keeps the order given: an empty list yields no permissions at all, and
  // "A,,B" fails on the empty name.
  while (std::getline(texts, text, ',')) {
    const auto permission = native_protocol::permission_from_wire_name(text);
    if (!permission) usage_error("unknown permission " + text);
    names.push_back(*permission);
  }
  return names;
}

ticket_issuer::TicketContents ticket_contents(const Options& options,
                                              const std::string& session_id) {
  ticket_issuer::TicketContents contents;
  // The checks run in this order, so when several options are wrong only the first failure is
  // reported before the run exits.
  contents.session_id = uuid(session_id, "session-id");
  contents.requester_device_id = uuid(options.required("requester-device"), "requester-device");
  contents.requester_identity_fingerprint =
      thirty_two_bytes(options, "requester-fingerprint", false);
  contents.target_device_id = uuid(options.required("target-device"), "target-device");
  contents.target_identity_fingerprint = thirty_two_bytes(options, "target-fingerprint", false);
  contents.role = static_cast<session_ticket::TicketRole>(number(options, "role", 2));
  contents.permissions = permissions(options.get("permissions").value_or("VIEW_SCREEN"));
  contents.entitlements = options.entitlements;
  contents.display_id = options.get("display-id").value_or("");
  contents.approval_mode =
      static_cast<session_ticket::ApprovalMode>(number(options, "approval-mode", 1));
  contents.issued_at_s =
      number(options, "issued-at", whole_seconds(ticket_issuer::unix_milliseconds_now()));
  contents.lifetime_s = number(options, "lifetime", 120);
  contents.nonce = thirty_two_bytes(options, "nonce", true);
  contents.signing_key_id = options.required("key-id");
  contents.requester_dtls_fingerprint =
      thirty_two_bytes(options, "requester-dtls-fingerprint", true);
  contents.target_dtls_fingerprint = thirty_two_bytes(options, "target-dtls-fingerprint", true);
  return contents;
}

const char* refusal_reason(session_ticket::TicketErrorKind kind) {
  using session_ticket::TicketErrorKind;
  // The phrase follows "FIELD is" in check_ticket's message: field nonce with InvalidLength reads
  // "nonce is of the wrong length".
  switch (kind) {
    case TicketErrorKind::MissingField:
      return "missing";
    case TicketErrorKind::InvalidLength:
      return "of the wrong length";
    case TicketErrorKind::TooLongOrTooMany:
      return "too long or too many";
    case TicketErrorKind::PermissionError:
      return "not a strictly ascending list of known permissions";
    case TicketErrorKind::InvalidLifetime:
      return "the lifetime must be 1 to 120 s";
    case TicketErrorKind::Mismatch:
      return "not what this tool writes";
    default:
      return "invalid";
  }
}

// Refuses a ticket that no host accepts at any time, with the host's own
// checks: the ticket judged at its issue time, and the session-start rule
// on permissions. Warns when the host would refuse it at this moment.
void check_ticket(const session_ticket::SessionTicket& ticket,
                  const ticket_issuer::TicketContents& contents) {
  session_ticket::TicketExpectations expected;
  expected.session_id = contents.session_id;
  expected.requester_device_id = contents.requester_device_id;
  expected.target_device_id = contents.target_device_id;
  expected.requester_identity_fingerprint = contents.requester_identity_fingerprint;
  expected.target_identity_fingerprint = contents.target_identity_fingerprint;
  // Judging the ticket at its own issue time leaves only the checks that fail at every moment; the
  // real clock is consulted separately below, for warnings only.
  expected.now_s = contents.issued_at_s;
  const auto validated = session_ticket::validate_session_ticket(ticket, expected);
  if (!validated) {
    const std::string field(validated.error().field);
    // An error without a field name gives only the reason after the colon.
    refuse(
        "the host refuses every such ticket: " + (field.empty() ? std::string() : field + " is ") +
        refusal_reason(validated.error().kind));
  }
  // The page asks for what the ticket grants, so only the rule on which
  // permissions a session may have can refuse it here.
  if (!session_ticket::check_requested_permissions(contents.permissions, ticket)) {
    refuse("the host refuses every ticket without VIEW_SCREEN or with SEND_GAMEPAD");
  }
  // Warnings do not stop minting. Issued at 1000 with lifetime 120, a clock at 1120 or later
  // counts as expired; issued at 2000 with the clock at 1000, it exceeds 1000 +
  // TICKET_CLOCK_SKEW_S and is warned about.
  const std::uint64_t now_s = whole_seconds(ticket_issuer::unix_milliseconds_now());
  if (now_s >= contents.issued_at_s + contents.lifetime_s) {
    std::fputs("tandomar-ticket: warning: this ticket has already expired\n", stderr);
  } else if (contents.issued_at_s > now_s + session_ticket::TICKET_CLOCK_SKEW_S) {
    std::fputs(
        "tandomar-ticket: warning: issued more than 30 s ahead, the host refuses it until then\n",
        stderr);
  }
}

// The key is loaded or created only after check_ticket in mint, so a refused ticket never leaves a
// new key file behind.
SigningKey signing_key(const Options& options) {
  const std::optional<std::string> key_file = options.get("key-file");
  return load_or_create_key(key_file ? *key_file : default_key_file());
}

// What a host needs to pin the key: the key id and public key it signs with.
int print_key(const Options& options) {
  const std::string key_id = options.required("key-id");
  // The key id is checked before the key file is touched, so a bad id neither reads nor creates
  // one.
  if (!session_ticket::is_printable_token(key_id)) {
    usage_error("--key-id must be 1 to 64 printable ASCII bytes without spaces");
  }
  const native_protocol::TicketKeyMetadata key =
      ticket_issuer::ticket_key_metadata(signing_key(options), key_id);
  // Only the two members a host pins are printed, not the algorithm and encoding of the full
  // ticketKey record.
  const nlohmann::ordered_json output = {{"keyId", key.key_id}, {"publicKey", key.public_key}};
  std::puts(output.dump().c_str());
  return 0;
}

// Mints one ticket from the command line and prints it, or prints the key.
int mint(int argc, char** argv) {
  const Options options = parse_options(argc, argv);
  // --print-key ignores the values of the ticket options, even the ones minting requires.
  if (options.print_key) return print_key(options);
  // value_or evaluates its argument first, so a random id is drawn even when --session-id is
  // given, and then discarded.
  const std::string session_id = options.get("session-id").value_or(new_session_id());
  const ticket_issuer::TicketContents contents = ticket_contents(options, session_id);
  const session_ticket::SessionTicket ticket = ticket_issuer::build_session_ticket(contents);
  // check_ticket exits on refusal, so signing below happens only for a ticket that passed.
  check_ticket(ticket, contents);
  const nlohmann::ordered_json output =
      ticket_issuer::minted_ticket_json(ticket_issuer::mint_ticket(ticket, signing_key(options)));
  // puts appends a newline, giving one JSON object on one line.
  std::puts(output.dump().c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Initialising libsodium once here lets new_session_id call randombytes_buf directly; a failure
  // exits with 1.
  if (sodium_init() < 0) return 1;
  try {
    // Usage errors and refusals exit with 2 from inside mint; only exceptions that escape end with
    // 1 here.
    return mint(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tandomar-ticket: %s\n", error.what());
    return 1;
  }
}
