#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace tavrelpd {

// A data text that copies share. The same bytes are often two texts at once (the start-up
// content and the working text before any Apply, the template and the working text after a bad
// one) and nothing changes a text in place, so a copy costs no second buffer, however large.
class SharedText {
public:
    SharedText() = default;
    explicit SharedText(std::string bytes)
        : bytes_(std::make_shared<const std::string>(std::move(bytes))) {}

    std::string_view view() const {
        return bytes_ ? std::string_view(*bytes_) : std::string_view();
    }
    operator std::string_view() const { return view(); }
    std::size_t size() const { return view().size(); }
    bool empty() const { return view().empty(); }

    friend bool operator==(const SharedText &text, std::string_view bytes) {
        return text.view() == bytes;
    }
    friend bool operator==(const SharedText &one, const SharedText &other) {
        return one.view() == other.view();
    }

private:
    std::shared_ptr<const std::string> bytes_;
};

} // namespace tavrelpd
