#pragma once
// Whole-file reading and writing with the class library's failures.

#include <string>
#include <string_view>

namespace ardvane {

// True when `path` names an existing file that is not a directory.
bool FileExists(const std::string &path);

// Reads every byte of the file. Throws EFOpenError "Cannot open file ..."
// when it cannot be opened or read (a directory included).
std::string ReadWholeFile(const std::string &path);

// Creates the file anew (truncating an existing one) and writes `data`.
// Throws EFCreateError when it cannot be created, EWriteError when the
// system stores less than asked. The file is closed on every way out.
void WriteNewFile(const std::string &path, std::string_view data);

} // namespace ardvane
