/*
 * Holds a text either as one block of bytes or as a row of views into other texts and into a
 * string of its own. Joining copies only the bytes that belong to no other text, and size and
 * Pieces work on a joined text from its views alone. The single block is made at the first call of
 * view and kept with the joined text for later calls.
 */
#include "tavrelpd/shared_text.h"

#include <algorithm>
#include <new>
#include <numeric>

namespace tavrelpd {

SharedText SharedText::Joining(std::initializer_list<Piece> pieces) {
    auto joined = std::make_shared<Joined>();
    std::size_t ownSize = 0;
    for (const Piece &piece : pieces) {
        ownSize += piece.of == nullptr ? piece.bytes.size() : 0;
    }
    joined->own.reserve(ownSize);
    // The bytes of its own are viewed only once they are all in: a string that grows may move.
    struct OwnPiece {
        std::size_t index;
        std::size_t at;
        std::size_t size;
    };
    std::vector<OwnPiece> own;
    for (const Piece &piece : pieces) {
        if (piece.of != nullptr) {
            // The text is held in parts so that the bytes this view points into live as long as
            // the joined text does.
            joined->parts.push_back(*piece.of);
            joined->pieces.push_back(piece.bytes);
        } else {
            // Notes where the bytes lie and leaves an empty view in their place: for an own "ab",
            // a shared "XYZ" and an own "c", the notes are {0, 0, 2} and {2, 2, 1}, and own ends
            // as "abc".
            own.push_back({joined->pieces.size(), joined->own.size(), piece.bytes.size()});
            joined->own.append(piece.bytes);
            joined->pieces.emplace_back();
        }
    }
    for (const OwnPiece &piece : own) {
        joined->pieces[piece.index] = std::string_view(joined->own).substr(piece.at, piece.size);
    }
    SharedText text;
    text.joined_ = std::move(joined);
    return text;
}

std::string_view SharedText::view() const {
    if (joined_ != nullptr && joined_->whole == nullptr) {
        TextBytes whole = TextBytes::ForOverwrite(size());
        char *end = whole.data();
        for (const std::string_view piece : joined_->pieces) {
            end = std::copy(piece.begin(), piece.end(), end);
        }
        // Stored only once it is filled, so an allocation that throws leaves it null and the next
        // call tries again.
        joined_->whole = std::make_shared<const TextBytes>(std::move(whole));
    }
    const std::shared_ptr<const TextBytes> &bytes = joined_ != nullptr ? joined_->whole : bytes_;
    return bytes ? std::string_view(bytes->data(), bytes->size()) : std::string_view();
}

std::optional<std::string_view> SharedText::TryView() const noexcept {
    try {
        return view();
    } catch (const std::bad_alloc &) {
        return std::nullopt;
    }
}

std::vector<std::string_view> SharedText::Pieces() const {
    if (joined_ != nullptr) {
        return joined_->pieces;
    }
    return {view()};
}

std::size_t SharedText::size() const {
    if (joined_ == nullptr) {
        return bytes_ ? bytes_->size() : 0;
    }
    return std::accumulate(
        joined_->pieces.begin(), joined_->pieces.end(), std::size_t{0},
        [](std::size_t sum, std::string_view piece) { return sum + piece.size(); });
}

namespace {

void BytesForChildren(const std::shared_ptr<const TextBytes> &bytes, bool theirs) {
    if (bytes != nullptr) {
        bytes->ForChildren(theirs);
    }
}

} // namespace

void SharedText::ForChildren(bool theirs) const {
    BytesForChildren(bytes_, theirs);
    if (joined_ != nullptr) {
        for (const SharedText &part : joined_->parts) {
            part.ForChildren(theirs);
        }
        // Null, and then skipped, until view has joined the pieces.
        BytesForChildren(joined_->whole, theirs);
    }
}

} // namespace tavrelpd
