#pragma once
// The thread component: starts worker threads that run one body, carries
// their hand-overs out on the user-interface thread, shows a failure that
// escapes a body in its owner's failure box there, and on release waits for
// every worker. It uses Qt Core only: the box itself is the owner's.
//
// The component lives on the user-interface thread; every member function
// except the static ones is called there. A worker talks to that thread only
// through hand-overs it waits for (Synchronize, the failure box, its end
// notice). They are queued in the component's own list and carried out by the
// event loop, or by the release itself while it waits, so that nothing else of
// a window being torn down runs meanwhile.

#include <QObject>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace ardvane {

// The body of a worker: `Sender` is the component, `Params` the pointer that
// was given to StartThread.
using TNotifyParamsEvent = std::function<void(QObject *Sender, void *Params)>;

// Shows a failure to the user: a box with this title and text that returns
// once it has been closed. Called on the user-interface thread.
using TFailureBoxEvent = std::function<void(const QString &title, const QString &text)>;

// The failure box's text: "Exception <className> in module <moduleName> at
// <address>.\r\n<message><full stop>\r\n", the address as upper-case
// hexadecimal digits filling a pointer's width, the full stop only when the
// message does not already end with one. The component passes the failure's
// ExceptAddr, which names the file and line that raised it
// (core/base/exceptions.h).
QString FailureBoxText(const char *className, const QString &moduleName, const void *address,
                       const std::string &message);

class TThreadRunner : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool Exclusive READ Exclusive WRITE SetExclusive)
    Q_PROPERTY(bool RunOnCreate READ RunOnCreate WRITE SetRunOnCreate)
    Q_PROPERTY(bool FreeOnTerminate READ FreeOnTerminate WRITE SetFreeOnTerminate)

public:
    // Idle: no worker, Exclusive, RunOnCreate and FreeOnTerminate set, no body,
    // no failure box.
    explicit TThreadRunner(QObject *parent = nullptr);
    // The release: calls Terminate, then waits until every worker has sent its
    // end notice, carrying out their hand-overs meanwhile (about 1 ms per
    // wait), and finally joins every thread it started. An owner releases it
    // before anything its workers' hand-overs touch, and never from inside one
    // of its own hand-overs (that one could never finish).
    ~TThreadRunner() override;

    TThreadRunner(const TThreadRunner &) = delete;
    TThreadRunner &operator=(const TThreadRunner &) = delete;

    // When set, StartThread starts nothing while a worker is running.
    bool Exclusive() const { return m_exclusive; }
    void SetExclusive(bool value) { m_exclusive = value; }
    // When set, a new worker runs its body at once; otherwise it waits for
    // Resume (or for Terminate, which ends it without running the body).
    bool RunOnCreate() const { return m_runOnCreate; }
    void SetRunOnCreate(bool value) { m_runOnCreate = value; }
    // When set, a worker object releases itself when its thread ends;
    // otherwise it is kept until the component is released.
    bool FreeOnTerminate() const { return m_freeOnTerminate; }
    void SetFreeOnTerminate(bool value) { m_freeOnTerminate = value; }
    // The body of every worker, called on the worker's thread.
    const TNotifyParamsEvent &OnExecute() const { return m_onExecute; }
    void SetOnExecute(TNotifyParamsEvent handler) { m_onExecute = std::move(handler); }
    // Called on the user-interface thread after a worker's end notice has
    // been carried out (ThreadCount already lowered), however its body
    // ended: the owner's place to undo what it showed for the run. A failure
    // it lets through is dropped.
    const std::function<void()> &OnThreadEnded() const { return m_onThreadEnded; }
    void SetOnThreadEnded(std::function<void()> handler) { m_onThreadEnded = std::move(handler); }
    // The box in which a failure that escapes a body is shown, with the title
    // "Application Error" and the text of FailureBoxText; the owner supplies
    // it (the window a message box, tests a recorder). Without one (none set,
    // or an empty function) the failure is written to standard error as
    // "Application Error: " and that text, so that it is never lost silently.
    void SetFailureBox(TFailureBoxEvent box);

    // Starts a worker whose body gets `Params`. Returns the new worker's
    // thread identifier (never 0), or 0 when it starts nothing: Exclusive is
    // set and a worker is running, or no OnExecute is assigned. Rethrows
    // std::system_error when the system cannot create a thread.
    std::uint32_t StartThread(void *Params);
    // Lets a worker created with RunOnCreate unset run its body. Returns false
    // when no live worker has that identifier.
    bool Resume(std::uint32_t threadId);
    // Sets the stop request of every live worker (a body sees it through
    // CurrentStopToken). A worker still waiting for Resume ends unrun.
    void Terminate();

    // The count of running workers: raised by StartThread, lowered when a
    // worker's end notice has been carried out.
    int ThreadCount() const { return m_threadCount; }
    // True while ThreadCount is above 0.
    bool OneThreadIsRunning() const { return m_threadCount > 0; }

    // Runs `method` on the user-interface thread and waits until it has
    // returned; a failure it throws is rethrown here. From a worker of a
    // TThreadRunner it goes through that component's hand-overs; on the
    // application's own thread it runs at once; from any other thread it is
    // queued to the application object.
    static void Synchronize(const std::function<void()> &method);
    // The stop request of the calling worker; a token that never stops on any
    // thread that is not a worker of a TThreadRunner.
    static std::stop_token CurrentStopToken();

private:
    class Worker;
    struct HandOver;

    // The worker whose body runs on the calling thread, if any.
    static thread_local Worker *s_currentWorker;

    // Queues a hand-over from a worker thread and waits until it has been
    // carried out on this component's thread.
    void handOver(HandOver &item);
    // Carries out every queued hand-over, one at a time, in queue order.
    Q_INVOKABLE void runHandOvers();
    // The end notice of `worker`, on this component's thread.
    void finishWorker(Worker *worker);
    // Shows the failure box for a failure that escaped a body.
    void showFailure(const QString &text);
    // Joins threads whose workers have sent their end notice.
    void joinEndedThreads();

    bool m_exclusive = true;
    bool m_runOnCreate = true;
    bool m_freeOnTerminate = true;
    TNotifyParamsEvent m_onExecute;
    std::function<void()> m_onThreadEnded;
    TFailureBoxEvent m_failureBox;
    int m_threadCount = 0;

    // Guards m_liveWorkers.
    std::mutex m_lock;
    std::list<Worker *> m_liveWorkers;

    // Guards the hand-over queue and each hand-over's done flag.
    std::mutex m_handOverLock;
    std::condition_variable m_handOverQueued;
    std::list<HandOver *> m_handOvers;

    // Threads of workers that have ended, joined on the next start or on release.
    std::vector<std::thread> m_endedThreads;
    // Ended workers that do not release themselves (FreeOnTerminate unset).
    std::vector<std::unique_ptr<Worker>> m_keptWorkers;
};

} // namespace ardvane
