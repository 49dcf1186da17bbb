/*
 * Splits by searching alternately for the next non-delimiter and the next delimiter, copying each
 * token with one substr.
 */
#include "data/Tokenize.h"

void Tokenize(const std::string& str, std::vector<std::string>& tokens,
              const std::string& delimiters) {
  tokens.clear();
  std::string::size_type start = str.find_first_not_of(delimiters);
  while (start != std::string::npos) {
    const std::string::size_type stop = str.find_first_of(delimiters, start);
    // A token that runs to the end of str is the last one.
    if (stop == std::string::npos) {
      tokens.push_back(str.substr(start));
      break;
    }
    tokens.push_back(str.substr(start, stop - start));
    start = str.find_first_not_of(delimiters, stop);
  }
}
