#include "qt/thread/threadrunner.h"

#include "core/base/exceptions.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <exception>
#include <future>
#include <unistd.h>

namespace ardvane {

namespace {

const QString failureBoxTitle = QStringLiteral("Application Error");

// The name of the program's file, as the failure box calls the module.
QString moduleName()
{
    if (QCoreApplication::instance())
        return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    return QString::fromLocal8Bit(program_invocation_short_name);
}

} // namespace

QString FailureBoxText(const char *className, const QString &moduleName, const void *address,
                       const std::string &message)
{
    const int digits = static_cast<int>(sizeof(void *) * 2);
    const QString position = QString::number(reinterpret_cast<quintptr>(address), 16)
                                 .toUpper()
                                 .rightJustified(digits, QLatin1Char('0'));
    const QString fullStop =
        !message.empty() && message.back() == '.' ? QString() : QStringLiteral(".");
    // One multi-argument arg(): a "%1" inside the message stays as it is.
    return QStringLiteral("Exception %1 in module %2 at %3.\r\n%4%5\r\n")
        .arg(QString::fromLatin1(className), moduleName, position, QString::fromStdString(message),
             fullStop);
}

// One hand-over: a function to run on the component's thread, and the
// worker's wait for it. `done` and `failure` are guarded by the component's
// hand-over lock.
struct TThreadRunner::HandOver
{
    explicit HandOver(std::function<void()> function) : method(std::move(function)) {}

    std::function<void()> method;
    std::exception_ptr failure;
    bool done = false;
    std::condition_variable finished;
};

// One run: the body with its sender and parameter, the stop request, and the
// gate that holds the body back until the worker is let run.
class TThreadRunner::Worker
{
public:
    Worker(TThreadRunner *owner, TNotifyParamsEvent handler, void *parameter, bool freeSelf)
        : runner(owner), body(std::move(handler)), params(parameter), freeOnTerminate(freeSelf)
    {}

    // Opens the gate.
    void resume()
    {
        std::lock_guard lock(gateLock);
        resumed = true;
        gate.notify_all();
    }

    // The worker's thread: publishes its identifier, waits at the gate, runs
    // the body unless stopped, shows an escaping failure of our kind, sends
    // the end notice and, when asked to, releases the worker.
    static void run(Worker *self, std::promise<std::uint32_t> identifier);

