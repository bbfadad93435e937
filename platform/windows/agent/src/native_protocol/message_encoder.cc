/*
 * Turns outgoing messages and control events into compact JSON text. Outgoing messages are built
 * as nlohmann ordered_json objects, whose insertion order fixes the member order. They are then
 * serialised by dump, which turns nlohmann's invalid-UTF-8 exception into
 * EncodeError::InvalidText. Control events skip that object model: ControlWriter appends each
 * member straight to a string so floats keep their shortest form. It uses dump only to escape the
 * one text member.
 */
#include "native_protocol/message_encoder.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tandomar::native_protocol {
namespace {

using ordered_json = nlohmann::ordered_json;

ordered_json permissions_json(const std::vector<PermissionName>& permissions) {
  ordered_json array = ordered_json::array();
  for (const PermissionName permission : permissions) {
    array.push_back(permission_wire_name(permission));
  }
  return array;
}

ordered_json optional_text(const std::optional<std::string>& text) {
  // An absent string is written as null rather than left out, so the member is always present.
  return text ? ordered_json(*text) : ordered_json(nullptr);
}

ordered_json status_json(const NativeCommandStatus& status) {
  ordered_json devices = ordered_json::array();
  for (const DeviceEntry& device : status.devices) {
    ordered_json entry = ordered_json::object();
    entry["id"] = device.id;
    entry["name"] = device.name;
    devices.push_back(std::move(entry));
  }
  ordered_json json = ordered_json::object();
  json["connected"] = status.connected;
  json["paused"] = status.paused;
  json["agentVersion"] = status.agent_version;
  json["deviceName"] = status.device_name;
  json["activeSessionId"] = optional_text(status.active_session_id);
  json["activeSite"] = optional_text(status.active_site);
  json["sessionMode"] = optional_text(status.session_mode);
  json["grantedPermissions"] = permissions_json(status.granted_permissions);
  json["devices"] = std::move(devices);
  return json;
}

// The members every outgoing message starts with.
ordered_json envelope(std::string_view type, const std::string& request_id) {
  // ordered_json keeps insertion order, so v, type and requestId always come first and the
  // caller's members follow.
  ordered_json json = ordered_json::object();
  json["v"] = NATIVE_PROTOCOL_VERSION;
  json["type"] = type;
  json["requestId"] = request_id;
  return json;
}

ordered_json message_json(const HelloAckMessage& message) {
  ordered_json json = envelope("hello-ack", message.request_id);
  json["extensionChallenge"] = message.extension_challenge;
  json["agentChallenge"] = message.agent_challenge;
  json["origin"] = message.origin;
  return json;
}

ordered_json message_json(const ReadyMessage& message) {
  ordered_json json = envelope("ready", message.request_id);
  json["agentChallenge"] = message.agent_challenge;
  return json;
}

ordered_json message_json(const NativeResponse& message) {
  ordered_json json = envelope("response", message.request_id);
  // The outcome alternative decides both the "ok" value and which member follows it: "status" on
  // success, "error" with the failure sentence.
  if (const auto* status = std::get_if<NativeCommandStatus>(&message.outcome)) {
    json["ok"] = true;
    json["status"] = status_json(*status);
  } else {
    json["ok"] = false;
    json["error"] = std::get<std::string>(message.outcome);
  }
  return json;
}

// Serialises with nlohmann, whose compact dump() escapes exactly as the
// wire wants; invalid UTF-8 makes it throw a type_error.
Result<std::string, EncodeError> dump(const ordered_json& json) {
  // The exception from dump is caught here and becomes an error value instead of reaching the
  // caller.
  try {
    return json.dump();
  } catch (const ordered_json::type_error&) {
    return fail(EncodeError::InvalidText);
  }
}

// ---- Control events -----------------------------------------------------
// nlohmann writes floats through double, which would print 0.1f as
// 0.10000000149011612; control events are therefore written by hand, with
// nlohmann only escaping the one free-text member.

class ControlWriter {
 public:
  // The opening brace and the type come first, which is why raw starts every member with a comma.
  // The type goes in unescaped; every caller here passes a fixed literal.
  explicit ControlWriter(std::string_view type) {
    text_.reserve(128);
    text_ += "{\"type\":\"";
    text_ += type;
    text_ += '"';
  }

