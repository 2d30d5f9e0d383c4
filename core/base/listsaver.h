#pragma once
// Writes the link list to a file in the saved-list form: one line per item,
// in list order, each ended by CR LF; no header, no conversion; an empty list
// gives a file of 0 bytes.

#include <functional>
#include <string>
#include <string_view>

namespace ardvane {

// Writes `itemCount` items, taken from `item(i)`, to `path`.
//
// A regular file is never left half-written: the list goes to a temporary
// file beside the target, which replaces the target only once every byte
// was stored and flushed to the disk; the folder is flushed after the
// rename, so that the new list survives a power failure once this returns. A path that is not a
// regular file (a device, a pipe) is written straight. Throws EFCreateError "Cannot create file
// "<path>". <reason>" when the file cannot be created (a missing folder, a folder of that name, a
// read-only file, no right to write in the folder); throws EWriteError
// "Cannot write file "<path>". <reason>" when the system stores less than
// asked (a full disk). On every failure an existing target is left untouched
// and no temporary file remains.
void SaveListFile(const std::string &path, int itemCount,
                  const std::function<std::string_view(int)> &item);

} // namespace ardvane
