#include "scan/pagetext.h"

#include "core/parser/htmlkeyparser.h"

#include <pthread.h>

#include <new>
#include <system_error>
#include <utility>

namespace ardvane {

PageText::~PageText()
{
    stopWriting();
}

void PageText::Add(std::string_view block)
{
    throwWriteFailure();
    if (!m_dropped && keep(block)) {
        if (!m_writer.joinable() && !m_writeHere) {
            NewPrivateFile &file = m_scratch.Open();
            const char *bytes = m_text->View().data();
            try {
                m_writer = std::thread([this, &file, bytes] {
                    // Named, so that a profiler tells it from the fetch.
                    ::pthread_setname_np(::pthread_self(), "ardvane-write");
                    writeBehind(file, bytes);
                });
            } catch (const std::system_error &) {
                // No thread to be had: this one writes, as it always could.
                m_writeHere = true;
            }
        }
        if (m_writeHere)
            m_scratch.Write(block);
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_ready = m_text->Size();
        m_shown = m_text;
        // Each side is woken only once there is what it waits for.
        if (m_ready >= m_writerWants)
            m_writable.notify_one();
        if (m_ready >= m_readerWants)
            m_readable.notify_one();
        return;
    }
    if (!m_dropped) {
        // Every byte kept so far reaches the file before this block, which
        // may lie in the text's room: it is written before the text is let
        // go.
        stopWriting();
        throwWriteFailure();
        m_scratch.Write(block);
        m_text.reset();
        m_dropped = true;
        End(Ending::GivenUp);
        return;
    }
    m_scratch.Write(block);
}

std::span<char> PageText::Room()
{
    return !m_dropped && haveText() ? m_text->Room() : std::span<char>();
}

void PageText::Finish()
{
    stopWriting();
    throwWriteFailure();
}

void PageText::Complete()
{
    Finish();
    if (!m_dropped && m_text)
        m_text->Trim();
    End(Ending::Whole);
}

SharedText PageText::Take()
{
    if (m_dropped || !m_text)
        return {};
    m_text->Trim();
    const std::string_view bytes = m_text->View();
    return SharedText::Within(std::move(m_text), bytes);
}

void PageText::End(Ending ending)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_ending == Ending::Arriving)
        m_ending = ending;
    m_readable.notify_one();
}

bool PageText::Whole()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_ending == Ending::Whole;
}

bool PageText::GaveUpShownText()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_ending == Ending::GivenUp && m_ready > 0;
}

PageText::Shown PageText::WaitForMore(std::size_t seen)
{
    constexpr std::size_t kShowBytes = std::size_t{1} << 20;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_readerWants = seen + kShowBytes;
    m_readable.wait(lock, [&] { return m_ready >= m_readerWants || m_ending != Ending::Arriving; });
    m_readerWants = SIZE_MAX;
    return Shown{m_shown, m_ready, m_ending};
}

bool PageText::haveText()
{
    if (!m_text && !m_dropped) {
        try {
            // One byte more than the parser takes, so that a text that fills
            // the room exactly is still known to be whole.
            m_text = std::make_shared<ReservedBuffer>(THTMLKeyParser::kMaxTextLength + 1);
        } catch (const std::bad_alloc &) {
            return false;
        }
    }
    return m_text != nullptr;
}

bool PageText::keep(std::string_view block)
{
    if (!haveText())
        return false;
    const bool inRoom = block.data() == m_text->Room().data();
    return (inRoom ? m_text->Commit(block.size()) : m_text->Append(block)) &&
           m_text->Size() <= THTMLKeyParser::kMaxTextLength;
}

// The bytes go out a megabyte or more at a time, into room the file system
// sets aside ahead of them: a page costs the system less to store that way
// than in the pieces it arrives in.
void PageText::writeBehind(NewPrivateFile &file, const char *bytes)
{
    constexpr std::size_t kWriteBytes = std::size_t{1} << 20;
    constexpr std::size_t kRoomAhead = std::size_t{32} << 20;
    std::size_t written = 0;
    for (;;) {
        std::size_t ready = 0;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_writerWants = written + kWriteBytes;
            m_writable.wait(lock, [&] { return m_ready >= m_writerWants || m_stopping; });
            m_writerWants = SIZE_MAX;
            ready = m_ready;
            if (ready == written)
                return;
        }
        try {
            if (ready > kWriteBytes)
                file.ReserveRoom((ready / kRoomAhead + 1) * kRoomAhead);
            file.Write(std::string_view(bytes + written, ready - written));
        } catch (...) {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_failure = std::current_exception();
            return;
        }
        written = ready;
    }
}

void PageText::stopWriting()
{
    if (!m_writer.joinable())
        return;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        m_writable.notify_one();
    }
    m_writer.join();
}

void PageText::throwWriteFailure()
{
    std::exception_ptr failure;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        failure = std::exchange(m_failure, nullptr);
    }
    if (failure)
        std::rethrow_exception(failure);
}

bool ArrivingText::More()
{
    const PageText::Shown shown = m_page.WaitForMore(m_size);
    if (shown.ending == PageText::Ending::Lost || shown.ending == PageText::Ending::GivenUp)
        throw TextEnded{};
    if (shown.size <= m_size)
        return false;
    m_text = shown.text;
    m_size = shown.size;
    return true;
}

} // namespace ardvane
