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
    // The list as the box offers it: where the last description applied ends in a number, the
    // same with the next number first, for the next picture of a series.
    QStringList Offered() const;
    // Changes the list of this run; Save puts it in the settings, and says whether they took it.
    void Add(const QString &description);
    void Forget();
    bool Save() const;

private:
    QStringList list_;
};

// The description with its closing number one higher, in as many digits as it had at least
// ("Beach 01" to "Beach 02", "Take 9" to "Take 10"); an empty text for one that ends otherwise.
QString NextNumbered(const QString &description);

} // namespace tavrelpd
