/*
 * Starts bodies on worker threads through TThreadRunner and checks what comes back to the
 * user-interface thread: hand-overs, failure boxes and end notices. The tests run on that thread,
 * so nothing queued for it is carried out until a test processes events or releases the component.
 * Bodies only note what they saw in the test's local variables; the assertions are made on the
 * test's thread, mostly after the run has ended. Semaphores hold a body at a known point where a
 * test depends on the timing.
 */
#include "qt/thread/threadrunner.h"

#include "core/base/exceptions.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <new>
#include <semaphore>
#include <source_location>
#include <stdexcept>
#include <unistd.h>

namespace ardvane {
namespace {

// Names each row of a parameterised test after its `name` field.
struct RowName
{
    // A template, so that one functor serves every row type here. googletest needs the names to be
    // unique within a suite and made of letters, digits or underscores.
    template <typename Row> std::string operator()(const ::testing::TestParamInfo<Row> &row) const
    {
        return row.param.name;
    }
};

// One call of the failure box: its two texts, and the state of the component and the thread at the
// moment of the call, which could not be found out afterwards.
struct ShownBox
{
    QString title;
    QString text;
    bool runUnderWay;
    bool onUiThread;
};

// Gives each test a new component whose failure box shows nothing and appends to `boxes` instead,
// so a test can count and read the failures.
class ThreadRunnerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        runner = std::make_unique<TThreadRunner>();
        // The box uses this plain pointer because runner.reset() empties the unique_ptr before it
        // destroys the component, and a box can still be shown during that destruction.
        TThreadRunner *const component = runner.get();
        runner->SetFailureBox([this, component](const QString &title, const QString &text) {
            boxes.push_back({title, text, component->OneThreadIsRunning(),
                             QThread::currentThread() == qApp->thread()});
        });
    }

    // Lets the event loop carry out hand-overs until the last end notice.
    bool waitUntilIdle()
    {
        // qWaitFor processes events while it waits and returns false after its default limit of
        // five seconds, so a run that never ends fails the test instead of blocking it.
        return QTest::qWaitFor([this] { return !runner->OneThreadIsRunning(); });
    }

    std::unique_ptr<TThreadRunner> runner;
    std::vector<ShownBox> boxes;
};

// No SetOnExecute call comes first, so there is nothing to run; the id 0 is how StartThread says
// that no worker was started.
TEST_F(ThreadRunnerTest, StartsNothingWithoutABody)
{
    EXPECT_EQ(runner->StartThread(nullptr), 0u);
    EXPECT_EQ(runner->ThreadCount(), 0);
    EXPECT_FALSE(runner->OneThreadIsRunning());
}

TEST_F(ThreadRunnerTest, BodyRunsOnItsOwnThreadWithSenderAndParams)
{
    std::atomic<std::uint32_t> bodyThreadId = 0;
    std::atomic<QThread *> bodyThread = nullptr;
    std::atomic<QObject *> sender = nullptr;
    std::atomic<void *> params = nullptr;
    runner->SetOnExecute([&](QObject *Sender, void *Params) {
        // The kernel's thread id, because that is what the id returned by StartThread is compared
        // with below.
        bodyThreadId = static_cast<std::uint32_t>(gettid());
        bodyThread = QThread::currentThread();
        sender = Sender;
        params = Params;
    });

    // Only the address is passed on, so the variable has to outlive the run; the wait below sees
    // to that.
    int parameter = 7;
    const std::uint32_t id = runner->StartThread(&parameter);
    ASSERT_NE(id, 0u);
    // Holds even if the body has already returned: the count falls when the end notice is carried
    // out, and no event has been processed yet.
    EXPECT_EQ(runner->ThreadCount(), 1);
    ASSERT_TRUE(waitUntilIdle());

    EXPECT_EQ(bodyThreadId, id);
    EXPECT_NE(bodyThread, qApp->thread());
    EXPECT_EQ(sender, runner.get());
    EXPECT_EQ(params, &parameter);
    EXPECT_TRUE(boxes.empty());
}

// One setting of SetExclusive and what two starts in a row lead to under it.
struct StartRow
{
    const char *name;
    bool exclusive;
    // Serves as the expected thread count, the number of permits released and the expected number
    // of runs.
    int runsFromTwoStarts;
};

