// The ticket decoders accept exactly one encoding per ticket: every other
// way of writing the same fields is refused, and broken wire data too.

#include "session_ticket/ticket_codec.h"

#include <gtest/gtest.h>

#include "support/ticket_fixtures.h"

namespace tandomar::session_ticket {
namespace {

using testing::bytes_of;

// Feeds hand-built protobuf wire bytes to decode_session_ticket and decode_signed_session_ticket.
// Each input is either accepted and re-encoded to exactly the same bytes, or refused with a
// specific reason and the name of the message. NonCanonical means the bytes parse but differ from
// the one encoding the encoder produces. Malformed means the wire data itself is broken.
// InputOverLimit means the length exceeds MAX_TICKET_BYTES and is caught before any parsing. The
// round trip on accepted inputs ties decoding to canonical form: any accepted input must already
// be its own canonical encoding.
struct CodecCase {
  const char* rule;
  std::string input;
  std::optional<TicketDecodeReason> refusal;  // nullopt: accepted
};

// Unknown field 16 as `depth` groups, one inside the other.
std::string nested_groups(int depth) {
  std::string nested;
  // Writes all opening tags, then the same number of closing tags, so the groups nest properly and
  // only the depth varies. The table refuses 100 levels as NonCanonical and 101 levels as
  // Malformed, so the depth limit is checked before the unknown field is reported.
  for (int i = 0; i < depth; ++i) nested += bytes_of({0x83, 0x01});
  for (int i = 0; i < depth; ++i) nested += bytes_of({0x84, 0x01});
  return nested;
}

std::vector<CodecCase> session_ticket_cases() {
  // The fixture ticket's own serialization is the reference canonical encoding, and the tail cases
  // append bytes to it.
  const std::string valid = testing::valid_session_ticket().SerializeAsString();
  // clang-format off
  return {
      {"the canonical encoding", valid, std::nullopt},
      {"an empty ticket", "", std::nullopt},
      {"a negative role in its 10-byte form",
       bytes_of({0x20, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}), std::nullopt},
      {"a present, empty requester", bytes_of({0x12, 0x00}), std::nullopt},
      {"a permission value of 17", bytes_of({0x2A, 0x01, 0x11}), std::nullopt},
      {"an empty entitlement", bytes_of({0x32, 0x00}), std::nullopt},
      // Read, then refused as not canonical.
      {"fields out of order", bytes_of({0x50, 0x02, 0x48, 0x01}), TicketDecodeReason::NonCanonical},
      {"a scalar written twice", bytes_of({0x60, 0x01, 0x60, 0x01}), TicketDecodeReason::NonCanonical},
      {"a binding written twice", bytes_of({0x12, 0x00, 0x12, 0x00}), TicketDecodeReason::NonCanonical},
      {"role 0 written explicitly", bytes_of({0x20, 0x00}), TicketDecodeReason::NonCanonical},
      {"an empty bytes field written", bytes_of({0x0A, 0x00}), TicketDecodeReason::NonCanonical},
      {"a default inside a binding", bytes_of({0x12, 0x02, 0x0A, 0x00}), TicketDecodeReason::NonCanonical},
      {"unpacked permissions", bytes_of({0x28, 0x01, 0x28, 0x03}), TicketDecodeReason::NonCanonical},
      {"an empty packed permissions block", bytes_of({0x2A, 0x00}), TicketDecodeReason::NonCanonical},
      {"an over-long varint", bytes_of({0x20, 0x81, 0x00}), TicketDecodeReason::NonCanonical},
      {"an over-long length", bytes_of({0x3A, 0x81, 0x00, 0x61}), TicketDecodeReason::NonCanonical},
      {"a negative role in 5 bytes", bytes_of({0x20, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}),
       TicketDecodeReason::NonCanonical},
      {"field 16 as a varint", bytes_of({0x80, 0x01, 0x00}), TicketDecodeReason::NonCanonical},
      {"field 16 as 64 bits", bytes_of({0x81, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}), TicketDecodeReason::NonCanonical},
      {"field 16 length-delimited", bytes_of({0x82, 0x01, 0x00}), TicketDecodeReason::NonCanonical},
      {"field 16 as a group", bytes_of({0x83, 0x01, 0x84, 0x01}), TicketDecodeReason::NonCanonical},
      {"field 16 as 32 bits", bytes_of({0x85, 0x01, 0, 0, 0, 0}), TicketDecodeReason::NonCanonical},
      {"an unknown field at the end", valid + bytes_of({0x98, 0x01, 0x01}), TicketDecodeReason::NonCanonical},
      {"an unknown field in the middle", bytes_of({0x20, 0x01, 0x98, 0x01, 0x01, 0x40, 0x01}),
       TicketDecodeReason::NonCanonical},
      {"an unknown field inside a binding", bytes_of({0x12, 0x02, 0x18, 0x01}), TicketDecodeReason::NonCanonical},
      {"a known field with the wrong wire type at the end", valid + bytes_of({0x22, 0x01, 0x01}),
       TicketDecodeReason::NonCanonical},
      {"a bytes field sent as a varint", bytes_of({0x58, 0x01}), TicketDecodeReason::NonCanonical},
      // Broken wire data.
      {"a varint running past the end", bytes_of({0x20, 0x81}), TicketDecodeReason::Malformed},
      {"an 11-byte varint", bytes_of({0x20, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}),
       TicketDecodeReason::Malformed},
      {"a key beyond 32 bits", bytes_of({0xF8, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00}), TicketDecodeReason::Malformed},
      {"field number 0", bytes_of({0x00, 0x01}), TicketDecodeReason::Malformed},
      {"wire type 6", bytes_of({0x26, 0x01}), TicketDecodeReason::Malformed},
      {"wire type 7", bytes_of({0x27, 0x01}), TicketDecodeReason::Malformed},
      {"a length beyond the input", bytes_of({0x3A, 0x05, 0x61}), TicketDecodeReason::Malformed},
      {"a packed block cut inside a varint", bytes_of({0x2A, 0x01, 0x81, 0x01}), TicketDecodeReason::Malformed},
      {"a display id that is not UTF-8", bytes_of({0x3A, 0x01, 0xFF}), TicketDecodeReason::Malformed},
      {"an entitlement that is not UTF-8", bytes_of({0x32, 0x02, 0xC3, 0x28}), TicketDecodeReason::Malformed},
      {"a key id that is not UTF-8", bytes_of({0x6A, 0x01, 0x80}), TicketDecodeReason::Malformed},
      {"groups nested 100 deep", nested_groups(100), TicketDecodeReason::NonCanonical},
      {"groups nested 101 deep", nested_groups(101), TicketDecodeReason::Malformed},
  };
  // clang-format on
}

TEST(TicketCodecTest, SessionTicketAcceptsOnlyTheCanonicalEncoding) {
  for (const CodecCase& c : session_ticket_cases()) {
    SCOPED_TRACE(c.rule);
    // Every case is decoded against MAX_TICKET_BYTES, and all inputs are far below it, so none is
    // refused for size.
    const auto decoded = decode_session_ticket(c.input, MAX_TICKET_BYTES);
    if (!c.refusal) {
      ASSERT_TRUE(decoded);
      // Accepted inputs must re-encode byte for byte. An empty input, for example, must encode
      // back to an empty string.
      EXPECT_EQ(encode_session_ticket(*decoded), c.input);
    } else {
      ASSERT_FALSE(decoded);
      // Every refusal in this table names the top-level SessionTicket, even faults inside a nested
      // binding.
      EXPECT_EQ(decoded.error(), (TicketDecodeError{*c.refusal, "SessionTicket"}));
    }
  }
}

// Checks that an empty requester stays present, that role -1 is kept, and that permissions 3 and
// 17 are kept as raw numbers even though 17 is outside the known values.
TEST(TicketCodecTest, DecodedTicketKeepsItsFields) {
  const auto decoded =
      decode_session_ticket(bytes_of({0x12, 0x00, 0x20, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                      0xFF, 0xFF, 0x01, 0x2A, 0x02, 0x03, 0x11}),
                            MAX_TICKET_BYTES);
  ASSERT_TRUE(decoded);
  EXPECT_TRUE(decoded->has_requester());
  EXPECT_TRUE(decoded->requester().device_id().empty());
  // target was never written, so it stays absent rather than present and empty.
  EXPECT_FALSE(decoded->has_target());
  EXPECT_EQ(decoded->role(), -1);
  ASSERT_EQ(decoded->permissions_size(), 2);
  EXPECT_EQ(decoded->permissions(0), 3);
  EXPECT_EQ(decoded->permissions(1), 17);
}

TEST(TicketCodecTest, SignedTicketOrderAndSizeLimit) {
  const std::string signature(64, '\x5A');
  // Builds a signed ticket of an exact total size by sizing the payload. The payload is the total
  // minus 3 bytes for the ticket field's key and two-byte length, minus 66 bytes for the signature
  // field. For 4096 the payload is 4027 bytes, and for 4097 it is 4028; both lengths need exactly
  // two varint bytes.
  const auto signed_of_size = [&](std::size_t total) {
    // key, two-byte length, payload, then the 66 bytes of the signature field
    return ticket_issuer::signed_ticket_bytes(std::string(total - 3 - 66, '\x01'), signature);
  };
  // 4096 bytes are accepted and 4097 refused, so the size limit is inclusive at 4096.
  EXPECT_TRUE(decode_signed_session_ticket(signed_of_size(4096), MAX_TICKET_BYTES));
  const std::string too_long = signed_of_size(4097);
  // Guards the size arithmetic, so the refusal below is for the length and not for a miscounted
  // payload.
  ASSERT_EQ(too_long.size(), 4097u);
  EXPECT_EQ(decode_signed_session_ticket(too_long, MAX_TICKET_BYTES).error().reason,
            TicketDecodeReason::InputOverLimit);
  // Over the limit is refused before parsing, whatever the bytes.
  EXPECT_EQ(decode_session_ticket(std::string(4097, '\xFF'), MAX_TICKET_BYTES).error().reason,
            TicketDecodeReason::InputOverLimit);

  // The wrapper's two fields in swapped order each parse, but the order is not canonical, so the
  // error names SignedSessionTicket.
  const std::string swapped = bytes_of({0x12, 0x01, 0x5A, 0x0A, 0x01, 0x01});
  EXPECT_EQ(decode_signed_session_ticket(swapped, MAX_TICKET_BYTES).error(),
            (TicketDecodeError{TicketDecodeReason::NonCanonical, "SignedSessionTicket"}));
  // A valid wrapper followed by an extra trailing field is refused, not ignored.
  const std::string trailing = bytes_of({0x0A, 0x01, 0x01, 0x12, 0x01, 0x5A, 0x18, 0x00});
  EXPECT_EQ(decode_signed_session_ticket(trailing, MAX_TICKET_BYTES).error().reason,
            TicketDecodeReason::NonCanonical);
}

}  // namespace
}  // namespace tandomar::session_ticket
