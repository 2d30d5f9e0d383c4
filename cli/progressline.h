#pragma once
// The scanner's sign of life on a terminal: one line on standard error,
// rewritten in place while a slow page arrives and is analysed, and wiped at
// the end so that nothing of it stays.

#include "core/http/fetchprogress.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

namespace ardvane {

// What the line says: bytes received, the total with a percentage when it is
// known, the rate, and the finds once there are any. For example
// "12.0 KiB of 48.0 KiB (25%), 8.0 KiB/s, 3 finds".
std::string ProgressText(const FetchProgress &progress, double seconds, std::int64_t finds);

class ProgressLine
{
public:
    using Clock = std::chrono::steady_clock;

    // Draws on `stream` when `enabled` (the caller decides: a terminal, not
    // --quiet). The time starts now.
    ProgressLine(std::FILE *stream, bool enabled);
    // Wipes the line.
    ~ProgressLine();
    ProgressLine(const ProgressLine &) = delete;
    ProgressLine &operator=(const ProgressLine &) = delete;

    // The fetch's latest progress.
    void fetched(const FetchProgress &progress);
    // The count of finds so far. Costs a find nothing when no line is drawn.
    void found(std::int64_t finds)
    {
        if (m_enabled.load(std::memory_order_relaxed))
            drawFound(finds);
    }
    // Wipes the line, if one was drawn, and draws no more until the next
    // news; call before anything else is written to the same terminal.
    void clear();
    // Wipes the line and draws no more: the terminal is someone else's now
    // (finds written to it while the page still arrives, which the fetch's
    // news must not break into).
    void giveWay();

    // Each call may come from a thread of its own: the fetch tells its
    // progress while the analysis tells its finds.

private:
    // Draws the line unless the run is younger than the first delay or the
    // last drawing is younger than the interval. Called with m_mutex held.
    void draw();
    void wipe();

    std::mutex m_mutex;
    std::FILE *m_stream;
    void drawFound(std::int64_t finds);

    std::atomic<bool> m_enabled;
    Clock::time_point m_start;
    Clock::time_point m_lastDrawn;
    bool m_shown = false;
    FetchProgress m_progress;
    std::int64_t m_finds = 0;
};

} // namespace ardvane
