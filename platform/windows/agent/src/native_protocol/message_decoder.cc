/*
 * Turns strict JSON text into typed incoming messages and the host configuration. decode_document
 * parses the text with read_strict_json, then calls the read overload for the target type. Those
 * overloads recurse into arrays, nested objects and tagged variants. Each object is read through
 * an ObjectReader, which counts the members it finds so that finish can refuse any member nobody
 * asked for. open_tagged finds the "type" string and pre-counts it, and each tag then picks one
 * variant and its member list. A parse failure and a shape failure come back as different errors.
 */
#include "native_protocol/message_decoder.h"

#include <limits>

#include "native_protocol/json_number_text.h"
#include "native_protocol/strict_json.h"

namespace tandomar::native_protocol {
namespace {

// ---- Values -------------------------------------------------------------

template <typename Integer>
bool read_integer(const JsonValue& value, Integer& out) {
  const auto* number = std::get_if<JsonNumber>(&value.data);
  if (number == nullptr) return false;
  using Limits = std::numeric_limits<Integer>;
  // Only numbers the strict reader classed as Unsigned or Negative can become integers, each
  // checked against Integer's range before the cast. So 256 fails for uint8_t, and -1 fails for
  // every unsigned type because its min is 0.
  switch (number->kind) {
    case JsonNumber::Kind::Unsigned:
      if (number->unsigned_value > static_cast<std::uint64_t>(Limits::max())) return false;
      out = static_cast<Integer>(number->unsigned_value);
      return true;
    case JsonNumber::Kind::Negative:
      if (number->signed_value < static_cast<std::int64_t>(Limits::min())) return false;
      out = static_cast<Integer>(number->signed_value);
      return true;
    case JsonNumber::Kind::Other:
      break;
  }
  return false;  // a fraction, an exponent or beyond 64 bits
}

bool read(const JsonValue& value, std::uint8_t& out) { return read_integer(value, out); }
bool read(const JsonValue& value, std::uint32_t& out) { return read_integer(value, out); }
bool read(const JsonValue& value, std::uint64_t& out) { return read_integer(value, out); }
bool read(const JsonValue& value, std::int32_t& out) { return read_integer(value, out); }

bool read(const JsonValue& value, float& out) {
  const auto* number = std::get_if<JsonNumber>(&value.data);
  if (number == nullptr) return false;
  // Any number is accepted here, fractions and exponents included. It is rounded once from its
  // text, and texts out of float range become infinity or zero instead of failing.
  out = float_from_number_text(number->text);
  return true;
}

bool read(const JsonValue& value, bool& out) {
  const auto* flag = std::get_if<bool>(&value.data);
  if (flag == nullptr) return false;
  out = *flag;
  return true;
}

bool read(const JsonValue& value, std::string& out) {
  const auto* text = std::get_if<std::string>(&value.data);
  if (text == nullptr) return false;
  out = *text;
  return true;
}

// The string must name a known permission; when permission_from_wire_name finds none, the read
// fails.
bool read(const JsonValue& value, PermissionName& out) {
  const auto* text = std::get_if<std::string>(&value.data);
  if (text == nullptr) return false;
  const std::optional<PermissionName> permission = permission_from_wire_name(*text);
  if (!permission) return false;
  out = *permission;
  return true;
}

// These forward declarations let the array template and the tagged readers call overloads that are
// defined further down.
bool read(const JsonValue& value, TrustedTicketKey& out);

template <typename T>
bool read(const JsonValue& value, std::vector<T>& out) {
  const auto* array = std::get_if<JsonArray>(&value.data);
  if (array == nullptr) return false;
  // Clearing first keeps a reused vector from holding old elements. A failed element leaves it
  // partly filled, but every caller here then drops the whole decode.
  out.clear();
  out.reserve(array->size());
  for (const JsonValue& element : *array) {
    T item{};
    if (!read(element, item)) return false;
    out.push_back(std::move(item));
  }
  return true;
}

bool read(const JsonValue& value, TicketKeyMetadata& out);
bool read(const JsonValue& value, ControlMessage& out);
bool read(const JsonValue& value, NativeCommand& out);

// ---- Objects ------------------------------------------------------------

// Reads the listed members of one object. Duplicate names never reach it:
// the strict reader refuses them.
class ObjectReader {
 public:
  explicit ObjectReader(const JsonObject& object) : object_(object) {}

