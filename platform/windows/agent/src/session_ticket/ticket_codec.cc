#include "session_ticket/ticket_codec.h"

namespace tandomar::session_ticket {
namespace {

// protobuf keeps unknown fields, and known fields that arrive with the wrong
// wire type, and writes them back at the end of the message; a ticket
// carrying them would round-trip unchanged. So the canonical form is
// rebuilt from the known fields alone.
DeviceBinding known_fields_of(const DeviceBinding& binding) {
  DeviceBinding fresh;
  fresh.set_device_id(binding.device_id());
  fresh.set_identity_key_fingerprint_sha256(binding.identity_key_fingerprint_sha256());
  return fresh;
}

SessionTicket known_fields_of(const SessionTicket& ticket) {
  SessionTicket fresh;
  fresh.set_session_id(ticket.session_id());
  if (ticket.has_requester()) *fresh.mutable_requester() = known_fields_of(ticket.requester());
  if (ticket.has_target()) *fresh.mutable_target() = known_fields_of(ticket.target());
  fresh.set_role(ticket.role());
  *fresh.mutable_permissions() = ticket.permissions();
  *fresh.mutable_entitlements() = ticket.entitlements();
  fresh.set_display_id(ticket.display_id());
  fresh.set_approval_mode(ticket.approval_mode());
  fresh.set_issued_at_unix_s(ticket.issued_at_unix_s());
  fresh.set_expires_at_unix_s(ticket.expires_at_unix_s());
  fresh.set_nonce(ticket.nonce());
  fresh.set_protocol_major(ticket.protocol_major());
  fresh.set_signing_key_id(ticket.signing_key_id());
  fresh.set_requester_dtls_fingerprint_sha256(ticket.requester_dtls_fingerprint_sha256());
  fresh.set_target_dtls_fingerprint_sha256(ticket.target_dtls_fingerprint_sha256());
  return fresh;
}

SignedSessionTicket known_fields_of(const SignedSessionTicket& signed_ticket) {
  SignedSessionTicket fresh;
  fresh.set_ticket(signed_ticket.ticket());
  fresh.set_signature(signed_ticket.signature());
  return fresh;
}

// Generated messages serialise known fields in field-number order, leave
// out proto3 defaults and pack repeated enumerations: exactly the
// canonical form.
template <typename Message>
std::string serialise_known_fields(const Message& message) {
  std::string bytes;
  known_fields_of(message).SerializeToString(&bytes);
  return bytes;
}

template <typename Message>
Result<Message, TicketDecodeError> decode_canonical(std::string_view input, std::size_t limit,
                                                    std::string_view name) {
  if (input.size() > limit)
    return fail(TicketDecodeError{TicketDecodeReason::InputOverLimit, name});
  Message message;
  if (!message.ParseFromArray(input.data(), static_cast<int>(input.size()))) {
    return fail(TicketDecodeError{TicketDecodeReason::Malformed, name});
  }
  if (serialise_known_fields(message) != input) {
    return fail(TicketDecodeError{TicketDecodeReason::NonCanonical, name});
  }
  // Equal to its canonical form, so it holds nothing but known fields.
  return message;
}

}  // namespace

Result<SignedSessionTicket, TicketDecodeError> decode_signed_session_ticket(std::string_view input,
                                                                            std::size_t limit) {
  return decode_canonical<SignedSessionTicket>(input, limit, "SignedSessionTicket");
}

Result<SessionTicket, TicketDecodeError> decode_session_ticket(std::string_view input,
                                                               std::size_t limit) {
  return decode_canonical<SessionTicket>(input, limit, "SessionTicket");
}

std::string encode_signed_session_ticket(const SignedSessionTicket& signed_ticket) {
  return serialise_known_fields(signed_ticket);
}

std::string encode_session_ticket(const SessionTicket& ticket) {
  return serialise_known_fields(ticket);
}

}  // namespace tandomar::session_ticket
