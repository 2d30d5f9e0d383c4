#pragma once
// A text held by shared ownership: whatever holds its bytes (a mapped file,
// a string) stays alive while any copy of it lives, so that pieces of the
// text can be kept as a position and a length instead of copies.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace ardvane {

struct SharedText
{
    // The first byte; shares the ownership of what holds the bytes.
    std::shared_ptr<const char> data;
    std::size_t size = 0;

    // Owns `owner` and shows the bytes `text`, which lie in it.
    template <typename Owner>
    static SharedText Within(std::shared_ptr<Owner> owner, std::string_view text)
    {
        return SharedText{std::shared_ptr<const char>(std::move(owner), text.data()), text.size()};
    }
    // Takes `text` over.
    static SharedText Of(std::string text)
    {
        auto owner = std::make_shared<const std::string>(std::move(text));
        const std::string_view bytes = *owner;
        return Within(std::move(owner), bytes);
    }

    std::string_view View() const { return {data.get(), size}; }
    // True when something is held (an empty text too).
    explicit operator bool() const { return data.use_count() > 0; }
    // True when `piece` lies wholly inside the text (an empty piece too, when
    // it points into it or just past it).
    bool Holds(std::string_view piece) const
    {
        const auto begin = reinterpret_cast<std::uintptr_t>(data.get());
        const auto at = reinterpret_cast<std::uintptr_t>(piece.data());
        return begin != 0 && at >= begin && at - begin <= size &&
               piece.size() <= size - (at - begin);
    }
};

} // namespace ardvane
