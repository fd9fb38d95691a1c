#pragma once

#include "request.h"

#include <QWidget>

#include <functional>

namespace tavrelpd {

// Brings the window to the front for a second copy, with the tokens the desktop gave that copy,
// and answers what came of it: Raised once the window is active; Asked, with the window marked
// for attention, where the desktop keeps it from coming forward; NoToken where a Wayland desktop
// gave no token to ask with.
void ComeForward(QWidget &window, const Tokens &tokens, std::function<void(Answer)> answer);

} // namespace tavrelpd
