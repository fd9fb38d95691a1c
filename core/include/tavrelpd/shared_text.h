#pragma once

#include "tavrelpd/text_bytes.h"

#include <cstddef>
#include <memory>
#include <string_view>

namespace tavrelpd {

// A data text that copies share. The same bytes are often two texts at once (the start-up
// content and the working text before any Apply, the template and the working text after a bad
// one) and nothing changes a text in place, so a copy costs no second buffer, however large.
class SharedText {
public:
    SharedText() = default;
    explicit SharedText(std::string_view bytes) : SharedText(Taking(TextBytes(bytes))) {}

    // A text made of these bytes, without a copy.
    static SharedText Taking(TextBytes bytes) {
        SharedText text;
        text.bytes_ = std::make_shared<const TextBytes>(std::move(bytes));
        return text;
    }

    std::string_view view() const {
        return bytes_ ? std::string_view(bytes_->data(), bytes_->size()) : std::string_view();
    }
    operator std::string_view() const { return view(); }
    std::size_t size() const { return view().size(); }
    bool empty() const { return view().empty(); }

    // Whether child processes forked from now on get this text's bytes, if it is a large one.
    void ForChildren(bool theirs) const {
        if (bytes_) {
            TextAllocator<char>::ForChildren(bytes_->data(), bytes_->capacity() + 1, theirs);
        }
    }

    friend bool operator==(const SharedText &text, std::string_view bytes) {
        return text.view() == bytes;
    }
    friend bool operator==(const SharedText &one, const SharedText &other) {
        return one.view() == other.view();
    }

private:
    std::shared_ptr<const TextBytes> bytes_;
};

} // namespace tavrelpd
