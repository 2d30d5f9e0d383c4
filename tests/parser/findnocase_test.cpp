#include "core/parser/casetables.h"
#include "core/parser/findnocase.h"
#include "tests/support/searchtables.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <clocale>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace ardvane {
namespace {

using testing::availableKernels;
using testing::caseTablesWithPairs;

constexpr std::size_t npos = std::string_view::npos;

// The matching rule written out plainly, one candidate after another.
std::size_t referenceFind(std::string_view pattern, std::string_view text, std::size_t from)
{
    const CaseTables &tables = caseTables();
    const auto byte = [](char c) { return static_cast<std::uint8_t>(c); };
    if (pattern.empty() || pattern.size() > text.size())
        return npos;
    for (std::size_t i = from; i + pattern.size() <= text.size(); ++i) {
        bool match = tables.lower[byte(pattern[0])] == tables.lower[byte(text[i])];
        for (std::size_t k = 1; match && k < pattern.size(); ++k) {
            match =
                pattern[k] == text[i + k] || byte(pattern[k]) == tables.swapped[byte(text[i + k])];
        }
        if (match)
            return i;
    }
    return npos;
}

const char *nameOf(SearchKernel kernel)
{
    switch (kernel) {
    case SearchKernel::Portable:
        return "Portable";
    case SearchKernel::Sse2:
        return "Sse2";
    case SearchKernel::Avx2:
        return "Avx2";
    }
    return "?";
}

// A search for one pattern, ready to run on texts.
using PreparedFind = std::function<std::size_t(std::string_view text, std::size_t from)>;

// One way of searching: FindNoCaseIndex, or a NoCaseSearch prepared once,
// with one kernel. Each keeps its own copy of the pattern; the prepared one
// reads the case tables in force when it is prepared.
struct Searcher
{
    std::string name;
    std::function<PreparedFind(std::string_view pattern)> prepare;
};

std::vector<Searcher> searchers()
{
    std::vector<Searcher> all;
    for (SearchKernel kernel : availableKernels()) {
        all.push_back({std::string("FindNoCaseIndex ") + nameOf(kernel),
                       [kernel](std::string_view pattern) -> PreparedFind {
                           return [kernel, p = std::string(pattern)](std::string_view text,
                                                                     std::size_t from) {
                               return FindNoCaseIndex(kernel, p, text, from);
                           };
                       }});
        all.push_back({std::string("NoCaseSearch ") + nameOf(kernel),
                       [kernel](std::string_view pattern) -> PreparedFind {
                           return [search = NoCaseSearch(kernel, pattern)](std::string_view text,
                                                                           std::size_t from) {
                               return search.Find(text, from);
                           };
                       }});
    }
    return all;
}

// The candidates a search that returned `found` has passed over, as
// SearchedCandidates() counts them.
std::size_t candidatesPassed(std::string_view pattern, std::string_view text, std::size_t from,
                             std::size_t found)
{
    if (pattern.empty() || pattern.size() > text.size() || from > text.size() - pattern.size())
        return 0;
    return (found == npos ? text.size() - pattern.size() + 1 : found) - from;
}

// Bytes that an OR 0x20 fold merges although they are not case forms of each
// other ('@' '`', '[' '{', '<' and the control byte 0x1C, ...), letters, line
// ends, and bytes above 0x7F that a non-UTF-8 code page may give case forms.
const std::string kTrickyAlphabet = std::string("aAbB@`[{]}<\x1c\"\x02>^~ \r\n") +
                                    "\x80\xa0\xa1\xb1\xc0\xe0\xd7\xf7\xdf\xff\xc9\xe9";

std::string randomString(std::mt19937 &random, std::size_t length, std::string_view alphabet)
{
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string s(length, '\0');
    for (char &c : s)
        c = alphabet[pick(random)];
    return s;
}

// Flips the letter case of some bytes by the tables, so that true matches
// with mixed case are common.
std::string withMixedCase(std::mt19937 &random, std::string s)
{
    for (char &c : s) {
        if (random() % 2)
            c = static_cast<char>(caseTables().swapped[static_cast<std::uint8_t>(c)]);
    }
    return s;
}

// Every kernel against the reference on random texts, with patterns that are
// often cut from the text itself (so that there are true matches to miss).
void checkRandomAgainstReference(unsigned seed, int rounds)
{
    std::mt19937 random(seed);
    const std::vector<Searcher> all = searchers();
    for (int round = 0; round < rounds; ++round) {
        const std::size_t textLength = random() % 200;
        const std::string text = randomString(random, textLength, kTrickyAlphabet);
        std::string pattern;
        if (textLength > 0 && random() % 4 != 0) {
            const std::size_t start = random() % textLength;
            const std::size_t length = 1 + random() % std::min<std::size_t>(40, textLength - start);
            pattern = withMixedCase(random, text.substr(start, length));
        } else {
            pattern = randomString(random, 1 + random() % 4, kTrickyAlphabet);
        }
        std::vector<PreparedFind> finds;
        for (const Searcher &searcher : all)
            finds.push_back(searcher.prepare(pattern));
        for (std::size_t from : {std::size_t{0}, std::size_t(random() % (textLength + 2)),
                                 textLength > pattern.size() ? textLength - pattern.size() : 0}) {
            const std::size_t expected = referenceFind(pattern, text, from);
            for (std::size_t n = 0; n < finds.size(); ++n) {
                const std::size_t before = SearchedCandidates();
                ASSERT_EQ(finds[n](text, from), expected)
                    << all[n].name << " seed " << seed << " round " << round << " from " << from;
                ASSERT_EQ(SearchedCandidates() - before,
                          candidatesPassed(pattern, text, from, expected))
                    << all[n].name << " seed " << seed << " round " << round;
            }
        }
    }
}

// Replaces the case tables for one test and puts the previous ones back.
class CaseTablesTest : public ::testing::Test
{
protected:
    CaseTablesTest() : m_saved(caseTables()) {}
    ~CaseTablesTest() override { SetCaseTables(m_saved); }

private:
    CaseTables m_saved;
};

TEST(FindNoCaseIndexTest, KernelsAgreeWithTheRuleOnRandomInputs)
{
    checkRandomAgainstReference(1234, 20000);
}

TEST(FindNoCaseIndexTest, FindsMatchesAtEveryAlignmentAndAtTheEnd)
{
    // Texts start at every offset of a buffer (every alignment), and the one
    // match stands at every position, the very last one included.
    const std::string buffer(64 + 160, '.');
    const std::vector<Searcher> all = searchers();
    for (std::size_t patternLength : {1u, 2u, 3u, 9u, 16u, 17u, 31u, 32u, 33u, 40u}) {
        const std::string pattern = std::string("<A href=\"") + std::string(40, 'x');
        const std::string_view p = std::string_view(pattern).substr(0, patternLength);
        std::vector<PreparedFind> finds;
        for (const Searcher &searcher : all)
            finds.push_back(searcher.prepare(p));
        for (std::size_t offset = 0; offset < 32; ++offset) {
            for (std::size_t length : {patternLength, patternLength + 1, std::size_t{47},
                                       std::size_t{64}, std::size_t{100}}) {
                if (length < patternLength)
                    continue;
                for (std::size_t at = 0; at + patternLength <= length; ++at) {
                    std::string storage = buffer;
                    std::string_view text = std::string_view(storage).substr(offset, length);
                    // The match in lower case, with the fold's false friends
                    // around it.
                    for (std::size_t k = 0; k < patternLength; ++k) {
                        const char c = p[k];
                        storage[offset + at + k] =
                            (c >= 'A' && c <= 'Z') ? static_cast<char>(c | 0x20) : c;
                    }
                    if (at > 0)
                        storage[offset + at - 1] = '\x1c'; // folds to '<'
                    for (std::size_t n = 0; n < finds.size(); ++n) {
                        ASSERT_EQ(finds[n](text, 0), at)
                            << all[n].name << " pattern " << patternLength << " offset " << offset
                            << " length " << length;
                        ASSERT_EQ(finds[n](text, at + 1), npos) << all[n].name;
                    }
                }
            }
        }
    }
}

// Memory that ends where an unreadable page begins: a search that reads
// one byte past the end of a text placed at its end crashes.
class GuardedBuffer
{
public:
    GuardedBuffer() : m_page(static_cast<std::size_t>(sysconf(_SC_PAGESIZE)))
    {
        void *memory =
            mmap(nullptr, 2 * m_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory != MAP_FAILED) {
            m_memory = static_cast<char *>(memory);
            if (mprotect(m_memory + m_page, m_page, PROT_NONE) != 0) {
                munmap(m_memory, 2 * m_page);
                m_memory = nullptr;
            }
        }
    }
    ~GuardedBuffer()
    {
        if (m_memory)
            munmap(m_memory, 2 * m_page);
    }
    GuardedBuffer(const GuardedBuffer &) = delete;
    GuardedBuffer &operator=(const GuardedBuffer &) = delete;

