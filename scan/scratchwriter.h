#pragma once
// Steps 2 and 3 of a scan from an address (runscan.h): the scratch file that
// the page's lines go into while it arrives. It is made when the first bytes
// are written (or when the fetch ends), so that a fetch that fails at once
// leaves everything as before; the caller's own file is written through.
// With AfterFailedFetch::Stop, a page kept at a named path is written to a
// new file beside it and put in its place only once the whole page has
// come: a failed fetch leaves the kept page as it was.

#include "core/base/fileio.h"
#include "scan/runscan.h"

#include <memory>
#include <string>
#include <string_view>

namespace ardvane {

class ScratchWriter
{
public:
    // `scratch` must outlive the writer.
    ScratchWriter(const ScratchFile &scratch, AfterFailedFetch afterFailedFetch);
    // A page cut short by a failure never stays beside the kept one.
    ~ScratchWriter();
    ScratchWriter(const ScratchWriter &) = delete;
    ScratchWriter &operator=(const ScratchWriter &) = delete;

    // Appends `block` to the file, made now if it is not there yet. Throws
    // what making the folders and the file throws (EFCreateError), and
    // EWriteError when the block cannot be stored.
    void Write(std::string_view block) { file().Write(block); }
    // The file the page goes into, made now if it is not there yet.
    NewPrivateFile &Open() { return file(); }

    // The whole page has been written (or, with ScanNothing, none of it):
    // the file is made if no byte came, put in its place when it was written
    // beside it, and closed when it is ours. Returns the name to read it
    // back by. Throws EFCreateError when it cannot be put in its place.
    std::string Keep();

    // The fetch failed: whatever of the page came is dropped. A file beside
    // the kept page goes; any other scratch file is left empty.
    void Drop();

private:
    NewPrivateFile &file();
    // A file of a name nobody has taken in the kept page's folder, so that
    // putting it in place is one rename. Its failure names the kept page,
    // the file the user asked for.
    std::unique_ptr<NewPrivateFile> newBeside() const;

    const ScratchFile &m_scratch;
    const bool m_beside;
    std::unique_ptr<NewPrivateFile> m_own;
    NewPrivateFile *m_file = nullptr;
};

} // namespace ardvane
