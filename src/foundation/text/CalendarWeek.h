#pragma once

// How a language's calendar lays out its week: the day it starts on and its weekend. The
// calendar pages and the special-dates picker both ask here, so a Hebrew week starts on
// Sunday with Friday and the Sabbath as its weekend wherever the program shows one.

#include <QLocale>

namespace albumen {

struct CalendarWeek {
    Qt::DayOfWeek FirstDay = Qt::Monday;
    bool RightToLeft = false; // the days run from the right
};

// A right-to-left language's week starts where the language starts it (Hebrew: Sunday);
// every other calendar of the program starts on Monday.
CalendarWeek CalendarWeekOf(const QLocale& locale);

// The week's last two days: Saturday and Sunday from Monday, Friday and Saturday from Sunday.
bool IsWeekend(const CalendarWeek& week, Qt::DayOfWeek day);

} // namespace albumen
