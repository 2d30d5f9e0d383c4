#include "core/parser/casetables.h"
#include "core/parser/findnocase.h"
#include "tests/support/searchtables.h"

#include <gtest/gtest.h>

#include <clocale>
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
        for (std::size_t from : {std::size_t{0}, std::size_t(random() % (textLength + 2))}) {
            const std::size_t expected = referenceFind(pattern, text, from);
            for (SearchKernel kernel : availableKernels()) {
                ASSERT_EQ(FindNoCaseIndex(kernel, pattern, text, from), expected)
                    << nameOf(kernel) << " seed " << seed << " round " << round << " from " << from;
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
    for (std::size_t patternLength : {1u, 2u, 3u, 9u, 16u, 17u, 31u, 32u, 33u, 40u}) {
        const std::string pattern = std::string("<A href=\"") + std::string(40, 'x');
        const std::string_view p = std::string_view(pattern).substr(0, patternLength);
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
                    for (SearchKernel kernel : availableKernels()) {
                        ASSERT_EQ(FindNoCaseIndex(kernel, p, text, 0), at)
                            << nameOf(kernel) << " pattern " << patternLength << " offset "
                            << offset << " length " << length;
                        ASSERT_EQ(FindNoCaseIndex(kernel, p, text, at + 1), npos) << nameOf(kernel);
                    }
                }
            }
        }
    }
}

TEST(FindNoCaseIndexTest, FoldMergedNonLettersDoNotMatch)
{
    // Each pair is equal under OR 0x20 but must not match.
    const std::string text = std::string(70, '`') + "[x]" + std::string(40, '{') + "@";
    for (SearchKernel kernel : availableKernels()) {
        EXPECT_EQ(FindNoCaseIndex(kernel, "@", text, 0), text.size() - 1) << nameOf(kernel);
        EXPECT_EQ(FindNoCaseIndex(kernel, "{X]", text, 0), npos) << nameOf(kernel);
        EXPECT_EQ(FindNoCaseIndex(kernel, "[X]", text, 0), 70u) << nameOf(kernel);
        EXPECT_EQ(FindNoCaseIndex(kernel, "\xc0", std::string(50, '\xe0'), 0), npos)
            << nameOf(kernel);
    }
}

TEST(FindNoCaseIndexTest, OutOfRangeStartsFindNothing)
{
    for (SearchKernel kernel : availableKernels()) {
        EXPECT_EQ(FindNoCaseIndex(kernel, "ab", "xxab", 3), npos);
        EXPECT_EQ(FindNoCaseIndex(kernel, "ab", "xxab", 2), 2u);
        EXPECT_EQ(FindNoCaseIndex(kernel, "ab", "xxab", 100), npos);
        EXPECT_EQ(FindNoCaseIndex(kernel, "", "xxab", 0), npos);
    }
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

} // namespace
} // namespace ardvane
