#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace tavrelpd {

// The memory of a large text: mapped whole, of its own.
void *MapLargeText(std::size_t bytes);
void UnmapLargeText(void *memory, std::size_t bytes);
// Whether child processes forked from now on get that memory.
void LargeTextForChildren(const void *memory, std::size_t bytes, bool theirs);

// Memory for data texts. A large text is built in memory of its own: giving it back is one call,
// and it can be kept from a child process made meanwhile (the guardian, which needs only the
// start-up content, and is counted by what it has mapped). Smaller texts come from the usual heap.
template <typename T> class TextAllocator {
public:
    using value_type = T;

    TextAllocator() = default;
    template <typename U> TextAllocator(const TextAllocator<U> &) {}

    T *allocate(std::size_t count) {
        const std::size_t bytes = count * sizeof(T);
        if (bytes < kLarge) {
            return std::allocator<T>().allocate(count);
        }
        return static_cast<T *>(MapLargeText(bytes));
    }

    // Whether child processes forked from now on get the large text's memory that begins at
    // `memory`, of `count` elements; a small text is always theirs.
    static void ForChildren(const T *memory, std::size_t count, bool theirs) {
        const std::size_t bytes = count * sizeof(T);
        if (bytes >= kLarge) {
            LargeTextForChildren(memory, bytes, theirs);
        }
    }

    void deallocate(T *memory, std::size_t count) {
        const std::size_t bytes = count * sizeof(T);
        if (bytes < kLarge) {
            std::allocator<T>().deallocate(memory, count);
        } else {
            UnmapLargeText(memory, bytes);
        }
    }

    friend bool operator==(const TextAllocator &, const TextAllocator &) { return true; }

private:
    static constexpr std::size_t kLarge = std::size_t{2} << 20;
};

// The bytes of a data text.
using TextBytes = std::basic_string<char, std::char_traits<char>, TextAllocator<char>>;

} // namespace tavrelpd