class ThreadRunnerStartTest : public ThreadRunnerTest,
                              public ::testing::WithParamInterface<StartRow>
{
};

// Two quick starts while the first body is still busy.
TEST_P(ThreadRunnerStartTest, TwoQuickStarts)
{
    const StartRow row = GetParam();
    // Starts with no permits, so each body blocks in acquire(). The first is therefore surely
    // still busy at the second start, however fast the machine.
    std::counting_semaphore<2> proceed(0);
    std::atomic<int> runs = 0;
    runner->SetExclusive(row.exclusive);
    runner->SetOnExecute([&](QObject *, void *) {
        proceed.acquire();
        ++runs;
    });

    const std::uint32_t first = runner->StartThread(nullptr);
    const std::uint32_t second = runner->StartThread(nullptr);
    EXPECT_NE(first, 0u);
    if (row.exclusive) {
        // An exclusive component refuses the second start with 0 and does not put it off: the
        // count below stays at 1.
        EXPECT_EQ(second, 0u);
    } else {
        EXPECT_NE(second, 0u);
        EXPECT_NE(second, first);
    }
    EXPECT_EQ(runner->ThreadCount(), row.runsFromTwoStarts);

    // One permit for each started body. With fewer, a body would block for good and the wait would
    // time out.
    proceed.release(row.runsFromTwoStarts);
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(runs, row.runsFromTwoStarts);

    // Once the end notices have been carried out a start works again.
    EXPECT_NE(runner->StartThread(nullptr), 0u);
    proceed.release();
    ASSERT_TRUE(waitUntilIdle());
    // The third start adds one run: 1 + 1 = 2 in the exclusive row, 2 + 1 = 3 in the shared one.
    EXPECT_EQ(runs, row.runsFromTwoStarts + 1);
}

INSTANTIATE_TEST_SUITE_P(Rows, ThreadRunnerStartTest,
                         ::testing::Values(StartRow{"Exclusive", true, 1},
                                           StartRow{"Shared", false, 2}),
                         RowName());

// A run ends for the component when its notice is handled on the user-interface thread, not when
// the body returns. The test holds that gap open by spinning without processing events.
TEST_F(ThreadRunnerTest, RunIsUnderWayUntilItsEndNoticeIsCarriedOut)
{
    std::atomic<bool> returned = false;
    runner->SetOnExecute([&](QObject *, void *) { returned = true; });
    ASSERT_NE(runner->StartThread(nullptr), 0u);

    // No event is processed here, so the end notice is still queued.
    while (!returned)
        std::this_thread::yield();
    EXPECT_TRUE(runner->OneThreadIsRunning());
    // SetExclusive is not called, so this also checks that a component refuses a second start by
    // default.
    EXPECT_EQ(runner->StartThread(nullptr), 0u);

    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(runner->ThreadCount(), 0);
}

TEST_F(ThreadRunnerTest, SynchronizeRunsOnTheUiThreadInOrder)
{
    constexpr int handOvers = 50;
    // Plain vectors are enough: the user-interface thread writes them while the worker is blocked
    // in Synchronize, and the worker reads the size only after it returns.
    std::vector<int> order;
    std::vector<QThread *> threads;
    std::atomic<int> seenAfterReturn = 0;
    runner->SetOnExecute([&](QObject *, void *) {
        for (int i = 0; i < handOvers; ++i) {
            TThreadRunner::Synchronize([&, i] {
                order.push_back(i);
                threads.push_back(QThread::currentThread());
            });
            // The hand-over has been carried out when Synchronize returns.
            if (static_cast<int>(order.size()) == i + 1)
                ++seenAfterReturn;
        }
    });
    ASSERT_NE(runner->StartThread(nullptr), 0u);
    ASSERT_TRUE(waitUntilIdle());

    ASSERT_EQ(order.size(), std::size_t(handOvers));
    for (int i = 0; i < handOvers; ++i) {
        EXPECT_EQ(order[i], i);
        EXPECT_EQ(threads[i], qApp->thread());
    }
    // Each of the 50 rounds counts once if its own entry was there on return. A hand-over that was
    // merely queued would leave the size short and the sum below 50.
    EXPECT_EQ(seenAfterReturn, handOvers);
}

