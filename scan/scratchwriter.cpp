#include "scan/scratchwriter.h"

#include "core/base/exceptions.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace ardvane {

ScratchWriter::ScratchWriter(const ScratchFile &scratch, AfterFailedFetch afterFailedFetch)
    : m_scratch(scratch), m_beside(!scratch.created && afterFailedFetch == AfterFailedFetch::Stop)
{}

ScratchWriter::~ScratchWriter()
{
    if (m_beside && m_own)
        ::unlink(m_own->Path().c_str());
}

std::string ScratchWriter::Keep()
{
    file();
    if (!m_own)
        return m_file->Path();
    const std::string written = m_own->Path();
    m_own.reset();
    if (!m_beside)
        return written;
    if (::rename(written.c_str(), m_scratch.path.c_str()) != 0) {
        const int error = errno;
        ::unlink(written.c_str());
        throw CannotCreateFile(m_scratch.path, error);
    }
    return m_scratch.path;
}

void ScratchWriter::Drop()
{
    if (m_beside) {
        if (m_own)
            ::unlink(m_own->Path().c_str());
        m_own.reset();
    } else if (m_scratch.created) {
        if (m_file && ::truncate(m_file->Path().c_str(), 0) != 0)
            throw StreamWriteError();
    } else if (m_own) {
        m_own.reset();
        m_file = nullptr;
        file(); // created anew once more, empty
    }
}

NewPrivateFile &ScratchWriter::file()
{
    if (m_file)
        return *m_file;
    if (m_scratch.created)
        return *(m_file = m_scratch.created);
    if (m_scratch.makeFolders) {
        const std::string folder = std::filesystem::path(m_scratch.path).parent_path().string();
        if (!folder.empty())
            MakePrivateFolders(folder);
    }
    m_own = m_beside ? newBeside() : std::make_unique<NewPrivateFile>(m_scratch.path);
    m_file = m_own.get();
    return *m_file;
}

std::unique_ptr<NewPrivateFile> ScratchWriter::newBeside() const
{
    const std::string pattern = m_scratch.path + ".XXXXXX";
    try {
        auto beside = std::make_unique<NewPrivateFile>(NewPrivateFile::UniqueName(), pattern);
        if (m_scratch.onBesideFile)
            m_scratch.onBesideFile(beside->Path());
        return beside;
    } catch (const EFCreateError &error) {
        std::string message = error.Message();
        const std::string quoted = "\"" + pattern + "\"";
        if (const std::size_t at = message.find(quoted); at != std::string::npos)
            message.replace(at, quoted.size(), "\"" + m_scratch.path + "\"");
        throw EFCreateError(message, error.RaisedAt());
    }
}

} // namespace ardvane