  template <typename T>
  ObjectReader& member(std::string_view name, T& out) {
    if (!ok_) return *this;
    const JsonValue* value = find(name);
    // A missing name and a value of the wrong type both end the chain.
    ok_ = value != nullptr && read(*value, out);
    return *this;
  }

  // A member that may be left out; when present it must read as a T, so a
  // null is refused like any other wrong type.
  template <typename T>
  ObjectReader& optional_member(std::string_view name, std::optional<T>& out) {
    if (!ok_) return *this;
    const JsonValue* value = find(name);
    // An absent member leaves out untouched, which for a fresh HostConfig means nullopt.
    if (value == nullptr) return *this;
    T item{};
    // Reading into a local item means a failed read never half-fills out.
    ok_ = read(*value, item);
    if (ok_) out = std::move(item);
    return *this;
  }

  // Counts a member that was read elsewhere, such as the tag.
  void count_member() { ++members_read_; }

  // True when every listed member was present and well-typed and, unless
  // extra members are allowed, nothing else is in the object.
  bool finish(bool allow_extra_members = false) const {
    // Each found name is counted once, so a count equal to the object's size means no unknown
    // member. For example, keyId, publicKey and x read as a TrustedTicketKey counts 2 of 3 and
    // fails.
    return ok_ && (allow_extra_members || members_read_ == object_.size());
  }

 private:
  const JsonValue* find(std::string_view name) {
    for (const JsonMember& member : object_) {
      if (member.name == name) {
        // Counting happens on lookup even when the value then fails to read; ok_ is false in that
        // case anyway.
        ++members_read_;
        return &member.value;
      }
    }
    return nullptr;
  }

