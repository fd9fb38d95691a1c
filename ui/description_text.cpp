/*
 * One pass over the UTF-16 text keeps bytes and offsets in step, one entry in each per character.
 */
#include "description_text.h"

namespace tavrelpd {
namespace {

constexpr char kWithoutWidth = '\x80';

} // namespace

DescriptionText ToDescriptionText(const QString &text) {
    DescriptionText description;
    description.bytes.reserve(static_cast<std::size_t>(text.size()));
    description.offsets.reserve(static_cast<std::size_t>(text.size()) + 1);
    for (qsizetype at = 0; at < text.size(); ++at) {
        description.offsets.push_back(at);
        const QChar unit = text.at(at);
        // An unpaired surrogate counts as a character of its own.
        if (unit.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate()) {
            ++at;
        }
        description.bytes.push_back(unit.unicode() < 0x80 ? static_cast<char>(unit.unicode())
                                                          : kWithoutWidth);
    }
    // Closes the last character: 'a' and a two-unit character give offsets 0, 1, 3, so the
    // latter's length is 3 - 1 = 2.
    description.offsets.push_back(text.size());
    return description;
}

} // namespace tavrelpd