// The exception is thrown on the user-interface thread and must reach the worker's own catch, by
// its base class. As the body handles it, the run counts as a success and no box appears.
TEST_F(ThreadRunnerTest, SynchronizeRethrowsOnTheWorker)
{
    std::atomic<bool> caught = false;
    runner->SetOnExecute([&](QObject *, void *) {
        try {
            TThreadRunner::Synchronize([] { throw InvalidInteger("x"); });
        } catch (const EConvertError &) {
            caught = true;
        }
    });
    ASSERT_NE(runner->StartThread(nullptr), 0u);
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_TRUE(caught);
    EXPECT_TRUE(boxes.empty());
}

// With no worker involved, Synchronize must call the function directly, since queueing it and
// waiting would block the very thread that has to carry it out. The stop token has no stop state
// behind it.
TEST_F(ThreadRunnerTest, OutsideAWorker)
{
    bool ran = false;
    TThreadRunner::Synchronize([&] { ran = true; });
    EXPECT_TRUE(ran) << "on the user-interface thread the function runs at once";
    EXPECT_FALSE(TThreadRunner::CurrentStopToken().stop_possible());
}

// The input of one box text and the exact result. The address is a number here, so that a row can
// spell it out, and is turned into a pointer in the test.
struct TextRow
{
    const char *name;
    const char *className;
    quintptr address;
    std::string message;
    const char *expected;
};

class FailureBoxTextTest : public ::testing::TestWithParam<TextRow>
{
};

TEST_P(FailureBoxTextTest, Formats)
{
    static_assert(sizeof(void *) == 8, "the rows spell 64-bit addresses");
    const TextRow &row = GetParam();
    // The made-up addresses only have to be printed: 0x4a2b10 becomes 00000000004A2B10, sixteen
    // upper-case digits with leading zeros.
    EXPECT_EQ(FailureBoxText(row.className, QStringLiteral("ardvane"),
                             reinterpret_cast<const void *>(row.address), row.message),
              QString::fromUtf8(row.expected));
}

// The rows fix the closing full stop: "Stream write error." keeps its one, "Gone!" becomes
// "Gone!." and an empty message becomes a lone ".". The row with '%1%2' would catch placeholders
// in the message being filled in by a later QString::arg().
INSTANTIATE_TEST_SUITE_P(
    Rows, FailureBoxTextTest,
    ::testing::Values(
        TextRow{"CreateError", "EFCreateError", 0x4a2b10,
                "Cannot create file \"/root/.cache/tmp.html\". Permission denied",
                "Exception EFCreateError in module ardvane at 00000000004A2B10.\r\n"
                "Cannot create file \"/root/.cache/tmp.html\". Permission denied.\r\n"},
        TextRow{"EndsWithFullStop", "EWriteError", 0x1, "Stream write error.",
                "Exception EWriteError in module ardvane at 0000000000000001.\r\n"
                "Stream write error.\r\n"},
        // Unlike the application's own box, any last character but '.' gets one.
        TextRow{"EndsWithMark", "Exception", 0x7fffdeadbeef, "Gone!",
                "Exception Exception in module ardvane at 00007FFFDEADBEEF.\r\nGone!.\r\n"},
        TextRow{"EmptyMessage", "EReadError", 0xffffffffffffffff, "",
                "Exception EReadError in module ardvane at FFFFFFFFFFFFFFFF.\r\n.\r\n"},
        TextRow{"PlaceholderInMessage", "EConvertError", 0x10,
                "'%1%2' is not a valid integer value",
                "Exception EConvertError in module ardvane at 0000000000000010.\r\n"
                "'%1%2' is not a valid integer value.\r\n"},
        TextRow{"Utf8Path", "EFOpenError", 0x20, "Cannot open file \"/tmp/\xc3\xa7\xc4\xb1\". x",
                "Exception EFOpenError in module ardvane at 0000000000000020.\r\n"
                "Cannot open file \"/tmp/\xc3\xa7\xc4\xb1\". x.\r\n"}),
    RowName());