  ControlWriter& integer(std::string_view name, std::int64_t value) {
    // 24 bytes hold any int64 in decimal: at most 19 digits plus a sign.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return raw(name, std::string_view(buffer, result.ptr));
  }

  ControlWriter& real(std::string_view name, float value) {
    // JSON has no form for NaN or infinity, so those are written as null.
    if (!std::isfinite(value)) return raw(name, "null");
    char buffer[32];
    // to_chars without a format gives the shortest text that reads back to the same float, so 0.1f
    // prints as 0.1.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return raw(name, std::string_view(buffer, result.ptr));
  }

  ControlWriter& boolean(std::string_view name, bool value) {
    return raw(name, value ? "true" : "false");
  }

  ControlWriter& text(std::string_view name, const std::string& value) {
    // Dumping the lone string gives its quoted and escaped form; invalid UTF-8 instead marks the
    // writer as failed.
    Result<std::string, EncodeError> escaped = dump(ordered_json(value));
    if (!escaped) {
      // Later members still append, but finish then refuses the whole text.
      ok_ = false;
      return *this;
    }
    return raw(name, *escaped);
  }

  Result<std::string, EncodeError> finish() {
    if (!ok_) return fail(EncodeError::InvalidText);
    text_ += '}';
    // The buffer is moved out, so the writer must not be used after finish.
    return std::move(text_);
  }

 private:
  ControlWriter& raw(std::string_view name, std::string_view value) {
    text_ += ",\"";
    text_ += name;
    text_ += "\":";
    text_ += value;
    return *this;
  }

  std::string text_;
  bool ok_ = true;
};

Result<std::string, EncodeError> control_text(const PointerControl& c) {
  return ControlWriter("pointer")
      .integer("v", c.v)
      .integer("seq", c.seq)
      .real("x", c.x)
      .real("y", c.y)
      .integer("buttons", c.buttons)
      .finish();
}

Result<std::string, EncodeError> control_text(const ScrollControl& c) {
  return ControlWriter("scroll")
      .integer("v", c.v)
      .integer("seq", c.seq)
      .integer("horizontal", c.horizontal)
      .integer("vertical", c.vertical)
      .finish();
}

Result<std::string, EncodeError> control_text(const KeyTransitionControl& c) {
  return ControlWriter("key-transition")
      .integer("v", c.v)
      .integer("seq", c.seq)
      .text("code", c.code)
      .boolean("down", c.down)
      .integer("modifiers", c.modifiers)
      .finish();
}

Result<std::string, EncodeError> control_text(const PauseInputControl& c) {
  return ControlWriter("pause-input")
      .integer("v", c.v)
      .integer("seq", c.seq)
      .boolean("paused", c.paused)
      .finish();
}

Result<std::string, EncodeError> control_text(const ReleaseAllControl& c) {
  return ControlWriter("release-all").integer("v", c.v).integer("seq", c.seq).finish();
}

Result<std::string, EncodeError> control_text(const StopControl& c) {
  return ControlWriter("stop").integer("v", c.v).integer("seq", c.seq).finish();
}

}  // namespace

Result<std::string, EncodeError> encode_outgoing_message(const OutgoingMessage& message) {
  // std::visit picks the message_json overload for the held alternative, and every result is
  // dumped the same way.
  return std::visit([](const auto& variant) { return dump(message_json(variant)); }, message);
}

Result<std::string, EncodeError> encode_control_message(const ControlMessage& control) {
  // Each control alternative has its own control_text overload with its members in fixed order.
  return std::visit([](const auto& variant) { return control_text(variant); }, control);
}

}  // namespace tandomar::native_protocol
