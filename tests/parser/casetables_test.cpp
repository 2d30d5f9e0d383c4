// The case tables built under real locales. The ASCII letters pair in every
// locale, the Turkish ones included; the bytes 0x80 to 0xFF take the locale's
// forms where its characters are single bytes and are no letters in UTF-8.
//
// A locale the machine lacks is built with localedef into a temporary folder
// that LOCPATH then names; where that cannot be done the test is skipped and
// says why.

#include "core/parser/casetables.h"
#include "core/parser/findnocase.h"
#include "tests/support/searchtables.h"
#include "tests/support/temporaryfolder.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

extern char **environ;

namespace ardvane {
namespace {

constexpr std::size_t npos = std::string_view::npos;

using testing::availableKernels;

// A folder of locales built for this test program, removed at its end.
class BuiltLocales
{
public:
    // Builds `name` ("tr_TR.UTF-8": the source before the dot, the
    // character set after it) into the folder; the reason on failure.
    std::optional<std::string> build(const std::string &name)
    {
        if (!m_folder) {
            try {
                m_folder.emplace("ardvane-locales");
            } catch (const std::filesystem::filesystem_error &) {
                return "no temporary folder for localedef";
            }
        }
        const std::size_t dot = name.find('.');
        std::vector<std::string> arguments = {"localedef",          "-i",
                                              name.substr(0, dot),  "-f",
                                              name.substr(dot + 1), m_folder->pathOf(name)};
        std::vector<char *> argv;
        for (std::string &argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        pid_t child = 0;
        if (::posix_spawnp(&child, "localedef", nullptr, nullptr, argv.data(), environ) != 0)
            return "localedef cannot be run (Debian package libc-bin)";
        int status = 0;
        if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return "localedef could not build " + name + " (Debian package locales)";
        return std::nullopt;
    }

    std::string folder() const { return m_folder ? m_folder->path().string() : std::string(); }

private:
    std::optional<testing::TemporaryFolder> m_folder;
};

// The locales the tests use. The C library remembers a locale it did not
// find, so every one is looked up only once the folder holds them all.
const std::vector<std::string> kLocales = {"tr_TR.UTF-8", "tr_TR.ISO-8859-9", "de_DE.ISO-8859-1"};

BuiltLocales g_builtLocales;
std::optional<std::string> g_localeFailure; // why the locales cannot be had

// Makes every locale of kLocales available: as the system has them, or else
// all of them built into a folder of our own that LOCPATH names (where the C
// library no longer looks into the system's archive).
void prepareLocales()
{
    bool allThere = true;
    for (const std::string &name : kLocales)
        allThere = allThere && std::setlocale(LC_CTYPE, name.c_str()) != nullptr;
    std::setlocale(LC_CTYPE, "C");
    if (allThere)
        return;
    for (const std::string &name : kLocales) {
        if ((g_localeFailure = g_builtLocales.build(name)))
            return;
    }
    ::setenv("LOCPATH", g_builtLocales.folder().c_str(), 1);
}

// Puts `name` in force for LC_CTYPE and builds the case tables from it;
// the reason when the locale cannot be had.
std::optional<std::string> useLocale(const std::string &name)
{
    if (g_localeFailure)
        return g_localeFailure;
    if (std::setlocale(LC_CTYPE, name.c_str()) == nullptr)
        return "the C library does not take the locale " + name;
    InitCaseTables();
    return std::nullopt;
}

// Every kernel finds `pattern` in `text` at `at` (npos: nowhere).
void expectFound(std::string_view pattern, std::string_view text, std::size_t at)
{
    for (SearchKernel kernel : availableKernels()) {
        EXPECT_EQ(FindNoCaseIndex(kernel, pattern, text, 0), at)
            << "kernel " << static_cast<int>(kernel) << ", pattern \"" << pattern << "\", text \""
            << text << "\"";
    }
}

// Text long enough for the vector kernels, with the interesting part at 40.
std::string padded(std::string_view text)
{
    return std::string(40, '.') + std::string(text);
}

class LocaleCaseTables : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { prepareLocales(); }
    void TearDown() override
    {
        std::setlocale(LC_CTYPE, "C");
        InitCaseTables();
    }
};

// `upper` and `lower` are letters of each other's case in the tables in
// force: each form leads to the other, and keeps itself.
void expectLetterPair(int upper, int lower)
{
    SCOPED_TRACE("the pair " + std::to_string(upper) + ", " + std::to_string(lower));
    const CaseTables &tables = caseTables();
    EXPECT_EQ(tables.lower[upper], lower);
    EXPECT_EQ(tables.lower[lower], lower);
    EXPECT_EQ(tables.upper[lower], upper);
    EXPECT_EQ(tables.upper[upper], upper);
    EXPECT_EQ(tables.swapped[upper], lower);
    EXPECT_EQ(tables.swapped[lower], upper);
}

// Each ASCII letter with its other case, whatever the locale.
void expectAsciiPairs()
{
    for (int c = 'A'; c <= 'Z'; ++c)
        expectLetterPair(c, c + ('a' - 'A'));
}

// The reported fault: with LC_ALL=tr_TR.UTF-8 a rule holding "i" or "I" no
// longer matched the other case.
TEST_F(LocaleCaseTables, TurkishUtf8KeepsTheAsciiLetterPairs)
{
    if (const auto failure = useLocale("tr_TR.UTF-8"))
        GTEST_SKIP() << *failure;
    expectAsciiPairs();
    // A byte above 0x7F is no character of its own in UTF-8.
    const CaseTables &tables = caseTables();
    for (int c = 0x80; c <= 0xFF; ++c) {
        EXPECT_EQ(tables.lower[c], c) << c;
        EXPECT_EQ(tables.upper[c], c) << c;
        EXPECT_EQ(tables.swapped[c], c) << c;
    }
    EXPECT_TRUE(tables.foldsByBit5);
    expectFound("<img src=\"", padded("<IMG SRC=\"x\">"), 40);
    expectFound("<IMG SRC=\"", padded("<img src=\"x\">"), 40);
    expectFound("link", padded("LINK"), 40);
    expectFound("LINK", padded("link"), 40);
}

TEST_F(LocaleCaseTables, TurkishSingleByteKeepsTheAsciiPairsAndTakesItsOwnLetters)
{
    if (const auto failure = useLocale("tr_TR.ISO-8859-9"))
        GTEST_SKIP() << *failure;
    expectAsciiPairs();
    const CaseTables &tables = caseTables();
    // The locale's own letters: C with cedilla, G with breve, S with cedilla.
    for (const auto &[upper, lower] : {std::pair{0xC7, 0xE7}, {0xD0, 0xF0}, {0xDE, 0xFE}})
        expectLetterPair(upper, lower);
    // The dotted capital I lowers to "i", the dotless i raises to "I", as
    // the locale has it; the ASCII letters keep each other all the same.
    EXPECT_EQ(tables.lower[0xDD], 'i');
    EXPECT_EQ(tables.swapped[0xFD], 'I');
    EXPECT_EQ(tables.lower['I'], 'i');
    EXPECT_EQ(tables.upper['i'], 'I');
    // Not letters.
    EXPECT_EQ(tables.swapped[0xD7], 0xD7);
    EXPECT_EQ(tables.swapped[0xF7], 0xF7);
    expectFound("<img src=\"", padded("<IMG SRC=\"x\">"), 40);
    expectFound("\xe7i\xe7"
                "ek",
                padded("\xc7\xdd\xc7"
                       "EK"),
                40);
    expectFound("\xc7I\xc7"
                "EK",
                padded("\xe7\xfd\xe7"
                       "ek"),
                40);
}

TEST_F(LocaleCaseTables, LatinOneTakesItsLettersAndKeepsTheVectorSearch)
{
    if (const auto failure = useLocale("de_DE.ISO-8859-1"))
        GTEST_SKIP() << *failure;
    expectAsciiPairs();
    const CaseTables &tables = caseTables();
    for (int c = 0xC0; c <= 0xDE; ++c) {
        if (c == 0xD7)
            continue; // the multiplication sign, beside the division sign 0xF7
        expectLetterPair(c, c + 0x20);
    }
    EXPECT_EQ(tables.swapped[0xD7], 0xD7);
    EXPECT_EQ(tables.swapped[0xF7], 0xF7);
    // The sharp s and y with diaeresis have no capital in the code page.
    EXPECT_EQ(tables.upper[0xDF], 0xDF);
    EXPECT_EQ(tables.upper[0xFF], 0xFF);
    EXPECT_TRUE(tables.foldsByBit5);
    expectFound("caf\xe9", padded("CAF\xc9"), 40);
    expectFound("STRA\xdf"
                "E",
                padded("stra\xdf"
                       "e"),
                40);
    expectFound("\xd7", padded("\xf7"), npos);
}

} // namespace
} // namespace ardvane
