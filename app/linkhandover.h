#pragma once
// Hands found links from the scan worker to the user-interface thread.
//
// One queued call per link costs seconds for a large page and freezes the
// window, so links travel in batches: the worker appends to a bounded queue
// and the user-interface thread takes everything that waits in one go, about
// kFlushDelayMs after the first link of a batch or as soon as kFlushBatch
// links wait. Batches are never taken closer together than twice the time
// the last one took, so that on a slow machine the window still gets at
// least two thirds of its time for the user. Order and completeness are
// kept; the worker waits while the queue is full, so it never outruns
// memory. A link that lies in the text the parser analyses travels as its
// place and length in that text, which the batch shares (SharedText): the
// link is never copied, however long it is, and the list's items refer into
// the same text. Texts that begin at the same byte are one text seen as it
// grew (a page analysed while it arrives): a chunk keeps the longest. The
// waiting links gather in chunks of kChunkLinks links that the link list
// takes over whole, so that taking a batch costs the user-interface thread
// no copy, and a chunk that grows while the worker holds the queue's lock
// never grows large enough to keep the other thread waiting.

#include "app/linklistmodel.h"
#include "core/base/sharedtext.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string_view>
#include <vector>

namespace ardvane {

class LinkHandOver : public QObject
{
    Q_OBJECT

public:
    // Longest a found link waits before it is shown.
    static constexpr int kFlushDelayMs = 50;
    // A batch this large is shown at once, without waiting for the timer.
    static constexpr std::size_t kFlushBatch = 10000;
    // The worker waits while this many links wait to be shown, or this many
    // copied ones: it bounds the memory in flight and the window's pause for
    // one batch. A link that refers into the analysed text is 8 bytes on its
    // way and costs some 35 ns to show (a full queue: a pause of about
    // 35 ms), so that the analysis of a page of a million links need not wait
    // for the window, which takes batches no closer together than twice
    // their time; a copy costs several times as much.
    static constexpr std::size_t kCapacity = 1000000;
    static constexpr std::size_t kCopiedCapacity = 100000;
    // Links per chunk of the queue.
    static constexpr int kChunkLinks = 8192;

    // A batch: the links in chunks, in order.
    using Batch = std::vector<LinkChunk>;
    // Runs a slot of this object and catches whatever it lets through (the
    // window's guard): nothing is thrown into Qt's event loop.
    using Guard = std::function<void(const std::function<void()> &slot)>;

    // `deliver` runs on the thread of this object (the user-interface
    // thread) with each batch, in order; it may take the chunks' storage.
    // When the timer or a full batch calls for a delivery, the event loop
    // runs it through `guard`, which must not be empty; a direct call of
    // flush() lets a failure of `deliver` through to its caller.
    LinkHandOver(std::function<void(Batch &)> deliver, Guard guard, QObject *parent = nullptr);
    ~LinkHandOver() override;

    // Worker side: queues `link`, by its place in `text` when it lies
    // there (a copy of `text` then comes with the batch and keeps it alive),
    // otherwise as a copy of its bytes. Blocks while the queue is full.
    // After close() it drops the link.
    void push(const SharedText &text, std::string_view link);
    // The same for a link that comes without its text: a copy is queued.
    void push(std::string_view link) { push(SharedText(), link); }

    // Worker side: the links pushed from now on are held back, not shown,
    // until settle() says whether they count (a page analysed while it still
    // arrives may yet fail). While held they fill the queue as ever, and a
    // full queue makes push() wait for the word.
    void holdBack();
    // Any thread: the word on the links held back. With `keep` they go on to
    // the list, as any pushed later do; otherwise they are dropped, and so is
    // every link pushed until endHold(). Only the first word counts.
    void settle(bool keep);
    // Worker side, once it has pushed the last link of what it held back:
    // links held back without a word are dropped, and those pushed from now
    // on are shown as ever.
    void endHold();

    // User-interface side: delivers everything that waits now.
    void flush();

    // User-interface side: from now on nothing is delivered any more and
    // pushes return at once; a worker blocked in push() is released.
    void close();

private:
    // Empties the queue, under the lock, and returns what waited.
    Batch takePending();
    void scheduleFlush(bool now);
    // The slot of the timer and of a full batch: flushWhenDue through the guard.
    void flushWhenDueGuarded();
    // A flush asked for by the timer or by a full batch: delivers now, or
    // later when the last delivery was too recent.
    void flushWhenDue();

    std::function<void(Batch &)> m_deliver;
    Guard m_guard;
    QTimer m_timer;
    // When the last delivery ended, and how long it took.
    QElapsedTimer m_sinceDelivery;
    qint64 m_lastDeliveryMs = 0;
    std::mutex m_mutex;
    std::condition_variable m_notFull;
    Batch m_pending;
    std::size_t m_pendingLinks = 0;
    std::size_t m_pendingCopies = 0;
    bool m_flushPosted = false;
    bool m_closed = false;
    // Pushed links are held back (holdBack), or dropped (settle(false)
    // until endHold).
    bool m_holding = false;
    bool m_dropping = false;
};

} // namespace ardvane
