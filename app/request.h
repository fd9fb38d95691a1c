#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavrelpd {

// What a second copy says to the first, and what the first answers: one line each.
//   show <activation token or -> <startup id or ->
//   raised | asked | no-token

// How a first copy answered.
enum class Answer {
    Raised,  // its window is in front and active
    Asked,   // it asked the desktop to bring its window forward, which kept it where it was
    NoToken, // on Wayland, with no token to ask with, its window stayed where it was
};

// The tokens that the desktop gave a second copy, which let the first copy's window come forward.
struct Tokens {
    std::string activationToken; // Wayland's XDG_ACTIVATION_TOKEN
    std::string startupId;       // X11's DESKTOP_STARTUP_ID, or Wayland's token from a launcher
};

inline constexpr std::size_t kLongestRequest = 1024;

std::string ComeForwardRequest(const Tokens &tokens);

// The tokens of a whole request line, newline included; nothing for anything else.
std::optional<Tokens> ReadRequest(std::string_view line);

std::string AnswerLine(Answer answer);
std::optional<Answer> ReadAnswer(std::string_view line);

} // namespace tavrelpd
