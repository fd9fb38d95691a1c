#pragma once

#include <QString>

#include <array>
#include <string>

namespace tavrelpd {

// A table indexed 1 to 3: 1 belongs to the readme page, 2 to the quick help, and 3 keeps the page
// that the data view covers.
template <typename Entry> class HelpTable {
public:
    Entry &operator()(int index) { return entries_.at(static_cast<std::size_t>(index - 1)); }
    void Clear() { entries_ = {}; }

private:
    std::array<Entry, 3> entries_{};
};

inline constexpr int kReadmePage = 1;
inline constexpr int kQuickHelpPage = 2;
inline constexpr int kSavedPage = 3;

// The help window's program-wide tables, alive for the whole run. Texts are 8-bit data texts as
// read from their files.
namespace Module1 {
inline HelpTable<std::string> strHelpTexts;
inline HelpTable<QString> strToggleCaptions;
inline HelpTable<QString> strHelpCaptions;

// Empties all three, as they are before the program fills them.
inline void Reset() {
    strHelpTexts.Clear();
    strToggleCaptions.Clear();
    strHelpCaptions.Clear();
}
} // namespace Module1

} // namespace tavrelpd
