// Splits a string into fields at a set of delimiter bytes. The table readers
// and the series links split lines at blanks and tabs (" \t"); the command
// interpreter splits a request at "|".
#pragma once

#include <string>
#include <vector>

// Empties `tokens`, then appends, in order, every maximal run of bytes of
// `str` that are not in `delimiters` (each byte of `delimiters` is one
// delimiter). Runs of delimiters count as one separator and delimiters at the
// start or end produce nothing, so no token is ever empty: "a||b" split at "|"
// gives "a" and "b". An empty `delimiters` gives a non-empty `str` whole.
void Tokenize(const std::string& str, std::vector<std::string>& tokens,
              const std::string& delimiters);
