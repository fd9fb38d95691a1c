#pragma once

#include "tavrelpd/text_bytes.h"

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrelpd {

// A data text that copies share. The same bytes are often two texts at once (the start-up
// content and the working text before any Apply, the template and the working text after a bad
// one) and nothing changes a text in place, so a copy costs no second buffer, however large.
// A text may also be joined from pieces of other texts and a few bytes of its own, as a filled
// template is: it is written from its pieces, and made one buffer only when first asked for whole.
class SharedText {
public:
    // Part of a joined text: bytes of `of`, which the joined text keeps, or bytes of its own.
    struct Piece {
        const SharedText *of = nullptr;
        std::string_view bytes;
    };

    SharedText() = default;
    explicit SharedText(std::string_view bytes) : SharedText(Taking(TextBytes(bytes))) {}

    // A text made of these bytes, without a copy.
    static SharedText Taking(TextBytes bytes) {
        SharedText text;
        text.bytes_ = std::make_shared<const TextBytes>(std::move(bytes));
        return text;
    }

    // A text of these pieces, one after the other, copying only the bytes of its own.
    static SharedText Joining(std::initializer_list<Piece> pieces);

    // The whole text, in one buffer. Joining the pieces may run out of memory: inside the core,
    // which turns std::bad_alloc into an outcome; elsewhere TryView says so instead.
    std::string_view view() const;
    operator std::string_view() const { return view(); }
    std::optional<std::string_view> TryView() const noexcept;
    // The text as the pieces it is made of, in order, for writing without a copy.
    std::vector<std::string_view> Pieces() const;
    std::size_t size() const;
    bool empty() const { return size() == 0; }
    // Whether both are the very same bytes, not only equal ones.
    bool SameBytesAs(const SharedText &other) const {
        return bytes_ != nullptr && bytes_ == other.bytes_;
    }

    // Whether child processes forked from now on get this text's bytes, if they are large ones.
    void ForChildren(bool theirs) const;

    friend bool operator==(const SharedText &text, std::string_view bytes) {
        return text.view() == bytes;
    }
    friend bool operator==(const SharedText &one, const SharedText &other) {
        return one.view() == other.view();
    }

private:
    struct Joined {
        std::vector<SharedText> parts; // the texts that pieces lie in
        std::string own;               // the bytes of its own
        std::vector<std::string_view> pieces;
        mutable std::shared_ptr<const TextBytes> whole; // once asked for
    };

    std::shared_ptr<const TextBytes> bytes_;
    std::shared_ptr<const Joined> joined_;
};

} // namespace tavrelpd
