#include "app/linkhandover.h"

#include <utility>

namespace ardvane {

LinkHandOver::LinkHandOver(std::function<void(Batch &)> deliver, Guard guard, QObject *parent)
    : QObject(parent), m_deliver(std::move(deliver)), m_guard(std::move(guard))
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(kFlushDelayMs);
    connect(&m_timer, &QTimer::timeout, this, &LinkHandOver::flushWhenDueGuarded);
}

LinkHandOver::~LinkHandOver()
{
    close();
}

void LinkHandOver::push(const SharedText &text, std::string_view link)
{
    // A place and a length of 32 bits each reach every link of a text the
    // parser takes.
    const bool refers = text.Holds(link) && text.size <= UINT32_MAX;
    std::unique_lock lock(m_mutex);
    m_notFull.wait(lock, [this] {
        return m_closed || m_dropping ||
               (m_pendingLinks < kCapacity && m_pendingCopies < kCopiedCapacity);
    });
    if (m_closed || m_dropping)
        return;
    // A chunk holds links of one kind: all in one text, or all copies.
    const bool fits = !m_pending.empty() && m_pending.back().Count() < kChunkLinks &&
                      (refers ? m_pending.back().text.data == text.data : !m_pending.back().text);
    if (!fits) {
        m_pending.emplace_back();
        if (refers)
            m_pending.back().text = text;
    }
    LinkChunk &chunk = m_pending.back();
    if (refers && text.size > chunk.text.size)
        chunk.text = text;
    if (refers)
        chunk.spans.push_back(LinkSpan{static_cast<std::uint32_t>(link.data() - text.data.get()),
                                       static_cast<std::uint32_t>(link.size())});
    else
        chunk.copies.Add(link);
    const std::size_t waiting = ++m_pendingLinks;
    if (!refers)
        ++m_pendingCopies;
    // The first link of a batch starts the timer; a full batch is shown at
    // once. Either way a single request is outstanding at a time. Held back,
    // the links wait for the word (settle).
    if (m_holding)
        return;
    if (waiting == 1 || (waiting >= kFlushBatch && !m_flushPosted)) {
        const bool now = waiting >= kFlushBatch;
        m_flushPosted = m_flushPosted || now;
        lock.unlock();
        scheduleFlush(now);
    }
}

LinkHandOver::Batch LinkHandOver::takePending()
{
    m_pendingLinks = 0;
    m_pendingCopies = 0;
    return std::exchange(m_pending, Batch());
}

void LinkHandOver::holdBack()
{
    const std::lock_guard lock(m_mutex);
    m_holding = true;
    m_dropping = false;
}

void LinkHandOver::settle(bool keep)
{
    bool show = false;
    {
        const std::lock_guard lock(m_mutex);
        if (!m_holding)
            return;
        m_holding = false;
        if (!keep) {
            m_dropping = true;
            takePending();
        }
        show = m_pendingLinks > 0 && !m_closed;
        m_flushPosted = m_flushPosted || show;
    }
    m_notFull.notify_all();
    // What was held is shown at once: it has waited already.
    if (show)
        scheduleFlush(true);
}

void LinkHandOver::endHold()
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_holding) {
            takePending();
        }
        m_holding = false;
        m_dropping = false;
    }
    m_notFull.notify_all();
}

void LinkHandOver::scheduleFlush(bool now)
{
    if (now)
        QMetaObject::invokeMethod(this, &LinkHandOver::flushWhenDueGuarded, Qt::QueuedConnection);
    else
        QMetaObject::invokeMethod(&m_timer, qOverload<>(&QTimer::start), Qt::QueuedConnection);
}

void LinkHandOver::flushWhenDueGuarded()
{
    m_guard([this] { flushWhenDue(); });
}

void LinkHandOver::flushWhenDue()
{
    if (m_sinceDelivery.isValid()) {
        const qint64 wait = 2 * m_lastDeliveryMs - m_sinceDelivery.elapsed();
        if (wait > 0) {
            // The request stays outstanding until the timer delivers, so the
            // worker does not ask again meanwhile.
            m_timer.start(int(std::min<qint64>(wait, 1000)));
            return;
        }
    }
    flush();
}

void LinkHandOver::flush()
{
    Batch batch;
    {
        std::lock_guard lock(m_mutex);
        // Held-back links wait for the word, which asks for a flush itself.
        if (m_holding)
            return;
        m_flushPosted = false;
        if (m_closed)
            return;
        batch = takePending();
    }
    m_notFull.notify_all();
    m_timer.stop();
    if (batch.empty())
        return;
    QElapsedTimer took;
    took.start();
    m_deliver(batch);
    m_lastDeliveryMs = took.elapsed();
    m_sinceDelivery.start();
}

void LinkHandOver::close()
{
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        takePending();
    }
    m_notFull.notify_all();
}

} // namespace ardvane
