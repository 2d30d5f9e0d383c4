/*
 * Runs measured programs through two forks and brings their figures back over a pipe. RunChild
 * starts the running binary again with the spawn flag; there SpawnMain forks once more, executes
 * the program, waits for it and writes one line of four numbers to descriptor 3. RunChild drains
 * the program's output first, if it is piped, then reads that line into a ChildRun. The remaining
 * functions condense and format such figures, read the environment and the load, and keep a
 * temporary folder.
 */
#include "bench/support/childrun.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace ardvane::bench {

namespace {

// The spawner reports its figures on this descriptor.
constexpr int kReportFd = 3;
constexpr const char *kSpawnFlag = "--spawn";

// Moves `fd` to `target` in a child about to exec.
void moveTo(int fd, int target)
{
    // When both numbers are equal, the close would shut the very descriptor that is wanted.
    if (fd != target) {
        ::dup2(fd, target);
        ::close(fd);
    }
}

} // namespace

bool IsSpawnCall(int argc, char **argv)
{
    return argc >= 3 && std::strcmp(argv[1], kSpawnFlag) == 0;
}

int SpawnMain(int argc, char **argv)
{
    (void)argc;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    // The program must not inherit the report pipe: a background process it left behind would keep
    // RunChild waiting for end of file.
    if (child == 0) {
        ::close(kReportFd);
        ::execvp(argv[2], argv + 2);
        ::_exit(127);
    }
    rusage usage{};
    // Stays -1 if the fork fails. A failed exec exits with 127, which wait4 reports as 32512, so
    // ok() is false either way.
    int status = -1;
    if (child > 0)
        ::wait4(child, &status, 0, &usage);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto cpu = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    // The order of these four fields must match the sscanf in RunChild.
    const std::string report = std::to_string(seconds) + " " + std::to_string(usage.ru_maxrss) +
                               " " + std::to_string(status) + " " +
                               std::to_string(cpu(usage.ru_utime) + cpu(usage.ru_stime)) + "\n";
    return ::write(kReportFd, report.data(), report.size()) == ssize_t(report.size()) ? 0 : 1;
}

ChildRun RunChild(const std::vector<std::string> &argv, Output output, std::string *kept)
{
    int out[2] = {-1, -1};
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return {};
    if (output != Output::Discard && ::pipe2(out, O_CLOEXEC) != 0)
        return {};
    std::fflush(stdout);
    const pid_t spawner = ::fork();
    if (spawner == 0) {
        // {"cat", path} becomes /proc/self/exe --spawn cat path, so SpawnMain finds the program at
        // argv[2].
        std::vector<std::string> line = {"/proc/self/exe", kSpawnFlag};
        line.insert(line.end(), argv.begin(), argv.end());
        std::vector<char *> args;
        // The pointers lead into the strings of `line`, which must not change from here to the
        // exec.
        for (auto &a : line)
            args.push_back(a.data());
        args.push_back(nullptr);
        moveTo(::open("/dev/null", O_RDONLY), 0);
        moveTo(output == Output::Discard ? ::open("/dev/null", O_WRONLY) : ::dup(out[1]), 1);
        // dup2 clears close-on-exec on the copy.
        ::dup2(report[1], kReportFd);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(report[1]);
    ChildRun run;
    // Output is drained before the report is read, since a program facing a full pipe would block
    // and never finish. Our own write end has to be closed first, or the loop would never see end
    // of file.
    if (output != Output::Discard) {
        ::close(out[1]);
        static char buffer[1 << 16];
        for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) {
            run.outputBytes += std::size_t(n);
            run.outputLines += std::size_t(std::count(buffer, buffer + n, '\n'));
            if (output == Output::Keep && kept)
                kept->append(buffer, std::size_t(n));
        }
        ::close(out[0]);
    }
    std::string figures;
    char small[256];
    for (ssize_t n; (n = ::read(report[0], small, sizeof small)) > 0;)
        figures.append(small, std::size_t(n));
    ::close(report[0]);
    int spawnerStatus = 0;
    ::waitpid(spawner, &spawnerStatus, 0);
    // Fewer than four numbers means the spawner gave no whole report, and the run counts as
    // failed.
    if (std::sscanf(figures.c_str(), "%lf %ld %d %lf", &run.seconds, &run.peakKiB, &run.status,
                    &run.cpuSeconds) != 4)
        run.status = -1;
    return run;
}

ChildRun RunShell(const std::string &command, Output output, std::string *kept)
{
    return RunChild({"/bin/sh", "-c", command}, output, kept);
}

bool HaveProgram(const std::string &program)
{
    return RunShell("command -v " + program + " >/dev/null 2>&1").ok();
}

Spread SpreadOf(std::vector<double> values)
{
    Spread spread;
    if (values.empty())
        return spread;
    std::sort(values.begin(), values.end());
    spread.min = values.front();
    spread.max = values.back();
    const std::size_t n = values.size();
    // Sorted 1, 2, 3, 4 gives (2 + 3) / 2 = 2.5; an odd count takes the middle value itself.
    spread.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return spread;
}

std::vector<double> Ratios(const std::vector<double> &a, const std::vector<double> &b)
{
    std::vector<double> ratios;
    // Surplus values of the longer list are ignored. A divisor that is not positive gives 0, so
    // indexes still match the rounds.
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        ratios.push_back(b[i] > 0 ? a[i] / b[i] : 0);
    return ratios;
}

std::string Seconds(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", seconds);
    return text;
}

std::string SpreadText(const Spread &spread, const char *format)
{
    // `format` must take exactly one double; "%.1f" with 1, 2 and 3 gives "2.0 (1.0-3.0)".
    char one[3][32];
    std::snprintf(one[0], sizeof one[0], format, spread.min);
    std::snprintf(one[1], sizeof one[1], format, spread.median);
    std::snprintf(one[2], sizeof one[2], format, spread.max);
    return std::string(one[1]) + " (" + one[0] + "-" + one[2] + ")";
}

int RoundsFromEnvironment(int fallback)
{
    const char *text = std::getenv("ARDVANE_BENCH_ROUNDS");
    if (text == nullptr || *text == '\0')
        return fallback;
    // Text that is not a number reads as 0 and so becomes 5; `fallback` is returned without this
    // minimum.
    return std::max(5, std::atoi(text));
}

double LoadAverage()
{
    double load = -1;
    std::ifstream("/proc/loadavg") >> load;
    return load;
}

TemporaryFolder::TemporaryFolder()
{
    const char *folder = std::getenv("TMPDIR");
    std::string pattern =
        std::string(folder && *folder ? folder : "/tmp") + "/ardvane-bench-XXXXXX";
    // mkdtemp writes the final name over the X's in place, so `pattern` is the real path only
    // after this call.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder at " + pattern);
    m_path = pattern;
}

TemporaryFolder::~TemporaryFolder()
{
    // With an error code remove_all reports failure without a filesystem exception, which must not
    // leave a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

} // namespace ardvane::bench
