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
    // Changes the list of this run; Save puts it in the settings, and says whether they took it.
    void Add(const QString &description);
    void Forget();
    bool Save() const;

private:
    QStringList list_;
};

} // namespace tavrelpd
