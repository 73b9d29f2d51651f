#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace molvane {

// A zero-terminated text of at most Capacity - 1 characters in fixed storage.
// Appending past the capacity drops the character and reports it, so no
// reader can run over its buffer whatever the input holds.
template <std::size_t Capacity>
class FixedText {
    static_assert(Capacity >= 1);

public:
    static constexpr std::size_t maxLength = Capacity - 1;

    constexpr FixedText() = default;
    constexpr explicit FixedText(std::string_view text) { Assign(text); }

    constexpr void Clear()
    {
        length_ = 0;
        chars_[0] = '\0';
    }

    // Returns false (and keeps the text as it was) when the text is full.
    constexpr bool Append(char c)
    {
        if (length_ >= maxLength)
            return false;
        chars_[length_++] = c;
        chars_[length_] = '\0';
        return true;
    }

    // Copies as much of the text as fits.
    constexpr void Assign(std::string_view text)
    {
        Clear();
        for (char c : text) {
            if (!Append(c))
                break;
        }
    }

    constexpr std::size_t Length() const { return length_; }
    constexpr bool Empty() const { return length_ == 0; }
    constexpr bool Full() const { return length_ == maxLength; }
    constexpr char operator[](std::size_t i) const { return chars_[i]; }
    constexpr const char* CStr() const { return chars_.data(); }
    constexpr std::string_view View() const { return {chars_.data(), length_}; }

    friend constexpr bool operator==(const FixedText& a, const FixedText& b) { return a.View() == b.View(); }

private:
    std::array<char, Capacity> chars_{};
    std::size_t length_ = 0;
};

}  // namespace molvane
