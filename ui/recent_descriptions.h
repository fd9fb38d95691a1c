#pragma once

#include <QStringList>

namespace tavrelpd {

// The descriptions applied before, most recent first, each once, at most kKept of them, kept in
// the user's settings for the next runs.
class RecentDescriptions {
public:
    static constexpr int kKept = 20;

    RecentDescriptions();

    const QStringList &List() const { return list_; }
    // Both say whether the settings took the change; this run keeps it either way.
    bool Add(const QString &description);
    bool Forget();

private:
    bool Save() const;

    QStringList list_;
};

} // namespace tavrelpd
