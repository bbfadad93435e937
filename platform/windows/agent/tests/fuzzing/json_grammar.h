#ifndef TANDOMAR_TESTS_FUZZING_JSON_GRAMMAR_H_
#define TANDOMAR_TESTS_FUZZING_JSON_GRAMMAR_H_

#include <string_view>

// An independent reading of JSON's grammar (RFC 8259, UTF-8 as RFC 3629
// has it), for fuzz targets to hold the strict reader against. It only
// recognises text: numbers of any size are fine, "1e400" included, since
// their value is the reader's business.
namespace tandomar::fuzzing {

struct JsonGrammarVerdict {
  // One value surrounded by nothing but JSON white space; every string
  // valid UTF-8 whose \u escapes pair their surrogates.
  bool well_formed = false;
  // The most containers open at once (a bare "[]" is 1). Text nested
  // deeper than MAX_CHECKED_NESTING is not followed further and counts as
  // not well-formed.
  int deepest_nesting = 0;
};

inline constexpr int MAX_CHECKED_NESTING = 256;

JsonGrammarVerdict check_json_grammar(std::string_view text);

// Valid UTF-8 throughout, by the same rules as strings in check_json_grammar.
bool is_utf8(std::string_view text);

}  // namespace tandomar::fuzzing

#endif  // TANDOMAR_TESTS_FUZZING_JSON_GRAMMAR_H_
