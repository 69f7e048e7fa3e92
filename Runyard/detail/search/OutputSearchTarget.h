#pragma once
// What the search driver needs of the view it searches: the entry shown, the revision of its text,
// and the highlights and scrolling it drives. The output view implements it; the driver holds it, so
// the driver never depends on the view itself.
#include <QtGlobal>
#include <vector>

#include "Runyard/detail/text/OutputTextEntry.h"
#include "Runyard/engine/output/OutputSearchState.h"

namespace runyard {

class OutputSearchTarget {
  public:
    virtual ~OutputSearchTarget() = default;

    // The cached text now shown; null when no process is.
    virtual OutputTextEntry* searchedEntry() const = 0;
    // Changes whenever the shown text is rendered again (a pass over an older text is stale).
    virtual qint64 searchedTextRevision() const = 0;
    // `matches` are offsets into the displayed text as it was when `trimmedBase` lines' worth of text
    // had been trimmed.
    virtual void showSearchHighlights(const std::vector<OutputSearchMatch>& matches, int currentIndex,
                                      qint64 trimmedBase) = 0;
    virtual void removeSearchHighlights() = 0;
    virtual void revealSearchMatch(const OutputSearchMatch& match, qint64 trimmedBase) = 0;
};

} // namespace runyard