// What a failing body raised, noted before it throws.
struct Raised
{
    std::string message;
    const void *address = nullptr;
};

// The expected class name and a function that raises the failure. A plain function pointer is
// enough because the lambdas in the rows capture nothing.
struct FailureRow
{
    const char *name;
    const char *className;
    void (*raise)(Raised &noted);
};

class ThreadRunnerFailureTest : public ThreadRunnerTest,
                                public ::testing::WithParamInterface<FailureRow>
{
};

// A template, so that `throw` copies the concrete class; through a reference to a base class the
// failure would lose its own type, and the box its class name.
template <typename Kind> [[noreturn]] void noteAndThrow(Raised &noted, const Kind &failure)
{
    noted.message = failure.Message();
    noted.address = failure.ExceptAddr();
    throw failure;
}

TEST_P(ThreadRunnerFailureTest, BoxShowsTheFailureWhileTheRunIsUnderWay)
{
    const FailureRow row = GetParam();
    // Needs no lock: the worker writes it before throwing, and the test reads it only after the
    // run has ended.
    Raised noted;
    runner->SetOnExecute([&](QObject *, void *) { row.raise(noted); });
    ASSERT_NE(runner->StartThread(nullptr), 0u);
    ASSERT_TRUE(waitUntilIdle());

    ASSERT_EQ(boxes.size(), 1u);
    const ShownBox &box = boxes.front();
    EXPECT_EQ(box.title, QStringLiteral("Application Error"));
    EXPECT_TRUE(box.onUiThread);
    EXPECT_TRUE(box.runUnderWay) << "the box is shown before the end notice";
    EXPECT_TRUE(box.text.startsWith(QStringLiteral("Exception %1 in module thread_test at ")
                                        .arg(QString::fromLatin1(row.className))))
        << box.text.toStdString();
    // Compares the whole text with one built from the noted message and address, so the thrown
    // copy must still carry the address of the original.
    EXPECT_EQ(box.text, FailureBoxText(row.className, QStringLiteral("thread_test"), noted.address,
                                       noted.message));
    EXPECT_TRUE(box.text.endsWith(QStringLiteral(".\r\n")));

    // The run has ended as usual: a new one starts.
    runner->SetOnExecute([](QObject *, void *) {});
    EXPECT_NE(runner->StartThread(nullptr), 0u);
    ASSERT_TRUE(waitUntilIdle());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ThreadRunnerFailureTest,
    ::testing::Values(FailureRow{"CreateError", "EFCreateError",
                                 [](Raised &noted) {
                                     noteAndThrow(noted, CannotCreateFile(
                                                             "/nonexistent/dir/tmp.html", ENOENT));
                                 }},
                      FailureRow{"WriteError", "EWriteError",
                                 [](Raised &noted) { noteAndThrow(noted, StreamWriteError()); }},
                      FailureRow{"OpenError", "EFOpenError",
                                 [](Raised &noted) {
                                     noteAndThrow(noted,
                                                  CannotOpenFile("/nonexistent/tmp.html", ENOENT));
                                 }}),
    RowName());

// A way to fail with something other than the component's own exception classes.
struct SilentRow
{
    const char *name;
    void (*fail)();
};

class ThreadRunnerSilentTest : public ThreadRunnerTest,
                               public ::testing::WithParamInterface<SilentRow>
{
};

