#pragma once
// "5 min. ago": a time relative to now in the locale's short wording (ICU's relative date formatter,
// short style), with the largest whole unit that fits. The clock is injectable for tests.
#include <QLocale>
#include <QString>
#include <functional>

#include "shared/platform/Dates.h"

namespace runyard::palette {

using Clock = std::function<platform::Timestamp()>;

// The real clock.
Clock systemClock();

QString relativeTimeText(platform::Timestamp time, platform::Timestamp now, const QLocale& locale = QLocale());

} // namespace runyard::palette
