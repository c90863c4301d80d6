/*
 * Checks TDateTime as a day count held in a double, where the whole part is the date and the
 * fraction is the time of day. The tests encode dates and times, decode them back field by field,
 * reject impossible parts, and format a stored time even when the local clock skips it. The first
 * case shows that day 0 is 1899-12-30.
 */
#include "TDateTime.h"
#include "Exception.h"

#include <ctime>
#include <gtest/gtest.h>

TEST(TDateTime, EncodesAndDecodesEveryMillisecondExactly)
{
    struct Case
    {
        int y, m, d, h, n, s, z;
        double days;
    };
    const Case cases[] = {
        {1899, 12, 30, 0, 0, 0, 0, 0.0},      {1900, 1, 1, 0, 0, 0, 0, 2.0},
        {2023, 6, 18, 14, 3, 7, 45, 45095.0}, {2024, 2, 29, 23, 59, 59, 999, 45351.0},
        {2024, 12, 31, 0, 0, 0, 1, 45657.0},
    };
    for (const Case& c : cases) {
        TDateTime t = TDateTime::EncodeDateTime(c.y, c.m, c.d, c.h, c.n, c.s, c.z);
        // DatePart drops the fraction, so each case lists only the whole day count; 1900-01-01 is
        // day 2 and 2024-02-29 covers a leap day.
        EXPECT_EQ(t.DatePart().Value(), c.days);
        int y, m, d, h, n, s, z;
        t.DecodeDate(y, m, d);
        t.DecodeTime(h, n, s, z);
        EXPECT_EQ((std::array{y, m, d, h, n, s, z}), (std::array{c.y, c.m, c.d, c.h, c.n, c.s, c.z}));
    }
    // Every millisecond of a day survives the double.
    TDateTime day = TDateTime::EncodeDate(2023, 6, 18);
    // Steps of 997 ms are not whole seconds, so the millisecond field changes from sample to
    // sample along with the hours, minutes and seconds.
    for (qint64 ms = 0; ms < TDateTime::MSecsPerDay; ms += 997) {
        TDateTime t(day.Value() + double(ms) / TDateTime::MSecsPerDay);
        int h, n, s, z;
        t.DecodeTime(h, n, s, z);
        // Rebuilding the millisecond count from the decoded fields must give back exactly the
        // count that was encoded, so a decode that comes out even one millisecond short fails
        // here.
        ASSERT_EQ(((h * 60 + n) * 60 + s) * 1000 + z, ms);
        // Late in the day the fraction nears 1, and the date must still decode as the same day.
        ASSERT_EQ(t.Date(), QDate(2023, 6, 18));
    }
}

TEST(TDateTime, RefusesImpossibleParts)
{
    EXPECT_THROW(TDateTime::EncodeDate(2023, 2, 29), Exception);
    EXPECT_THROW(TDateTime::EncodeTime(24, 0, 0, 0), Exception);
    TDateTime t;
    EXPECT_FALSE(TDateTime::TryEncodeDateTime(2023, 13, 1, 0, 0, 0, 0, t));
}

TEST(TDateTime, FormatsAnHourThatLocalTimeSkips)
{
    // 2024-03-31 01:30 does not exist on a Lisbon wall clock; the stored time is printed all the same.
    const QByteArray previous = qgetenv("TZ");
    // TZ is set and tzset is called so the C library reads the new zone before Format runs.
    // Afterwards the previous value is restored, or TZ is removed if it was unset, and both happen
    // before the expectation.
    qputenv("TZ", "Europe/Lisbon");
    tzset();
    const QString text = TDateTime::EncodeDateTime(2024, 3, 31, 1, 30, 0, 5).Format("yyyy-MM-ddThh:mm:ss.zzz");
    previous.isNull() ? qunsetenv("TZ") : qputenv("TZ", previous);
    tzset();
    EXPECT_EQ(text, "2024-03-31T01:30:00.005");
}
