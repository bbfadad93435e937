/*
 * Puts the desktop's view and the host's view of held input into one naming so that tests can
 * compare them. The ledger folds recorded sends into a HeldInput, for accepted sends only, and
 * into a last-send map for every key and button. adapter_holds converts what the adapter believes
 * into the same pairs.
 */
#include "support/input_ledger.h"

#include <sstream>
#include <variant>

namespace tandomar::testing {

std::string item_text(const Item& item) {
  std::ostringstream out;
  // For example, {true, 0x41} becomes "key 0x41".
  out << (item.first ? "key 0x" : "button 0x") << std::hex << item.second;
  return out.str();
}

std::set<Item> adapter_holds(const input::InputAdapter& adapter) {
  std::set<Item> items;
  for (const std::uint8_t key : adapter.held_keys()) items.insert({true, key});
  for (const std::uint8_t button : adapter.held_buttons()) {
    // The adapter names buttons 1 to 5. These are turned into HeldInput ids so both sides compare.
    items.insert({false, HeldInput::button_id(button)});
  }
  return items;
}

void InputLedger::fold_new_records(int step) {
  for (; folded_ < input_.records.size(); ++folded_) {
    // Acceptance follows the same index rule that take() uses. folded_ makes each record fold only
    // once. Changing failing_sends afterwards does not alter records already folded.
    const bool accepted = !input_.failing_sends.contains(folded_);
    std::visit(
        [&](const auto& record) {
          for (const HeldInput::Transition& transition : HeldInput::transitions(record)) {
            if (accepted) windows_.apply(transition);
            // Refused sends still update the last send, but not what Windows holds.
            last_[{transition.is_key, transition.id}] = {transition.down, accepted, step};
          }
        },
        input_.records[folded_]);
  }
}

std::set<Item> InputLedger::windows_holds() const {
  std::set<Item> items;
  for (const std::uint16_t key : windows_.keys) items.insert({true, key});
  for (const std::uint32_t button : windows_.buttons) items.insert({false, button});
  return items;
}

InputLedger::LastSend InputLedger::last(const Item& item) const {
  const auto found = last_.find(item);
  // An item never sent gets the default, with step -1.
  return found == last_.end() ? LastSend{} : found->second;
}

}  // namespace tandomar::testing
