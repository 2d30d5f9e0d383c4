#pragma once
// Fetch failures as GoogleTest prints them: the kind by name and the detail
// that kind carries, so that a failing comparison shows what differs.

#include "core/http/fetchfailure.h"

#include <gtest/gtest.h>

#include <ostream>

namespace ardvane {

inline const char *kindName(FetchFailure kind)
{
    switch (kind) {
    case FetchFailure::None:
        return "None";
    case FetchFailure::InvalidAddress:
        return "InvalidAddress";
    case FetchFailure::HostNotFound:
        return "HostNotFound";
    case FetchFailure::Refused:
        return "Refused";
    case FetchFailure::TimedOut:
        return "TimedOut";
    case FetchFailure::ClosedEarly:
        return "ClosedEarly";
    case FetchFailure::HeadTooLong:
        return "HeadTooLong";
    case FetchFailure::PageTooLong:
        return "PageTooLong";
    case FetchFailure::FramingTooLong:
        return "FramingTooLong";
    case FetchFailure::Tls:
        return "Tls";
    case FetchFailure::Stopped:
        return "Stopped";
    case FetchFailure::Network:
        return "Network";
    case FetchFailure::RedirectLoop:
        return "RedirectLoop";
    case FetchFailure::TooManyRedirects:
        return "TooManyRedirects";
    case FetchFailure::RedirectNotHttp:
        return "RedirectNotHttp";
    }
    return "?";
}

inline void PrintTo(const FetchError &failure, std::ostream *out)
{
    *out << kindName(failure.kind) << "{";
    if (!failure.systemText.empty())
        *out << "systemText " << ::testing::PrintToString(failure.systemText) << " ";
    if (!failure.port.empty())
        *out << "port " << ::testing::PrintToString(failure.port) << " ";
    if (failure.limit != 0)
        *out << "limit " << failure.limit << " ";
    if (failure.waitMs != 0)
        *out << "waitMs " << failure.waitMs << " ";
    if (!failure.target.empty())
        *out << "target " << ::testing::PrintToString(failure.target) << " ";
    if (failure.kind == FetchFailure::ClosedEarly)
        *out << "closedIn " << static_cast<int>(failure.closedIn) << " " << failure.received
             << " of " << failure.expected;
    *out << "}";
}

} // namespace ardvane