    TThreadRunner *const runner;
    TNotifyParamsEvent body;
    void *const params;
    const bool freeOnTerminate;
    std::stop_source stopSource;
    std::uint32_t threadId = 0;
    // Moved to the component by the end notice, which joins it later.
    std::thread thread;

private:
    std::mutex gateLock;
    std::condition_variable_any gate;
    bool resumed = false;
};

thread_local TThreadRunner::Worker *TThreadRunner::s_currentWorker = nullptr;

void TThreadRunner::Worker::run(Worker *self, std::promise<std::uint32_t> identifier)
{
    s_currentWorker = self;
    identifier.set_value(static_cast<std::uint32_t>(gettid()));

    const std::stop_token stop = self->stopSource.get_token();
    {
        std::unique_lock lock(self->gateLock);
        // Returns early, unresumed, when the stop request is set.
        self->gate.wait(lock, stop, [self] { return self->resumed; });
    }

    TThreadRunner *const runner = self->runner;
    if (!stop.stop_requested()) {
        try {
            self->body(runner, self->params);
        } catch (const Exception &failure) {
            HandOver box([&] {
                runner->showFailure(FailureBoxText(failure.ClassName(), moduleName(),
                                                   failure.ExceptAddr(), failure.Message()));
            });
            try {
                runner->handOver(box);
            } catch (...) {
                // A box that fails cannot be shown either; the run ends all the same.
            }
        } catch (...) {
            // Failures of other kinds end the body without a word.
        }
    }
    // Whatever the body holds is released here, before the end notice, so
    // that nothing of it outlives the component's wait.
    self->body = nullptr;

    const bool freeSelf = self->freeOnTerminate;
    HandOver endNotice([runner, self] { runner->finishWorker(self); });
    runner->handOver(endNotice);
    // From here on the component may be gone: touch nothing of it.
    s_currentWorker = nullptr;
    if (freeSelf)
        delete self;
}

TThreadRunner::TThreadRunner(QObject *parent) : QObject(parent) {}

TThreadRunner::~TThreadRunner()
{
    Terminate();
    while (m_threadCount > 0) {
        runHandOvers();
        if (m_threadCount == 0)
            break;
        std::unique_lock lock(m_handOverLock);
        m_handOverQueued.wait_for(lock, std::chrono::milliseconds(1),
                                  [this] { return !m_handOvers.empty(); });
    }
    joinEndedThreads();
    m_keptWorkers.clear();
}

void TThreadRunner::SetFailureBox(TFailureBoxEvent box)
{
    m_failureBox = std::move(box);
}

std::uint32_t TThreadRunner::StartThread(void *Params)
{
    if (m_exclusive && m_threadCount > 0)
        return 0;
    if (!m_onExecute)
        return 0;
    joinEndedThreads();

    ++m_threadCount;
    auto worker = std::make_unique<Worker>(this, m_onExecute, Params, m_freeOnTerminate);
    std::promise<std::uint32_t> identifier;
    std::future<std::uint32_t> published = identifier.get_future();
    try {
        worker->thread = std::thread(&Worker::run, worker.get(), std::move(identifier));
    } catch (...) {
        --m_threadCount;
        throw;
    }
    // The thread publishes its identifier before it waits at the gate, so
    // this wait is short and never depends on this thread.
    worker->threadId = published.get();

    Worker *const started = worker.release();
    {
        std::lock_guard lock(m_lock);
        m_liveWorkers.push_back(started);
    }
    if (m_runOnCreate)
        started->resume();
    return started->threadId;
}

bool TThreadRunner::Resume(std::uint32_t threadId)
{
    std::lock_guard lock(m_lock);
    for (Worker *worker : m_liveWorkers) {
        if (worker->threadId == threadId) {
            worker->resume();
            return true;
        }
    }
    return false;
}

void TThreadRunner::Terminate()
{
    std::lock_guard lock(m_lock);
    for (Worker *worker : m_liveWorkers)
        worker->stopSource.request_stop();
}

void TThreadRunner::Synchronize(const std::function<void()> &method)
{
    if (Worker *worker = s_currentWorker) {
        HandOver item(method);
        worker->runner->handOver(item);
        return;
    }
    QCoreApplication *application = QCoreApplication::instance();
    if (!application || QThread::currentThread() == application->thread()) {
        method();
        return;
    }
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        application,
        [&] {
            try {
                method();
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure)
        std::rethrow_exception(failure);
}

std::stop_token TThreadRunner::CurrentStopToken()
{
    if (Worker *worker = s_currentWorker)
        return worker->stopSource.get_token();
    return {};
}

void TThreadRunner::handOver(HandOver &item)
{
    {
        std::lock_guard lock(m_handOverLock);
        m_handOvers.push_back(&item);
    }
    // Wakes the release if it is waiting; otherwise the event loop carries the
    // hand-over out. A wake-up still queued when the component is destroyed is
    // dropped with it.
    m_handOverQueued.notify_one();
    // Posted by name, so that no object of ours crosses the event queue: the
    // queue's own lock, which orders it, is invisible to a thread checker.
    QMetaObject::invokeMethod(this, "runHandOvers", Qt::QueuedConnection);

    std::unique_lock lock(m_handOverLock);
    item.finished.wait(lock, [&item] { return item.done; });
    if (item.failure)
        std::rethrow_exception(item.failure);
}

void TThreadRunner::runHandOvers()
{
    // One at a time, and the lock is not held while a hand-over runs: a
    // failure box opens an event loop of its own, which may come back here.
    for (;;) {
        HandOver *item = nullptr;
        {
            std::lock_guard lock(m_handOverLock);
            if (m_handOvers.empty())
                return;
            item = m_handOvers.front();
            m_handOvers.pop_front();
        }
        std::exception_ptr failure;
        try {
            item->method();
        } catch (...) {
            failure = std::current_exception();
        }
        // Notified under the lock: the worker cannot return and drop `item`
        // before this thread has let go of it.
        std::lock_guard lock(m_handOverLock);
        item->failure = failure;
        item->done = true;
        item->finished.notify_one();
    }
}

void TThreadRunner::finishWorker(Worker *worker)
{
    --m_threadCount;
    {
        std::lock_guard lock(m_lock);
        m_liveWorkers.remove(worker);
    }
    m_endedThreads.push_back(std::move(worker->thread));
    if (!worker->freeOnTerminate)
        m_keptWorkers.emplace_back(worker);
    // The worker waits for this notice and has no one left to report to: a
    // failure of the owner's hook ends here rather than ending the program.
    try {
        if (m_onThreadEnded)
            m_onThreadEnded();
    } catch (...) {
    }
}

void TThreadRunner::showFailure(const QString &text)
{
    if (m_failureBox) {
        m_failureBox(failureBoxTitle, text);
        return;
    }
    // No owner gave a box: the failure must not vanish all the same.
    std::fprintf(stderr, "%s: %s", qPrintable(failureBoxTitle), qPrintable(text));
    std::fflush(stderr);
}

void TThreadRunner::joinEndedThreads()
{
    // These threads have sent their end notice and only release their worker
    // object before they return, so the joins are short.
    for (std::thread &ended : m_endedThreads) {
        if (ended.joinable())
            ended.join();
    }
    m_endedThreads.clear();
}

} // namespace ardvane
