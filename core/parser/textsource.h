#pragma once
// A text that the key parser analyses while it arrives (see
// THTMLKeyParser::AnalyseStream): a page still being fetched, or a file read
// in pieces. The parser asks for more only when a search has run out of
// text, and says which bytes it no longer needs, so that a source may hold a
// small window of the text rather than all of it.
//
// Offsets count bytes from the start of the whole text. The held bytes are
// one run [First(), First() + Held().size()); they may move in memory when
// More() or Release() is called, never otherwise.

#include "core/base/sharedtext.h"

#include <cstddef>
#include <string_view>

namespace ardvane {

class TextSource
{
public:
    virtual ~TextSource() = default;

    // The held bytes, from First() on, as far as the text has come.
    virtual std::string_view Held() const = 0;
    // The offset of Held()'s first byte in the whole text.
    virtual std::size_t First() const = 0;

    // Waits until more of the text has come and adds it to the held bytes;
    // false, adding nothing, when the text is whole (nothing more will come).
    // What it throws (a read that fails) ends the analysis.
    virtual bool More() = 0;

    // The bytes before `offset` will not be asked for again: the source may
    // let them go at its next More(). Offsets given only grow.
    virtual void Release(std::size_t offset) { (void)offset; }

    // Whether the finds made so far may be reported now: a page still being
    // fetched may yet fail, and then none of its finds is to be seen. While
    // it says no, the parser holds the finds back, in order, and asks again
    // at the next find and at the end of the text. With `wait` the parser
    // asks to know for sure (it holds as many as it will, or the text has
    // ended): the source waits until it can say yes, or throws when the
    // finds are never to be reported, which ends the analysis. By default
    // always yes.
    virtual bool ReportsNow(bool wait)
    {
        (void)wait;
        return true;
    }

    // A text that keeps all of the held bytes alive, for the parser's
    // AnalysedText() while its handlers run; empty when the source cannot
    // share them (the handlers then copy what they keep).
    virtual SharedText Shared() const { return {}; }
};

} // namespace ardvane
