#include "tavrelpd/text_bytes.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include <sys/mman.h>

namespace tavrelpd {
namespace {

constexpr std::size_t kLarge = std::size_t{2} << 20;

bool IsLarge(std::size_t room) {
    return room >= kLarge;
}

// Not asked for in huge pages: where the system compacts memory for those that ask (its usual
// setting), the first touch of each may wait for that, and reading a large file at start-up
// took a third longer, and varied more, than in pages of the usual size.
char *Make(std::size_t room) {
    if (room == 0) {
        return nullptr;
    }
    if (!IsLarge(room)) {
        return static_cast<char *>(::operator new(room));
    }
    void *memory =
        ::mmap(nullptr, room, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        throw std::bad_alloc();
    }
    return static_cast<char *>(memory);
}

} // namespace

TextBytes::TextBytes(std::string_view bytes) : TextBytes(ForOverwrite(bytes.size())) {
    if (!bytes.empty()) {
        std::memcpy(memory_, bytes.data(), bytes.size());
    }
}

TextBytes TextBytes::ForOverwrite(std::size_t size) {
    return TextBytes(Make(size), size);
}

TextBytes::TextBytes(TextBytes &&other) noexcept
    : memory_(std::exchange(other.memory_, nullptr)), size_(std::exchange(other.size_, 0)),
      room_(std::exchange(other.room_, 0)) {}

TextBytes &TextBytes::operator=(TextBytes &&other) noexcept {
    if (this != &other) {
        GiveBack();
        memory_ = std::exchange(other.memory_, nullptr);
        size_ = std::exchange(other.size_, 0);
        room_ = std::exchange(other.room_, 0);
    }
    return *this;
}

TextBytes::~TextBytes() {
    GiveBack();
}

void TextBytes::GiveBack() {
    if (memory_ == nullptr) {
        return;
    }
    if (IsLarge(room_)) {
        ::munmap(memory_, room_);
    } else {
        ::operator delete(memory_);
    }
    memory_ = nullptr;
}

void TextBytes::Shorten(std::size_t size) {
    size_ = std::min(size, size_);
}

void TextBytes::Grow(std::size_t size) {
    TextBytes larger = ForOverwrite(size);
    if (memory_ != nullptr) {
        std::memcpy(larger.memory_, memory_, std::min(size_, size));
    }
    *this = std::move(larger);
}

void TextBytes::ForChildren(bool theirs) const {
    if (memory_ != nullptr && IsLarge(room_)) {
        ::madvise(memory_, room_, theirs ? MADV_DOFORK : MADV_DONTFORK);
    }
}

} // namespace tavrelpd