  // Held by reference, so the reader must not outlive the parsed document.
  const JsonObject& object_;
  std::size_t members_read_ = 0;
  // Once false, later member calls do nothing and finish fails.
  bool ok_ = true;
};

// A tagged object opened for reading: its "type" member, which may stand
// anywhere, and a reader that has already counted it.
struct TaggedObject {
  // Refers into the parsed document and is valid only while that document lives.
  const std::string& tag;
  ObjectReader reader;
};

std::optional<TaggedObject> open_tagged(const JsonValue& value) {
  const auto* object = std::get_if<JsonObject>(&value.data);
  if (object == nullptr) return std::nullopt;
  for (const JsonMember& member : *object) {
    if (member.name != "type") continue;
    const auto* tag = std::get_if<std::string>(&member.value.data);
    // A "type" that is not a string fails the whole value rather than being skipped.
    if (tag == nullptr) return std::nullopt;
    TaggedObject tagged{*tag, ObjectReader(*object)};
    // The per-tag member lists never name "type", so it is counted here; otherwise finish would
    // see one unclaimed member.
    tagged.reader.count_member();
    return tagged;
  }
  // An object with no "type" matches no variant.
  return std::nullopt;
}

template <typename T, typename Fill>
bool read_variant(ObjectReader& reader, Fill fill, auto& out, bool allow_extra = false) {
  // Fills a fresh T and assigns it to out only after finish succeeds, so out never holds a
  // half-read variant. out is auto so that one helper serves all three variant types.
  T variant{};
  fill(reader, variant);
  if (!reader.finish(allow_extra)) return false;
  out = std::move(variant);
  return true;
}

bool read(const JsonValue& value, TicketKeyMetadata& out) {
  const auto* object = std::get_if<JsonObject>(&value.data);
  if (object == nullptr) return false;
  ObjectReader reader(*object);
  reader.member("keyId", out.key_id)
      .member("algorithm", out.algorithm)
      .member("publicKey", out.public_key)
      .member("encoding", out.encoding);
  // All four strings are required, and no other member may appear.
  return reader.finish();
}

bool read(const JsonValue& value, TrustedTicketKey& out) {
  const auto* object = std::get_if<JsonObject>(&value.data);
  if (object == nullptr) return false;
  ObjectReader reader(*object);
  reader.member("keyId", out.key_id).member("publicKey", out.public_key);
  return reader.finish();
}

// Tag tables: each tag's members on a few lines, in wire order.
// clang-format off
bool read(const JsonValue& value, ControlMessage& out) {
  std::optional<TaggedObject> tagged = open_tagged(value);
  if (!tagged) return false;
  const std::string& tag = tagged->tag;
  ObjectReader& reader = tagged->reader;
  if (tag == "pointer") {
    return read_variant<PointerControl>(reader, [](ObjectReader& r, PointerControl& c) {
      r.member("v", c.v).member("seq", c.seq).member("x", c.x).member("y", c.y)
          .member("buttons", c.buttons);
    }, out);
  }
  if (tag == "scroll") {
    return read_variant<ScrollControl>(reader, [](ObjectReader& r, ScrollControl& c) {
      r.member("v", c.v).member("seq", c.seq).member("horizontal", c.horizontal)
          .member("vertical", c.vertical);
    }, out);
  }
  if (tag == "key-transition") {
    return read_variant<KeyTransitionControl>(reader, [](ObjectReader& r, KeyTransitionControl& c) {
      r.member("v", c.v).member("seq", c.seq).member("code", c.code).member("down", c.down)
          .member("modifiers", c.modifiers);
    }, out);
  }
  if (tag == "pause-input") {
    return read_variant<PauseInputControl>(reader, [](ObjectReader& r, PauseInputControl& c) {
      r.member("v", c.v).member("seq", c.seq).member("paused", c.paused);
    }, out);
  }
  if (tag == "release-all") {
    return read_variant<ReleaseAllControl>(reader, [](ObjectReader& r, ReleaseAllControl& c) {
      r.member("v", c.v).member("seq", c.seq);
    }, out);
  }
  if (tag == "stop") {
    return read_variant<StopControl>(reader, [](ObjectReader& r, StopControl& c) {
      r.member("v", c.v).member("seq", c.seq);
    }, out);
  }
  // An unknown tag matches none of the branches above.
  return false;
}

bool read(const JsonValue& value, NativeCommand& out) {
  std::optional<TaggedObject> tagged = open_tagged(value);
  if (!tagged) return false;
  const std::string& tag = tagged->tag;
  ObjectReader& reader = tagged->reader;
  // Only the three member-less commands skip the member count, so they accept and ignore extra
  // members; every other tag stays strict.
  constexpr bool IGNORE_EXTRA_MEMBERS = true;
  // Its auto& parameter lets one lambda serve each of the three command types.
  const auto no_members = [](ObjectReader&, auto&) {};
  if (tag == "status") {
    return read_variant<StatusCommand>(reader, no_members, out, IGNORE_EXTRA_MEMBERS);
  }
  if (tag == "diagnostics") {
    return read_variant<DiagnosticsCommand>(reader, no_members, out, IGNORE_EXTRA_MEMBERS);
  }
  if (tag == "stop") {
    return read_variant<StopCommand>(reader, no_members, out, IGNORE_EXTRA_MEMBERS);
  }
  if (tag == "pause") {
    return read_variant<PauseCommand>(reader, [](ObjectReader& r, PauseCommand& c) {
      r.member("paused", c.paused);
    }, out);
  }
  if (tag == "session-start") {
    return read_variant<SessionStartCommand>(reader, [](ObjectReader& r, SessionStartCommand& c) {
      r.member("sessionId", c.session_id).member("requesterName", c.requester_name)
          .member("permissions", c.permissions).member("leaseExpiresAt", c.lease_expires_at)
          .member("signedTicket", c.signed_ticket).member("ticketKey", c.ticket_key);
    }, out);
  }
  if (tag == "control") {
    return read_variant<ControlCommand>(reader, [](ObjectReader& r, ControlCommand& c) {
      // The nested control goes through the ControlMessage overload, so it needs its own "type"
      // and follows the same strict member rules.
      r.member("sessionId", c.session_id).member("control", c.control);
    }, out);
  }
  if (tag == "session-pause") {
    return read_variant<SessionPauseCommand>(reader, [](ObjectReader& r, SessionPauseCommand& c) {
      r.member("sessionId", c.session_id).member("paused", c.paused);
    }, out);
  }
  if (tag == "session-stop") {
    return read_variant<SessionStopCommand>(reader, [](ObjectReader& r, SessionStopCommand& c) {
      r.member("sessionId", c.session_id);
    }, out);
  }
  if (tag == "session-notification") {
    return read_variant<SessionNotificationCommand>(
        reader, [](ObjectReader& r, SessionNotificationCommand& c) {
          r.member("sessionId", c.session_id).member("requesterName", c.requester_name)
              .member("expiresAt", c.expires_at);
        }, out);
  }
  // The "stop" tag here is the command; a "stop" control is only read inside a "control" command's
  // nested object.
  return false;
}

bool read(const JsonValue& value, IncomingMessage& out) {
  std::optional<TaggedObject> tagged = open_tagged(value);
  if (!tagged) return false;
  const std::string& tag = tagged->tag;
  ObjectReader& reader = tagged->reader;
  if (tag == "hello") {
    return read_variant<HelloMessage>(reader, [](ObjectReader& r, HelloMessage& m) {
      r.member("v", m.v).member("requestId", m.request_id)
          .member("extensionOrigin", m.extension_origin)
          .member("trustedWebOrigin", m.trusted_web_origin)
          .member("extensionChallenge", m.extension_challenge);
    }, out);
  }
  if (tag == "challenge-ack") {
    return read_variant<ChallengeAckMessage>(reader, [](ObjectReader& r, ChallengeAckMessage& m) {
      r.member("v", m.v).member("requestId", m.request_id)
          .member("agentChallenge", m.agent_challenge);
    }, out);
  }
  if (tag == "command") {
    return read_variant<CommandMessage>(reader, [](ObjectReader& r, CommandMessage& m) {
      r.member("v", m.v).member("requestId", m.request_id)
          .member("agentChallenge", m.agent_challenge).member("command", m.command);
    }, out);
  }
  return false;
}
// clang-format on

bool read(const JsonValue& value, HostConfig& out) {
  const auto* object = std::get_if<JsonObject>(&value.data);
  if (object == nullptr) return false;
  ObjectReader reader(*object);
  // trustedTicketKeys may be left out; the other four members are required, and nothing else may
  // appear.
  reader.member("allowedExtensionIds", out.allowed_extension_ids)
      .member("targetDeviceId", out.target_device_id)
      .member("targetIdentityFingerprint", out.target_identity_fingerprint)
      .member("deviceName", out.device_name)
      .optional_member("trustedTicketKeys", out.trusted_ticket_keys);
  return reader.finish();
}

template <typename T>
Result<T, DecodeError> decode_document(std::string_view text) {
  Result<JsonValue, JsonReadError> document = read_strict_json(text);
  // Text that is not strict JSON gives Json, while a well-formed document of the wrong shape gives
  // Schema.
  if (!document) return fail(DecodeError::Json);
  T decoded{};
  if (!read(*document, decoded)) return fail(DecodeError::Schema);
  return decoded;
}

}  // namespace

Result<IncomingMessage, DecodeError> decode_incoming_message(std::string_view payload) {
  return decode_document<IncomingMessage>(payload);
}

Result<HostConfig, DecodeError> decode_host_config(std::string_view text) {
  return decode_document<HostConfig>(text);
}

}  // namespace tandomar::native_protocol
