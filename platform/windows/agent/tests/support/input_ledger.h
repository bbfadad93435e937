#ifndef TANDOMAR_TESTS_SUPPORT_INPUT_LEDGER_H_
#define TANDOMAR_TESTS_SUPPORT_INPUT_LEDGER_H_

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "input/input_adapter.h"
#include "support/held_input.h"
#include "support/recording_input_injection.h"

// What the input layer saw, for tests that judge whole sequences of
// sessions: what Windows holds and what the host believes it holds.
namespace tandomar::testing {

// A key or button as HeldInput names it: (is a key, id).
using Item = std::pair<bool, std::uint32_t>;

std::string item_text(const Item& item);

// What the adapter believes it holds down.
std::set<Item> adapter_holds(const input::InputAdapter& adapter);

// The recorded sends folded record by record: what Windows holds (the
// records it accepted) and the last record sent for each key and button,
// taken or refused.
class InputLedger {
 public:
  struct LastSend {
    bool down = false;
    bool accepted = false;
    int step = -1;
  };

  explicit InputLedger(const RecordingInputInjection& input) : input_(input) {}

  // Folds the records sent since the last call as sent during `step`.
  void fold_new_records(int step);
  std::set<Item> windows_holds() const;
  LastSend last(const Item& item) const;

 private:
  const RecordingInputInjection& input_;
  std::size_t folded_ = 0;
  HeldInput windows_;
  std::map<Item, LastSend> last_;
};

}  // namespace tandomar::testing

#endif  // TANDOMAR_TESTS_SUPPORT_INPUT_LEDGER_H_
