// Fuzzes what the reader thread does with standard input: the input is the
// payload of one frame; it is framed here, read back through
// the reader thread's FrameReader in short reads and decoded by the strict reader,
// which is held against an independent reading of JSON's grammar.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "fuzzing/fuzz_check.h"
#include "fuzzing/json_grammar.h"
#include "native_host/native_messaging.h"
#include "native_protocol/frame_length.h"
#include "native_protocol/json_number_text.h"
#include "native_protocol/message_decoder.h"
#include "native_protocol/strict_json.h"
#include "support/fake_process_services.h"

namespace {

using namespace tandomar;
using native_host::EndOfInput;
using native_host::MAX_NATIVE_MESSAGE_BYTES;
using native_host::ReaderEvent;
using native_host::ReaderFailure;
using native_protocol::IncomingMessage;
using native_protocol::JsonValue;
using tandomar::testing::ScriptedInput;

std::string frame(std::uint32_t length, std::string_view payload) {
  const native_protocol::FrameLength prefix = native_protocol::encode_frame_length(length);
  return std::string(prefix.begin(), prefix.end()).append(payload);
}

bool is_message(const ReaderEvent& event) { return std::holds_alternative<IncomingMessage>(event); }
bool is_failure(const ReaderEvent& event) { return std::holds_alternative<ReaderFailure>(event); }

// Returns the deepest nesting of the tree (a bare array or object is 1).
int check_tree(const JsonValue& value) {
  if (const auto* number = std::get_if<native_protocol::JsonNumber>(&value.data)) {
    FUZZ_CHECK(native_protocol::is_json_number_text(number->text));
    return 0;
  }
  int deepest = 0;
  if (const auto* array = std::get_if<native_protocol::JsonArray>(&value.data)) {
    for (const JsonValue& element : *array) deepest = std::max(deepest, check_tree(element));
    return deepest + 1;
  }
  if (const auto* object = std::get_if<native_protocol::JsonObject>(&value.data)) {
    std::set<std::string_view> names;
    for (const auto& member : *object) {
      FUZZ_CHECK(names.insert(member.name).second);
      deepest = std::max(deepest, check_tree(member.value));
    }
    return deepest + 1;
  }
  return 0;
}

// The strict reader accepts exactly the well-formed documents nested less
// than MAX_JSON_NESTING deep, except those that name a member twice.
// Returns whether it accepted the payload.
bool check_strict_reading(std::string_view payload) {
  const fuzzing::JsonGrammarVerdict grammar = fuzzing::check_json_grammar(payload);
  const auto document = native_protocol::read_strict_json(payload);
  const bool shallow = grammar.deepest_nesting < native_protocol::MAX_JSON_NESTING;
  if (document) {
    FUZZ_CHECK(grammar.well_formed && shallow);
    FUZZ_CHECK(check_tree(*document) == grammar.deepest_nesting);
    return true;
  }
  switch (document.error()) {
    case native_protocol::JsonReadError::ForbiddenByte:
    case native_protocol::JsonReadError::Syntax:
      FUZZ_CHECK(!grammar.well_formed);
      break;
    case native_protocol::JsonReadError::TooDeep:
      FUZZ_CHECK(!shallow);
      break;
    case native_protocol::JsonReadError::DuplicateMember:
      break;
  }
  FUZZ_CHECK(!(grammar.well_formed && shallow) ||
             document.error() == native_protocol::JsonReadError::DuplicateMember);
  return false;
}

// Two frames back to back, then a clean end: the same event twice, then
// the end, with every byte read.
void check_whole_frames(std::string_view payload, bool decodes, std::size_t longest_read) {
  const auto length = static_cast<std::uint32_t>(payload.size());
  ScriptedInput input(frame(length, payload) + frame(length, payload), longest_read);
  native_host::FrameReader reader(input);
  for (int i = 1; i <= 2; ++i) {
    const ReaderEvent event = reader.next();
    FUZZ_CHECK(decodes ? is_message(event) : is_failure(event));
    if (!decodes) return;  // the reader thread stops at a failure
  }
  FUZZ_CHECK(std::holds_alternative<EndOfInput>(reader.next()));
  // Nothing is left to read: the end came from the input, not the reader.
  char spare = 0;
  const auto after_end = input.read(std::span<char>(&spare, 1));
  FUZZ_CHECK(after_end.ok() && *after_end == 0);
}

// Input that ends inside a frame, or a length out of range, is a failure.
void check_broken_frames(std::string_view payload, std::size_t longest_read) {
  const auto length = static_cast<std::uint32_t>(payload.size());
  const std::string whole = frame(length, payload);
  for (const std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{3}, whole.size() - 1}) {
    ScriptedInput input(whole.substr(0, cut), longest_read);
    const ReaderEvent event = native_host::FrameReader(input).next();
    FUZZ_CHECK(cut == 0 ? std::holds_alternative<EndOfInput>(event) : is_failure(event));
  }
  for (const std::uint32_t bad_length : {0u, MAX_NATIVE_MESSAGE_BYTES + 1, 0xFFFFFFFFu}) {
    ScriptedInput input(frame(bad_length, payload), longest_read);
    FUZZ_CHECK(is_failure(native_host::FrameReader(input).next()));
  }
}

// White space after the value is part of the document, up to a full frame.
void check_padding_to_the_limit(std::string_view payload, bool decodes) {
  if (!decodes) return;
  std::string padded(payload);
  padded.resize(MAX_NATIVE_MESSAGE_BYTES, ' ');
  ScriptedInput input(frame(MAX_NATIVE_MESSAGE_BYTES, padded), MAX_NATIVE_MESSAGE_BYTES);
  FUZZ_CHECK(is_message(native_host::FrameReader(input).next()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view payload(reinterpret_cast<const char*>(data), size);
  const bool reads_as_json = check_strict_reading(payload);
  const auto message = native_protocol::decode_incoming_message(payload);
  FUZZ_CHECK(message.ok()
                 ? reads_as_json
                 : reads_as_json == (message.error() == native_protocol::DecodeError::Schema));

  // Frames are tested only within the frame limit and not empty.
  if (payload.empty() || payload.size() > MAX_NATIVE_MESSAGE_BYTES) return 0;
  const std::size_t longest_read = size % 7 + 1;
  check_whole_frames(payload, message.ok(), longest_read);
  check_broken_frames(payload, longest_read);
  check_padding_to_the_limit(payload, message.ok());
  return 0;
}
