#pragma once
// The replies that a fetch which follows redirections follows, and that a
// scan which finds nothing on a page names as a redirection.

namespace ardvane {

// True for the status codes whose Location a fetch that follows redirections
// follows: 301, 302, 303, 307, 308.
constexpr bool IsFollowedRedirect(int statusCode)
{
    switch (statusCode) {
    case 301:
    case 302:
    case 303:
    case 307:
    case 308:
        return true;
    default:
        return false;
    }
}

} // namespace ardvane
