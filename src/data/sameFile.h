// Whether two paths name one file on disk. Writers of result and parameter
// files ask it before replacing a file, so that a path that names one of the
// files a run reads (the layout, its data table, a parameter file), however
// it is spelt ("./data.txt", a link), is not emptied and lost.
#pragma once

#include <string>

// True when both paths name an existing file and it is the same file (the
// same device and inode). A path that does not exist, or cannot be examined,
// names no file, so it is never the same as another; an empty path neither.
bool sameFile(const std::string& first, const std::string& second);
