/*
 * Takes a week's first day and direction from a locale and finds its weekend.
 */
#include "foundation/text/CalendarWeek.h"

namespace albumen {

CalendarWeek CalendarWeekOf(const QLocale& locale)
{
    CalendarWeek week;
    week.RightToLeft = locale.textDirection() == Qt::RightToLeft;
    if (week.RightToLeft)
        week.FirstDay = locale.firstDayOfWeek();
    return week;
}

bool IsWeekend(const CalendarWeek& week, Qt::DayOfWeek day)
{
    // From Sunday, Friday gives (5 - 7 + 7) % 7 = 5.
    const int place = (int(day) - int(week.FirstDay) + 7) % 7;
    return place >= 5;
}

} // namespace albumen