    bool ok() const { return m_memory != nullptr; }
    // `text` copied so that its last byte is the last readable one.
    std::string_view placeAtEnd(std::string_view text)
    {
        char *start = m_memory + m_page - text.size();
        std::memcpy(start, text.data(), text.size());
        return {start, text.size()};
    }

private:
    std::size_t m_page;
    char *m_memory = nullptr;
};

TEST(FindNoCaseIndexTest, NeverReadsPastTheTextsEnd)
{
    GuardedBuffer guarded;
    ASSERT_TRUE(guarded.ok());
    const std::vector<Searcher> all = searchers();
    const std::string pattern = std::string("<A href=\"") + std::string(40, 'x');
    for (std::size_t patternLength : {1u, 2u, 3u, 9u, 15u, 16u, 17u, 33u, 40u}) {
        const std::string_view p = std::string_view(pattern).substr(0, patternLength);
        std::vector<PreparedFind> finds;
        for (const Searcher &searcher : all)
            finds.push_back(searcher.prepare(p));
        for (std::size_t length = patternLength; length < patternLength + 80; ++length) {
            // The match ends the text; before it, bytes that pass the
            // prefilter for the pattern's first and last bytes.
            std::string text(length - patternLength, '<');
            if (!text.empty())
                text[0] = '"';
            text += p;
            const std::string_view placed = guarded.placeAtEnd(text);
            const std::size_t end = length - patternLength;
            ASSERT_EQ(referenceFind(p, placed, end), end);
            for (std::size_t from : {std::size_t{0}, end / 2, end}) {
                const std::size_t expected = referenceFind(p, placed, from);
                for (std::size_t n = 0; n < finds.size(); ++n) {
                    ASSERT_EQ(finds[n](placed, from), expected)
                        << all[n].name << " pattern " << patternLength << " length " << length
                        << " from " << from;
                }
            }
        }
    }
}

TEST(FindNoCaseIndexTest, FoldMergedNonLettersDoNotMatch)
{
    // Each pair is equal under OR 0x20 but must not match: at the pattern's
    // ends, which the vector prefilter compares, and within it, where a
    // candidate is checked. The text's tail starts at 144.
    const std::string text = std::string(70, '`') + "[x]" + std::string(40, '{') + "@" +
                             std::string(30, '.') + "a`b x\x1c\"\x1b >";
    const struct
    {
        std::string_view pattern;
        std::size_t expected;
    } cases[] = {
        {"@", 113},        {"{X]", npos},          {"[X]", 70},          {"A@B", npos},
        {"A`B", 144},      {"X<\"", npos},         {"X\x1c\"", 148},     {"\"; >", npos},
        {"\"\x1b >", 150}, {"B X\x1c\"\x1b", 146}, {"B X<\"\x1b", npos}, {"`B X\x1c\"\x1b >", 145},
    };
    for (const Searcher &searcher : searchers()) {
        for (const auto &c : cases) {
            EXPECT_EQ(searcher.prepare(c.pattern)(text, 0), c.expected)
                << searcher.name << " " << c.pattern;
        }
        EXPECT_EQ(searcher.prepare("\xc0")(std::string(50, '\xe0'), 0), npos) << searcher.name;
    }
}

TEST(FindNoCaseIndexTest, OutOfRangeStartsFindNothing)
{
    for (const Searcher &searcher : searchers()) {
        const PreparedFind ab = searcher.prepare("ab");
        EXPECT_EQ(ab("xxab", 3), npos) << searcher.name;
        EXPECT_EQ(ab("xxab", 2), 2u) << searcher.name;
        EXPECT_EQ(ab("xxab", 100), npos) << searcher.name;
        EXPECT_EQ(ab("a", 0), npos) << searcher.name;
        EXPECT_EQ(searcher.prepare("")("xxab", 0), npos) << searcher.name;
    }
    EXPECT_EQ(NoCaseSearch().Find("xxab", 0), npos);
    EXPECT_EQ(NoCaseSearch().Size(), 0u);
    EXPECT_EQ(NoCaseSearch("<a href=\"").Size(), 9u);
}

TEST_F(CaseTablesTest, CLocaleGivesAsciiLettersOnly)
{
    ASSERT_NE(std::setlocale(LC_CTYPE, "C"), nullptr);
    InitCaseTables();
    const CaseTables &tables = caseTables();
    EXPECT_EQ(tables.lower['A'], 'a');
    EXPECT_EQ(tables.upper['z'], 'Z');
    EXPECT_EQ(tables.swapped['q'], 'Q');
    EXPECT_EQ(tables.swapped['@'], '@');
    EXPECT_EQ(tables.lower[0xC0], 0xC0);
    EXPECT_TRUE(tables.foldsByBit5);
}

TEST_F(CaseTablesTest, LatinOneLettersKeepTheVectorSearchAndMatchWithoutCase)
{
    std::vector<std::pair<int, int>> pairs;
    for (int c = 0xC0; c <= 0xDE; ++c) {
        if (c != 0xD7)
            pairs.emplace_back(c, c + 0x20);
    }
    SetCaseTables(caseTablesWithPairs(pairs));
    ASSERT_TRUE(caseTables().foldsByBit5);
    EXPECT_EQ(FindNoCaseIndex("caf\xc9", std::string(40, '.') + "CAF\xe9", 0), 40u);
    EXPECT_EQ(FindNoCaseIndex("\xd7", std::string(40, '.') + "\xf7", 0), npos);
    checkRandomAgainstReference(99, 5000);
}

TEST_F(CaseTablesTest, CaseFormsOutsideTheFoldFallBackToExactSearch)
{
    // Pairs that differ in other bits than 0x20, as in some code pages.
    SetCaseTables(caseTablesWithPairs({{0xA1, 0xB1}, {0xC0, 0x80}}));
    ASSERT_FALSE(caseTables().foldsByBit5);
    const std::string text = std::string(40, '.') + "x\xb1y\x80";
    for (SearchKernel kernel : availableKernels()) {
        EXPECT_EQ(FindNoCaseIndex(kernel, "X\xa1Y\xc0", text, 0), 40u) << nameOf(kernel);
        EXPECT_EQ(FindNoCaseIndex(kernel, "\xa1", text, 0), 41u) << nameOf(kernel);
    }
    checkRandomAgainstReference(7, 5000);
}

TEST_F(CaseTablesTest, ACapitalWhoseSmallFormIsNoLetterMatchesOneWay)
{
    // "\xd7" is a capital here whose small form "\xf7" is no letter: a
    // pattern's "\xf7" matches both, its "\xd7" only itself (but for its
    // first byte, which matches by the lower-case form).
    SetCaseTables(caseTablesWithPairs({}, {{0xD7, 0xF7}}));
    ASSERT_TRUE(caseTables().foldsByBit5);
    const std::string text = std::string(40, '.') + "x\xf7y\xd7";
    const struct
    {
        std::string_view pattern;
        std::size_t expected;
    } cases[] = {
        {"X\xd7", npos}, {"X\xf7", 40}, {"Y\xf7", 42}, {"\xd7Y", 41}, {"\xf7Y", 41},
    };
    for (const Searcher &searcher : searchers()) {
        for (const auto &c : cases) {
            EXPECT_EQ(searcher.prepare(c.pattern)(text, 0), c.expected)
                << searcher.name << " " << c.pattern;
        }
    }
    checkRandomAgainstReference(31, 5000);
}

TEST_F(CaseTablesTest, APreparedSearchKeepsTheTablesOfItsMaking)
{
    // Made under the C tables (0xC0 and 0xE0 are no letters), used under
    // tables that pair them, and the other way round.
    std::vector<NoCaseSearch> underC;
    for (SearchKernel kernel : availableKernels())
        underC.emplace_back(kernel, "x\xc0");
    SetCaseTables(caseTablesWithPairs({{0xC0, 0xE0}}));
    std::vector<NoCaseSearch> underPairs;
    for (SearchKernel kernel : availableKernels())
        underPairs.emplace_back(kernel, "x\xc0");
    const std::string text = std::string(40, '.') + "X\xe0";
    EXPECT_EQ(FindNoCaseIndex("x\xc0", text, 0), 40u);
    for (const NoCaseSearch &search : underC)
        EXPECT_EQ(search.Find(text, 0), npos);
    SetCaseTables(caseTablesWithPairs({}));
    EXPECT_EQ(FindNoCaseIndex("x\xc0", text, 0), npos);
    for (const NoCaseSearch &search : underPairs)
        EXPECT_EQ(search.Find(text, 0), 40u);
}

} // namespace
} // namespace ardvane
