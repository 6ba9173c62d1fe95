#pragma once
// One random edit of a document at a given place, for the tests that compare readers on
// mutated documents: a byte replaced, removed or inserted, taken from `alphabet`.
#include <random>
#include <string>
#include <string_view>

namespace vorn::test {

inline void edit_at(std::string& text, std::size_t at, std::mt19937& rng,
                    std::string_view alphabet) {
  switch (rng() % 3) {
    case 0:
      text[at] = alphabet[rng() % alphabet.size()];
      break;
    case 1:
      text.erase(at, 1);
      break;
    default:
      text.insert(at, 1, alphabet[rng() % alphabet.size()]);
  }
}

}  // namespace vorn::test
