#pragma once
// Running measured programs as child processes, and summing up their figures.
//
// The peak memory the system reports for a child counts the memory of the
// process it was forked from: a benchmark that holds a page of a hundred
// megabytes would see that page in every child's figure. So every measured
// program is started by a small spawner of its own (the benchmark itself run
// with "--spawn", before it has built anything): the measured program's peak
// is its own and that of the processes it waited for, and the spawner times
// it and reports both figures.

#include <cstddef>
#include <string>
#include <vector>

namespace ardvane::bench {

// One run of a child program.
struct ChildRun
{
    double seconds = 0;
    // The processor time (user and system) of the program and of the
    // processes it waited for: on a busy machine, where a short run waits
    // for a core longer than it computes, the steadier figure.
    double cpuSeconds = 0;
    // The largest resident size of the program and of the processes it
    // waited for (a shell's pipeline), in KiB.
    long peakKiB = 0;
    // As waitpid reports it; -1 when the program could not be run.
    int status = -1;
    // Bytes and line ends the program wrote, when they were counted.
    std::size_t outputBytes = 0;
    std::size_t outputLines = 0;

    bool ok() const { return status == 0; }
};

// What becomes of a child's standard output.
enum class Output {
    Discard, // to /dev/null, as a user's `> /dev/null`: nothing in the way
    Count,   // through a pipe, counting its bytes and line ends (not for timing)
    Keep,    // through a pipe, kept in `kept`
};

// True for the spawner's own command line; main() then returns
// SpawnMain(argc, argv) before doing anything else.
bool IsSpawnCall(int argc, char **argv);
int SpawnMain(int argc, char **argv);

// Runs `argv` (searched in PATH) through the spawner and waits for it.
ChildRun RunChild(const std::vector<std::string> &argv, Output output = Output::Discard,
                  std::string *kept = nullptr);

// Runs `command` with /bin/sh -c, as RunChild does.
ChildRun RunShell(const std::string &command, Output output = Output::Discard,
                  std::string *kept = nullptr);

// True when `program` is found in PATH.
bool HaveProgram(const std::string &program);

// The smallest, middle and largest of a set of figures.
struct Spread
{
    double min = 0;
    double median = 0;
    double max = 0;
};
Spread SpreadOf(std::vector<double> values);

// Element-wise a[i] / b[i]: the ratio of two figures measured in the same
// round, so that a slow moment of the machine weighs on both.
std::vector<double> Ratios(const std::vector<double> &a, const std::vector<double> &b);

// "0.412 s" style texts, with a fixed width for tables.
std::string Seconds(double seconds);
std::string SpreadText(const Spread &spread, const char *format);

// The number of rounds: ARDVANE_BENCH_ROUNDS when set (at least 5), else
// `fallback`.
int RoundsFromEnvironment(int fallback);

// The machine's load average over the last minute, for the report's header:
// figures measured on a busy machine are worth less.
double LoadAverage();

// A private folder under TMPDIR (or /tmp), removed with everything in it
// when the object goes.
class TemporaryFolder
{
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder &) = delete;
    TemporaryFolder &operator=(const TemporaryFolder &) = delete;

    const std::string &path() const { return m_path; }
    std::string file(const std::string &name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

} // namespace ardvane::bench
