/*
 * Tests writing times in several local zones and reading RFC 3339 text back into UTC time points.
 * The formatter depends on the process-wide TZ setting, so each formatting check holds a guard
 * that sets the zone and restores it on leaving scope. The parsing tests need no guard, since the
 * offset comes from the text itself.
 */
#include "kube/util/rfc3339.hpp"

#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

namespace lumavane::kube {
namespace {

namespace chr = std::chrono;

// Sets the process's zone for one test and puts the old one back.
class ZoneGuard {
 public:
  explicit ZoneGuard(const char* tz) {
    // The old value is copied before setenv runs, because that call may invalidate the pointer
    // getenv returned.
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", tz, 1);
    // localtime_r is not required to look at TZ by itself, so tzset must follow each change of the
    // variable.
    tzset();
  }
  ~ZoneGuard() {
    if (old_.empty()) {
      unsetenv("TZ");
    } else {
      setenv("TZ", old_.c_str(), 1);
    }
    tzset();
  }

 private:
  std::string old_;
};

// Builds the expected time straight from calendar fields, without the parser or the local zone, so
// it is an independent yardstick for both directions.
TimePoint utc(int y, unsigned m, unsigned d, int h, int min, int s, chr::milliseconds ms = {}) {
  return chr::sys_days(chr::year(y) / chr::month(m) / chr::day(d)) + chr::hours(h) + chr::minutes(min) +
         chr::seconds(s) + ms;
}

TEST(Rfc3339, FormatsInTheLocalZoneWithWholeSeconds) {
  struct Case {
    const char* tz;
    TimePoint t;
    const char* want;
  };
  // POSIX zone strings count west as positive: "CET-1" is one hour ahead of UTC and "EST5" five
  // hours behind. The M3.5.0 and M10.5.0 rules start and end summer time on the last Sundays of
  // March and October, which is why July shows +02:00.
  const Case cases[] = {
      {"UTC0", utc(2024, 3, 1, 13, 5, 9, chr::milliseconds(750)), "2024-03-01T13:05:09Z"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", utc(2024, 3, 1, 13, 5, 9), "2024-03-01T14:05:09+01:00"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", utc(2024, 7, 1, 12, 0, 0), "2024-07-01T14:00:00+02:00"},
      {"IST-5:30", utc(2024, 12, 31, 20, 0, 0), "2025-01-01T01:30:00+05:30"},
      {"EST5", utc(2024, 1, 1, 3, 0, 0), "2023-12-31T22:00:00-05:00"},
      {"GMT0", utc(2024, 1, 1, 3, 0, 0), "2024-01-01T03:00:00Z"},
      // Fractions are dropped towards the past, also before 1970.
      {"UTC0", utc(1969, 12, 31, 23, 59, 59, chr::milliseconds(500)), "1969-12-31T23:59:59Z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    // Lives for one pass of the loop, so the zone is put back before the next case sets its own.
    ZoneGuard zone(c.tz);
    EXPECT_EQ(format_rfc3339_local(c.t), c.want);
  }
}

TEST(Rfc3339, UnsetTimeReadsAsTheZeroTime) {
  ZoneGuard zone("CET-1CEST,M3.5.0,M10.5.0/3");
  EXPECT_EQ(format_rfc3339_local(std::optional<TimePoint>{}), "0001-01-01T00:00:00Z");
  EXPECT_EQ(format_rfc3339_local(std::optional<TimePoint>{utc(2024, 3, 1, 13, 5, 9)}), "2024-03-01T14:05:09+01:00");
}

TEST(Rfc3339, ParsesOffsetsAndFractions) {
  struct Case {
    const char* text;
    TimePoint want;
  };
  // The offset is subtracted to reach UTC: 08:35:09-04:30 becomes 13:05:09. The case with ten
  // fraction digits loses its last one.
  const Case cases[] = {
      {"2024-03-01T13:05:09Z", utc(2024, 3, 1, 13, 5, 9)},
      {"2024-03-01t13:05:09z", utc(2024, 3, 1, 13, 5, 9)},
      {"2024-03-01T14:05:09+01:00", utc(2024, 3, 1, 13, 5, 9)},
      {"2024-03-01T08:35:09-04:30", utc(2024, 3, 1, 13, 5, 9)},
      {"2024-03-01T13:05:09.25Z", utc(2024, 3, 1, 13, 5, 9, chr::milliseconds(250))},
      {"2024-03-01T13:05:09.1234567891Z", utc(2024, 3, 1, 13, 5, 9) + chr::nanoseconds(123456789)},
      {"2024-02-29T00:00:00Z", utc(2024, 2, 29, 0, 0, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto t = parse_rfc3339(c.text);
    ASSERT_TRUE(t.ok()) << t.error().text();
    EXPECT_EQ(*t, c.want);
  }
  // Beyond the clock's range the time stays in order instead of wrapping.
  EXPECT_EQ(*parse_rfc3339("2999-01-01T00:00:00Z"), TimePoint::max());
  EXPECT_EQ(*parse_rfc3339("1000-01-01T00:00:00Z"), TimePoint::min());
}

TEST(Rfc3339, RejectsMalformedTimes) {
  // Covers ranges as well as syntax: 2023 has no 29 February, hour 24 and minute 60 are too large,
  // and an offset needs its colon and an hour of at most 23.
  for (const char* text :
       {"", "2024-03-01", "2024-03-01 13:05:09Z", "2024-03-01T13:05:09", "2023-02-29T00:00:00Z", "2024-13-01T00:00:00Z",
        "2024-03-01T24:00:00Z", "2024-03-01T13:60:00Z", "2024-03-01T13:05:09+0100", "2024-03-01T13:05:09.Z",
        "2024-03-01T13:05:09Zjunk", "24-03-01T13:05:09Z", "2024-03-01T13:05:09+25:00"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_rfc3339(text).ok());
  }
}

}  // namespace
}  // namespace lumavane::kube
