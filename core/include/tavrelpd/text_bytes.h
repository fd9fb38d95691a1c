#pragma once

#include <cstddef>
#include <string_view>

namespace tavrelpd {

// The bytes of a data text: one buffer of a set size, written as the text is made and never
// changed after. Its bytes are not filled with anything first, so a text is read or put together
// straight into its place, each byte copied once.
//
// A large text is built in memory of its own: giving it back is one call, and it can be kept from
// a child process made meanwhile (the guardian, which needs only the start-up content, and is
// counted by what it has mapped). Smaller texts come from the usual heap.
class TextBytes {
public:
    TextBytes() = default;
    // A copy of these bytes.
    explicit TextBytes(std::string_view bytes);
    // Room for `size` bytes, for the caller to write. Throws std::bad_alloc.
    static TextBytes ForOverwrite(std::size_t size);

    TextBytes(TextBytes &&other) noexcept;
    TextBytes &operator=(TextBytes &&other) noexcept;
    TextBytes(const TextBytes &) = delete;
    TextBytes &operator=(const TextBytes &) = delete;
    ~TextBytes();

    // Never null, as a string's bytes are not, even where there are none.
    char *data() { return memory_ != nullptr ? memory_ : none_; }
    const char *data() const { return memory_ != nullptr ? memory_ : none_; }
    std::size_t size() const { return size_; }
    std::string_view view() const { return {data(), size_}; }

    // Keeps the first `size` bytes only, where fewer came than there was room for.
    void Shorten(std::size_t size);
    // Room for `size` bytes in all, the bytes so far kept. Throws std::bad_alloc.
    void Grow(std::size_t size);

    // Whether child processes forked from now on get these bytes, if they are large ones.
    void ForChildren(bool theirs) const;

private:
    TextBytes(char *memory, std::size_t room) : memory_(memory), size_(room), room_(room) {}
    void GiveBack();

    inline static char none_[1] = {};
    char *memory_ = nullptr;
    std::size_t size_ = 0;
    std::size_t room_ = 0; // as made: what goes back
};

} // namespace tavrelpd