// The exception must be stopped at the edge of the worker, as one that left a thread would end the
// process. `after` staying false shows that the body was really cut short, and the wait that the
// run still ended in order.
TEST_P(ThreadRunnerSilentTest, OtherFailuresEndTheBodyWithoutAWord)
{
    std::atomic<bool> after = false;
    const auto fail = GetParam().fail;
    runner->SetOnExecute([&](QObject *, void *) {
        fail();
        after = true;
    });
    ASSERT_NE(runner->StartThread(nullptr), 0u);
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_FALSE(after);
    EXPECT_TRUE(boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Rows, ThreadRunnerSilentTest,
                         ::testing::Values(SilentRow{"StandardError",
                                                     [] { throw std::runtime_error("lost"); }},
                                           SilentRow{"OutOfMemory", [] { throw std::bad_alloc(); }},
                                           SilentRow{"Integer", [] { throw 42; }}),
                         RowName());

// With the box taken away, the same text goes to standard error behind the title and a colon.
TEST_F(ThreadRunnerTest, WithoutABoxTheFailureIsWrittenToStandardError)
{
    runner->SetFailureBox(nullptr);
    runner->SetOnExecute([](QObject *, void *) { throw StreamWriteError(); });
    ::testing::internal::CaptureStderr();
    ASSERT_NE(runner->StartThread(nullptr), 0u);
    // The outcome is kept and checked only after the capture has ended, so a failed wait does not
    // leave the test with standard error still captured.
    const bool ended = waitUntilIdle();
    const QString written = QString::fromStdString(::testing::internal::GetCapturedStderr());
    ASSERT_TRUE(ended);
    EXPECT_TRUE(written.startsWith(
        QStringLiteral("Application Error: Exception EWriteError in module thread_test at ")))
        << written.toStdString();
    // The address between the two checked parts is not known here, so only the start and the end
    // are compared.
    EXPECT_TRUE(written.endsWith(QStringLiteral(".\r\nStream write error.\r\n")))
        << written.toStdString();
    // The run has ended as usual: a new one starts.
    EXPECT_NE(runner->StartThread(nullptr), 0u);
    ASSERT_TRUE(waitUntilIdle());
}

// Throws `failure`, noting the position of the call, which is where the
// failure was made too when it is made in the call's arguments.
template <typename Kind>
[[noreturn]] void throwNoting(const Kind &failure, std::source_location &noted,
                              std::source_location call = std::source_location::current())
{
    // A default argument is evaluated at the call, so `call` holds the line in the body and not
    // one in this helper. It is stored first, as nothing after the throw would run.
    noted = call;
    throw failure;
}

TEST_F(ThreadRunnerTest, TheBoxShowsWhereTheFailureWasRaised)
{
    // The same helper raised in two places of one body, chosen per run.
    std::atomic<int> place = 0;
    std::source_location raisedAt[2];
    runner->SetOnExecute([&](QObject *, void *) {
        if (place == 0)
            throwNoting(StreamWriteError(), raisedAt[0]);
        throwNoting(StreamWriteError(), raisedAt[1]);
    });
    // Place 0 comes twice, with place 1 between: runs 0 and 2 must agree and run 1 must differ.
    // That rules out both a fixed address and one that changes with each run.
    const int places[] = {0, 1, 0};
    for (const int p : places) {
        place = p;
        ASSERT_NE(runner->StartThread(nullptr), 0u);
        ASSERT_TRUE(waitUntilIdle());
    }

    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_NE(boxes[0].text, boxes[1].text) << "two places, two positions";
    EXPECT_EQ(boxes[0].text, boxes[2].text) << "one place, one position";
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        // Goes from the run to its place: run 2 has places[2] = 0 and so uses raisedAt[0], the
        // same as run 0.
        const std::source_location &line = raisedAt[places[i]];
        ASSERT_GT(line.line(), 0u);
        // CodePosition turns the noted source position into the address the box is expected to
        // show, so the text can be compared in full.
        EXPECT_EQ(boxes[i].text, FailureBoxText("EWriteError", QStringLiteral("thread_test"),
                                                CodePosition(line), "Stream write error"))
            << "run " << i << ": the position of line " << line.line();
    }
}

TEST_F(ThreadRunnerTest, SuspendedWorkerRunsOnResume)
{
    std::atomic<bool> ran = false;
    // The worker is created but holds back its body until Resume is called with its id.
    runner->SetRunOnCreate(false);
    runner->SetOnExecute([&](QObject *, void *) { ran = true; });

    const std::uint32_t id = runner->StartThread(nullptr);
    ASSERT_NE(id, 0u);
    EXPECT_FALSE(ran);
    // Only one worker exists, so the next number belongs to none; a wrong id must be refused and
    // leave the suspended worker alone.
    EXPECT_FALSE(runner->Resume(id + 1));
    EXPECT_TRUE(runner->Resume(id));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_TRUE(ran);
    EXPECT_FALSE(runner->Resume(id)) << "an ended worker is no longer live";
}

