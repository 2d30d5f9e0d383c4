#pragma once
// A file-size limit for as long as the object lives: a write that would make
// a file of this process larger than the limit fails with EFBIG, as a write
// to a full disk fails, and the signal that would end the process meanwhile
// is ignored. It stands in for a full disk without one.
//
// Only the soft limit is lowered, so that it can be raised again when the
// object goes; the limit holds for every thread of the process, so the test
// writes nothing else of that size meanwhile.

#include <csignal>
#include <sys/resource.h>

namespace ardvane::testing {

class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        if (::getrlimit(RLIMIT_FSIZE, &m_saved) != 0 || bytes > m_saved.rlim_max)
            return;
        m_savedSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = m_saved;
        lowered.rlim_cur = bytes;
        m_inForce = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit()
    {
        if (m_inForce)
            ::setrlimit(RLIMIT_FSIZE, &m_saved);
        if (m_savedSignal != SIG_ERR)
            std::signal(SIGXFSZ, m_savedSignal);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    // False when the limit could not be set: a test then learns nothing.
    bool inForce() const { return m_inForce; }

private:
    rlimit m_saved{};
    void (*m_savedSignal)(int) = SIG_ERR;
    bool m_inForce = false;
};

} // namespace ardvane::testing
