/*
 * Builds and reads the one-line messages that two copies exchange. Requests are checked by the
 * same token rule on both sides, with "-" in place of a token that is absent or unfit, and answers
 * go through one table in both directions.
 */
#include "request.h"

#include <algorithm>

namespace tavrelpd {
namespace {

constexpr std::string_view kNone = "-";

// A token goes into the line only if it cannot break the line up.
bool IsPlainToken(std::string_view token) {
    // A token has at most 255 bytes, so the longest request is 5 + 255 + 1 + 255 + 1 = 517 bytes,
    // within the 1024 allowed. A token that is itself "-" would read as none. The cast lets bytes
    // from 0x80 up pass where char is signed.
    return !token.empty() && token.size() < kLongestRequest / 4 && token != kNone &&
           std::all_of(token.begin(), token.end(), [](char letter) {
               return static_cast<unsigned char>(letter) > 0x20 && letter != 0x7f;
           });
}

std::string_view Field(std::string_view token) {
    return IsPlainToken(token) ? token : kNone;
}

} // namespace

std::string ComeForwardRequest(const Tokens &tokens) {
    std::string line = "show ";
    line.append(Field(tokens.activationToken)).append(" ").append(Field(tokens.startupId));
    line.push_back('\n');
    return line;
}

std::optional<Tokens> ReadRequest(std::string_view line) {
    constexpr std::string_view kShow = "show ";
    if (!line.starts_with(kShow) || !line.ends_with('\n')) {
        return std::nullopt;
    }
    line.remove_prefix(kShow.size());
    line.remove_suffix(1);
    // "show - abc\n" gives an empty activation token and the startup id "abc". A second space
    // would fall into the startup id, which IsPlainToken then rejects.
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view activation = line.substr(0, space);
    const std::string_view startup = line.substr(space + 1);
    if ((activation != kNone && !IsPlainToken(activation)) ||
        (startup != kNone && !IsPlainToken(startup))) {
        return std::nullopt;
    }
    return Tokens{activation == kNone ? "" : std::string(activation),
                  startup == kNone ? "" : std::string(startup)};
}

namespace {

constexpr std::pair<Answer, std::string_view> kAnswerLines[] = {
    {Answer::Raised, "raised\n"}, {Answer::Asked, "asked\n"}, {Answer::NoToken, "no-token\n"}};

} // namespace

std::string AnswerLine(Answer answer) {
    for (const auto &[each, line] : kAnswerLines) {
        if (each == answer) {
            return std::string(line);
        }
    }
    return {};
}

// The match is exact, newline included, so a partial line or extra text gives nothing.
std::optional<Answer> ReadAnswer(std::string_view line) {
    for (const auto &[answer, each] : kAnswerLines) {
        if (each == line) {
            return answer;
        }
    }
    return std::nullopt;
}

} // namespace tavrelpd
