#pragma once
// A fetched page's CR LF text as it is written (runscan.h, steps 1 to 5):
// kept in memory, as the text to analyse (it is exactly the scratch file's
// bytes: CR LF lines, no NUL), so that the file need not be read back, and
// written to the scratch file from there by a thread of its own, behind the
// receiving, so that the writing does not hold the receiving up. The text
// never moves once written (a copy, or a buffer that grows by doubling,
// would hold it twice for a moment), and the line writer may write straight
// into its room (Room), so that it is not copied on its way in either.
//
// The file is created on the receiving thread, with the first bytes, as
// ever; a write that fails is thrown on the receiving thread at the next
// block or at Finish, and nothing more is written, as when the receiving
// wrote the file itself. The text is given up, and the rest of the page
// written straight to the file, when its room cannot be set aside or the
// page is longer than the parser takes (the file read back then tells so).
//
// An analysis may read the text while it arrives, on a thread of its own
// (ArrivingText): it is shown the bytes as far as they have been written,
// and then how the text ended. Everything else is the receiving thread's.

#include "core/base/memoryadvice.h"
#include "core/base/sharedtext.h"
#include "core/parser/textsource.h"
#include "scan/scratchwriter.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <thread>

namespace ardvane {

class PageText
{
public:
    // `scratch` must outlive the text.
    explicit PageText(ScratchWriter &scratch) : m_scratch(scratch) {}
    // Waits for the writing thread.
    ~PageText();
    PageText(const PageText &) = delete;
    PageText &operator=(const PageText &) = delete;

    // The next block of the text, in memory and (behind it) in the file.
    // Throws what writing the file has thrown since the last call.
    void Add(std::string_view block);
    // Where the line writer may put its next block: the text's room, so
    // that a block joins the text without a copy; nothing once the text is
    // given up.
    std::span<char> Room();

    // Every block has come (or the fetch failed): waits until the file
    // holds every byte kept, and lets a write's failure through.
    void Finish();
    // Finish, then: the unused room is given back (an analysis reads only
    // the bytes shown) and the text is whole.
    void Complete();
    // The whole text, when it was kept: handed over, its unused room given
    // back. Empty when it was given up, or when no byte came.
    SharedText Take();

    // How the text ended, for the analysis that reads it while it arrives.
    enum class Ending {
        Arriving, // not yet: more may come
        Whole,    // every byte has come and is shown
        Lost,     // the page did not come (the fetch or the scratch file failed)
        GivenUp,  // the text could not be kept; the page goes on into the file
    };
    // The receiving thread: the text has ended as `ending` says. The first
    // word stays.
    void End(Ending ending);
    // Whether the text came whole and was shown to the end.
    bool Whole();
    // Whether bytes of the text were shown before it was given up: the
    // finds made in them are not the page's.
    bool GaveUpShownText();

    // The text as the analysis sees it: the bytes written so far, the room
    // that holds them (shared, never moving), and how the text ended.
    struct Shown
    {
        std::shared_ptr<const ReservedBuffer> text;
        std::size_t size = 0;
        Ending ending = Ending::Arriving;
    };
    // The analysing thread: waits until a megabyte more than `seen` bytes
    // is shown, or the text has ended. (Its finds count only once the page
    // has come: it need not follow the page closer than that, and it is
    // woken some sixty times for a page of sixty megabytes, not a thousand.)
    Shown WaitForMore(std::size_t seen);

private:
    // The text's room, made with the first bytes; false when it cannot be
    // set aside.
    bool haveText();
    // Appends `block` to the text (a block written into its Room() only
    // joins it); false when the text cannot hold it.
    bool keep(std::string_view block);
    // The writing thread: writes the bytes kept, from `bytes` on, as they
    // come, until told to stop and every byte is written, or a write fails.
    void writeBehind(NewPrivateFile &file, const char *bytes);
    void stopWriting();
    void throwWriteFailure();

    ScratchWriter &m_scratch;
    std::shared_ptr<ReservedBuffer> m_text;
    bool m_dropped = false;
    bool m_writeHere = false; // no writing thread could be started
    std::thread m_writer;
    std::mutex m_mutex;
    // The writing thread waits on the first, the analysis on the second.
    std::condition_variable m_writable;
    std::condition_variable m_readable;
    // Guarded by m_mutex: the bytes of the text that may be written and
    // read, the text that holds them, how many the writing thread and the
    // analysis wait for (SIZE_MAX: none), the end of the writing, how a write
    // failed, and how the text ended.
    std::size_t m_ready = 0;
    std::size_t m_writerWants = SIZE_MAX;
    std::size_t m_readerWants = SIZE_MAX;
    std::shared_ptr<const ReservedBuffer> m_shown;
    bool m_stopping = false;
    std::exception_ptr m_failure;
    Ending m_ending = Ending::Arriving;
};

// Ends, on the analysing thread, the analysis of a page whose text will not
// come whole: its fetch failed, or its text could not be kept.
struct TextEnded
{
};

// The page's text as it arrives (PageText), for an analysis beside the
// fetch: the bytes shown so far, from the text's start, which stay where
// they are and stay held, so that the finds may refer into them. More()
// throws TextEnded when the text will not come whole.
class ArrivingText : public TextSource
{
public:
    explicit ArrivingText(PageText &page) : m_page(page) {}

    std::string_view Held() const override
    {
        return m_text ? std::string_view(m_text->Data(), m_size) : std::string_view();
    }
    std::size_t First() const override { return 0; }
    bool More() override;
    SharedText Shared() const override
    {
        return m_text ? SharedText::Within(m_text, Held()) : SharedText();
    }

private:
    PageText &m_page;
    std::shared_ptr<const ReservedBuffer> m_text;
    std::size_t m_size = 0;
};

} // namespace ardvane
