/*
 * Holds a text either as one shared buffer or as a list of views whose bytes are kept alive by
 * shared owners. Reading the pieces or the size never puts them together; the first call for a
 * single view does, and keeps the result for later calls and for copies that share the same joined
 * state.
 */
#include "tavrelpd/shared_text.h"

#include <new>
#include <numeric>

namespace tavrelpd {

SharedText SharedText::Joining(std::initializer_list<Piece> pieces) {
    auto joined = std::make_shared<Joined>();
    std::size_t ownSize = 0;
    for (const Piece &piece : pieces) {
        ownSize += piece.of == nullptr ? piece.bytes.size() : 0;
    }
    // Reserved whole first, so that the views into it stay where they are.
    joined->own.reserve(ownSize);
    for (const Piece &piece : pieces) {
        // A copy of the owner is kept beside the view, so the view's bytes outlive the caller's
        // own text.
        if (piece.of != nullptr) {
            joined->parts.push_back(*piece.of);
            joined->pieces.push_back(piece.bytes);
        } else {
            const std::size_t at = joined->own.size();
            joined->own.append(piece.bytes);
            // An empty piece gives `at` equal to the size, which substr accepts, so it stays as an
            // empty view.
            joined->pieces.push_back(std::string_view(joined->own).substr(at));
        }
    }
    SharedText text;
    text.joined_ = std::move(joined);
    return text;
}

std::string_view SharedText::view() const {
    // The buffer is stored only once complete, so running out of memory here leaves the pieces
    // usable and a later call tries again.
    if (joined_ != nullptr && joined_->whole == nullptr) {
        TextBytes whole;
        whole.reserve(size());
        for (const std::string_view piece : joined_->pieces) {
            whole.append(piece.data(), piece.size());
        }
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
    // A plain text gives exactly one piece, even when empty.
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
        TextAllocator<char>::ForChildren(bytes->data(), bytes->capacity() + 1, theirs);
    }
}

} // namespace

void SharedText::ForChildren(bool theirs) const {
    BytesForChildren(bytes_, theirs);
    if (joined_ != nullptr) {
        // Parts may be joined texts themselves, hence the recursion.
        for (const SharedText &part : joined_->parts) {
            part.ForChildren(theirs);
        }
        BytesForChildren(joined_->whole, theirs);
    }
}

} // namespace tavrelpd
