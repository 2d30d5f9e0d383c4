#pragma once
// Whole-file reading and writing with the class library's failures.

#include <string>
#include <string_view>

namespace ardvane {

// True when `path` names an existing file that is not a directory.
bool FileExists(const std::string &path);

// Reads every byte of the file. Throws EFOpenError "Cannot open file ..." (with the full path)
// when it cannot be opened or read (a directory included).
std::string ReadWholeFile(const std::string &path);

// Creates the file anew (truncating an existing one) and writes `data`.
// Throws EFCreateError when it cannot be created, EWriteError when the
// system stores less than asked. The file is closed on every way out.
void WriteNewFile(const std::string &path, std::string_view data);

// A file created anew for this user alone (mode 0600): an existing file of
// that name is removed first, and the new one is created exclusively without
// following a symbolic link, so that a link planted at the name never
// redirects the write. Closed when the object goes.
class NewPrivateFile
{
public:
    // Throws EFCreateError "Cannot create file ..." when it cannot be created.
    explicit NewPrivateFile(const std::string &path);
    ~NewPrivateFile();
    NewPrivateFile(const NewPrivateFile &) = delete;
    NewPrivateFile &operator=(const NewPrivateFile &) = delete;

    // Appends `data`. Throws EWriteError "Stream write error" when the
    // system stores less than asked, and then removes the file: a page cut
    // short must not be taken for a whole one by the next reader.
    void Write(std::string_view data);

private:
    std::string m_path;
    int m_fd;
};

// Creates `path` as NewPrivateFile does and writes `data`.
void WriteNewPrivateFile(const std::string &path, std::string_view data);

// Creates the folder `path` and any missing parents, each new one for this
// user alone (mode 0700). Existing folders are left as they are. Failures are
// left for the next file operation in the folder to report.
void MakePrivateFolders(const std::string &path);

} // namespace ardvane
