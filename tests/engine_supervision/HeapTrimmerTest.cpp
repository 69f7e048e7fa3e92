// Freed memory is given back once output has gone quiet, in one trim however many requests came.
#include <QElapsedTimer>

#include "Runyard/engine/supervision/HeapTrimmer.h"
#include "tests/engine_supervision/EngineTestSupport.h"

namespace runyard::test {
namespace {

TEST(HeapTrimmer, TrimsOnceAfterAQuietSpellAndNotForSmallAmounts) {
    application();
    HeapTrimmer trimmer;
    trimmer.released(HeapTrimmer::worthwhileBytes / 2);
    QTest::qWait(int(HeapTrimmer::quietTime.count()) * 2);
    EXPECT_EQ(trimmer.trims(), 0) << "a small release is left to the allocator";

    // A flood: requests keep coming for longer than the quiet time; none trims while they come.
    QElapsedTimer flood;
    flood.start();
    while (flood.elapsed() < HeapTrimmer::quietTime.count() * 2) {
        trimmer.released(HeapTrimmer::worthwhileBytes);
        QTest::qWait(50);
    }
    EXPECT_EQ(trimmer.trims(), 0);
    EXPECT_TRUE(waitFor([&] { return trimmer.trims() == 1; }));
    QTest::qWait(int(HeapTrimmer::quietTime.count()) * 2);
    EXPECT_EQ(trimmer.trims(), 1);
}

} // namespace
} // namespace runyard::test
