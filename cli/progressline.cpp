#include "cli/progressline.h"

#include <cinttypes>

namespace ardvane {

namespace {

// A fast page leaves no trace at all; a slow one shows the line after this.
constexpr auto kFirstDelay = std::chrono::milliseconds(500);
// At most ten drawings a second: a terminal is slow to write to, and the eye
// reads no faster.
constexpr auto kInterval = std::chrono::milliseconds(100);

std::string sizeText(double bytes)
{
    static const char *const units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    int unit = 0;
    while (bytes >= 1024 && unit < 4) {
        bytes /= 1024;
        ++unit;
    }
    char text[32];
    if (unit == 0)
        std::snprintf(text, sizeof text, "%.0f B", bytes);
    else
        std::snprintf(text, sizeof text, "%.1f %s", bytes, units[unit]);
    return text;
}

} // namespace

std::string ProgressText(const FetchProgress &progress, double seconds, std::int64_t finds)
{
    std::string text = sizeText(double(progress.received));
    if (progress.total >= 0) {
        const std::int64_t percent =
            progress.total > 0 ? progress.received * 100 / progress.total : 100;
        text += " of " + sizeText(double(progress.total)) + " (" + std::to_string(percent) + "%)";
    }
    if (seconds > 0)
        text += ", " + sizeText(double(progress.received) / seconds) + "/s";
    if (finds > 0)
        text += ", " + std::to_string(finds) + (finds == 1 ? " find" : " finds");
    return text;
}

ProgressLine::ProgressLine(std::FILE *stream, bool enabled)
    : m_stream(stream), m_enabled(enabled), m_start(Clock::now())
{}

ProgressLine::~ProgressLine()
{
    clear();
}

void ProgressLine::fetched(const FetchProgress &progress)
{
    // Told at every piece and every find: without a line to draw it costs
    // nothing.
    if (!m_enabled.load(std::memory_order_relaxed))
        return;
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_progress = progress;
    draw();
}

void ProgressLine::drawFound(std::int64_t finds)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_finds = finds;
    draw();
}

void ProgressLine::clear()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    wipe();
}

void ProgressLine::giveWay()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    wipe();
    m_enabled = false;
}

void ProgressLine::wipe()
{
    if (!m_shown)
        return;
    m_shown = false;
    std::fputs("\r\x1b[K", m_stream);
    std::fflush(m_stream);
}

void ProgressLine::draw()
{
    if (!m_enabled)
        return;
    const Clock::time_point now = Clock::now();
    if (now - m_start < kFirstDelay || (m_shown && now - m_lastDrawn < kInterval))
        return;
    m_lastDrawn = now;
    m_shown = true;
    const double seconds = std::chrono::duration<double>(now - m_start).count();
    const std::string text = ProgressText(m_progress, seconds, m_finds);
    std::fprintf(m_stream, "\r%s\x1b[K", text.c_str());
    std::fflush(m_stream);
}

} // namespace ardvane