TEST_F(ThreadRunnerTest, KeptWorkersAreReleasedWithTheComponent)
{
    // Under the address sanitizer a worker that is never released shows as a leak.
    std::atomic<int> runs = 0;
    // Ended workers are now kept until the component goes, so three of them have piled up by the
    // time of the release.
    runner->SetFreeOnTerminate(false);
    runner->SetOnExecute([&](QObject *, void *) { ++runs; });
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(runner->StartThread(nullptr), 0u);
        // Each run is waited for, because the component is exclusive by default and would refuse
        // the next start.
        ASSERT_TRUE(waitUntilIdle());
    }
    runner.reset();
    EXPECT_EQ(runs, 3);
}

// The release: no event is processed between the start and the release, so
// whatever the worker hands over is carried out by the release itself.
TEST_F(ThreadRunnerTest, ReleaseCarriesOutTheHandOversOfARunningBody)
{
    constexpr int handOvers = 1000;
    std::binary_semaphore started(0);
    // A plain int, as the increments are made on the test's own thread, inside the release, while
    // the worker waits.
    int handled = 0;
    std::atomic<bool> ended = false;
    runner->SetOnExecute([&](QObject *, void *) {
        started.release();
        for (int i = 0; i < handOvers; ++i)
            TThreadRunner::Synchronize([&] { ++handled; });
        ended = true;
    });
    ASSERT_NE(runner->StartThread(nullptr), 0u);
    // Makes sure that the body is running before the release begins; otherwise the release might
    // meet a worker that has not reached its body.
    started.acquire();

    // The release has to keep carrying out hand-overs while it waits for the worker. If it merely
    // joined the thread, the worker would wait for Synchronize and the release for the worker,
    // without end.
    runner.reset();
    EXPECT_EQ(handled, handOvers);
    EXPECT_TRUE(ended);
    EXPECT_EQ(boxes.size(), 0u);
}

TEST_F(ThreadRunnerTest, ReleaseStopsABodyThatWaitsForItsStopRequest)
{
    std::binary_semaphore started(0);
    std::atomic<bool> sawStop = false;
    bool handedOverAfterStop = false;
    runner->SetOnExecute([&](QObject *, void *) {
        // The token is fetched inside the body, because CurrentStopToken answers for the calling
        // thread.
        const std::stop_token stop = TThreadRunner::CurrentStopToken();
        started.release();
        std::mutex lock;
        std::condition_variable_any never;
        std::unique_lock held(lock);
        // Nobody notifies and the predicate is always false, so only a stop request can end this
        // wait. If the release made none, the test would hang here.
        never.wait(held, stop, [] { return false; });
        sawStop = stop.stop_requested();
        // A stop request does not close the way to the user-interface thread: the hand-over and
        // then the failure must both still get through during the release.
        TThreadRunner::Synchronize([&] { handedOverAfterStop = true; });
        throw StreamWriteError();
    });
    ASSERT_NE(runner->StartThread(nullptr), 0u);
    started.acquire();
    // Asked on the test's thread, this is not the worker's token, so it reports no stop.
    EXPECT_FALSE(TThreadRunner::CurrentStopToken().stop_requested());

    runner.reset();
    EXPECT_TRUE(sawStop);
    EXPECT_TRUE(handedOverAfterStop);
    ASSERT_EQ(boxes.size(), 1u) << "the release shows the failure box too";
    EXPECT_TRUE(boxes.front().runUnderWay);
    EXPECT_TRUE(boxes.front().text.contains(QStringLiteral("EWriteError")));
}

// The worker is never resumed, so the release must wake it to let it end, yet skip the body. A
// release that only waited would block for good.
TEST_F(ThreadRunnerTest, ReleaseEndsASuspendedWorkerWithoutRunningItsBody)
{
    std::atomic<bool> ran = false;
    runner->SetRunOnCreate(false);
    runner->SetOnExecute([&](QObject *, void *) { ran = true; });
    ASSERT_NE(runner->StartThread(nullptr), 0u);

    runner.reset();
    EXPECT_FALSE(ran);
}

} // namespace
} // namespace ardvane
