#include <climits>
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "text/number_parse.h"
#include "test_support.h"

namespace {

// Reference: the C library's own atof, run in the "C" locale.
double referenceAtof(const std::string& text) { return std::atof(text.c_str()); }

bool sameDouble(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return std::memcmp(&a, &b, sizeof a) == 0;  // tells -0.0 from 0.0
}

TEST(ParseAtof, MatchesAtofOnEveryForm) {
    const char* cases[] = {"0",
                           "-0",
                           "1",
                           "-1",
                           "1.5",
                           "-1.5",
                           ".5",
                           "-.5",
                           "1.",
                           "+1.5",
                           " 7",
                           "\t-2",
                           "\r3",
                           "1e3",
                           "1E-3",
                           "1e",
                           "1e+",
                           "1.5e+x",
                           "2.5x",
                           "abc",
                           "",
                           "-",
                           "+",
                           ".",
                           "-.",
                           "0x1p3",
                           "0X10",
                           "-0x",
                           "0x",
                           "inf",
                           "-inf",
                           "INFINITY",
                           "nan",
                           "-nan",
                           "nan(123)",
                           "1e400",
                           "-1e400",
                           "1e-400",
                           "4.9e-324",
                           "2.2250738585072011e-308",
                           "1,5",
                           "00012",
                           "1.23456789012345678901234567890",
                           "1_000",
                           "\v\f9",
                           "637012.240000",
                           "255.9",
                           "-0.500000",
                           "3.4028235e38",
                           "1e10",
                           "12345678901234567890123",
                           "0.1e-9999999999",
                           "1e9999999999"};
    for (const char* text : cases)
        EXPECT_TRUE(sameDouble(ornapcl::parseAtof(text), referenceAtof(text))) << "'" << text << "'";
}

TEST(ParseAtof, StopsAtTheEndOfTheViewAndAtNul) {
    const std::string text = "12.5 99";
    EXPECT_EQ(ornapcl::parseAtof(std::string_view(text.data(), 2)), 12.0);
    EXPECT_EQ(ornapcl::parseAtof(std::string_view("+4\0 5", 5)), 4.0);
    EXPECT_EQ(ornapcl::parseAtof(std::string_view("\0 5", 3)), 0.0);
}

TEST(ParseAtof, RandomDecimalsAreCorrectlyRounded) {
    std::mt19937_64 random(12345);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-30, 30);
    char buffer[64];
    for (int i = 0; i < 20000; ++i) {
        const int digits = 1 + i % 19;
        std::snprintf(buffer, sizeof buffer, "%.*e", digits, std::ldexp(mantissa(random), exponent(random)));
        ASSERT_TRUE(sameDouble(ornapcl::parseAtof(buffer), referenceAtof(buffer))) << buffer;
        std::snprintf(buffer, sizeof buffer, "%.*f", digits % 10, mantissa(random) * 1e6);
        ASSERT_TRUE(sameDouble(ornapcl::parseAtof(buffer), referenceAtof(buffer))) << buffer;
    }
}

TEST(ParseAtof, IgnoresTheHostLocale) {
    ASSERT_TRUE(orna::test::setCommaDecimalLocale()) << "no comma-decimal locale could be set";
    EXPECT_EQ(std::atof("1.5"), 1.0);  // the locale is really in force
    EXPECT_EQ(ornapcl::parseAtof("1.5"), 1.5);
    EXPECT_EQ(ornapcl::parseAtof("+1.5"), 1.5);  // the slow path too
    EXPECT_EQ(ornapcl::parseAtof("1,5"), 1.0);
    std::setlocale(LC_ALL, "C");
}

// The plain-decimal path reads eight bytes at a time: every run length on both
// sides of the point, the limits of its fast path, what may follow a number,
// and digits lying past the end of the view must all come out as atof and
// strtod's end say.
TEST(ParseSimpleDecimal, AgreesWithStrtodOnValueAndEnd) {
    std::mt19937_64 random(7);
    const char* followers[] = {"", " 12", "e5", "E-2", "x1", "X", ".5", "-1", "\r", "abc"};
    const auto digits = [&random](std::size_t n) {
        std::string text;
        for (std::size_t i = 0; i < n; ++i) text.push_back(static_cast<char>('0' + random() % 10));
        return text;
    };
    std::vector<std::string> cases = {"9007199254740992",
                                      "9007199254740993",
                                      "900719925474099.3",
                                      "1234567890123456789",
                                      "12345678901234567890",
                                      "0.0000000000000000000001",
                                      "0.00000000000000000000001",
                                      "-0.000000",
                                      "-.5",
                                      "1.",
                                      ".",
                                      "-",
                                      "-."};
    for (std::size_t whole = 0; whole <= 20; ++whole)
        for (int fraction = -1; fraction <= 23; ++fraction)
            cases.push_back((random() % 2 ? "-" : "") + digits(whole) +
                            (fraction >= 0 ? "." + digits(static_cast<std::size_t>(fraction)) : ""));
    std::size_t accepted = 0;
    for (const std::string& number : cases) {
        for (const char* follower : followers) {
            const std::string text = number + follower;
            // Digits beyond the view must not be read.
            const std::string stored = text + "987654321";
            const std::string_view view(stored.data(), text.size());
            char* strtodEnd = nullptr;
            const double expected = std::strtod(text.c_str(), &strtodEnd);
            ASSERT_TRUE(sameDouble(ornapcl::parseAtof(view), expected)) << "'" << text << "'";
            double value = 0.0;
            if (const char* end = ornapcl::parseSimpleDecimal(view.data(), view.data() + view.size(), value)) {
                ++accepted;
                EXPECT_TRUE(sameDouble(value, expected)) << "'" << text << "'";
                EXPECT_EQ(end - view.data(), strtodEnd - text.c_str()) << "'" << text << "'";
            }
        }
    }
    EXPECT_GT(accepted, cases.size());  // the path is taken, not always declined
}

TEST(ParseAtoi, FollowsAtoiAndClampsOutOfRange) {
    struct Case {
        const char* text;
        int value;
    } cases[] = {{"0", 0},
                 {"42", 42},
                 {"-42", -42},
                 {"+7", 7},
                 {" \t12", 12},
                 {"12abc", 12},
                 {"abc", 0},
                 {"", 0},
                 {"-", 0},
                 {"3.9", 3},
                 {"2147483647", 2147483647},
                 {"2147483648", 2147483647},
                 {"99999999999999999999", 2147483647},
                 {"-2147483648", -2147483648},
                 {"-2147483649", -2147483648},
                 {"-99999999999999999999", -2147483648},
                 {"0x10", 0},
                 {"255\r", 255}};
    for (const Case& c : cases) EXPECT_EQ(ornapcl::parseAtoi(c.text), c.value) << "'" << c.text << "'";
}

// Every integer rule stands on scanDigits: the value of a digit run saturated
// at a limit, and the run's end. The oracle is the run's exact value in 128 bits.
TEST(ScanDigits, SaturatesAtTheLimitAndEndsAtTheFirstNonDigit) {
    __extension__ typedef unsigned __int128 Wide;
    std::mt19937_64 random(11);
    const std::uint64_t limits[] = {
        9, 10, 255, 999999999, 2147483648u, std::uint64_t{1} << 63, std::numeric_limits<std::uint64_t>::max()};
    const std::string followers[] = {"",
                                     " 1",
                                     "/",
                                     ":",
                                     std::string("\0"
                                                 "9",
                                                 2),
                                     "a"};
    for (std::uint64_t limit : limits)
        for (std::size_t length = 0; length <= 24; ++length)
            for (const std::string& follower : followers) {
                std::string digits;
                for (std::size_t i = 0; i < length; ++i) digits.push_back(static_cast<char>('0' + random() % 10));
                if (length > 1 && random() % 3 == 0) digits[0] = '0';
                const std::string text = digits + follower;
                Wide exact = 0;
                for (char c : digits) exact = exact * 10 + static_cast<unsigned>(c - '0');
                const std::uint64_t expected = exact > limit ? limit : static_cast<std::uint64_t>(exact);
                std::uint64_t value = 12345;
                const char* end = ornapcl::scanDigits(text.data(), text.data() + text.size(), limit, value);
                ASSERT_EQ(end - text.data(), static_cast<std::ptrdiff_t>(length)) << "'" << text << "'";
                ASSERT_EQ(value, expected) << "'" << text << "' limit " << limit;
            }
    for (int i = CHAR_MIN; i <= CHAR_MAX; ++i) {
        const char c = static_cast<char>(i);
        EXPECT_EQ(ornapcl::isDigit(c), c >= '0' && c <= '9') << i;
    }
}

TEST(ParseCount, OptionalPlusThenDigitsSaturated) {
    struct Case {
        const char* text;
        std::uint64_t value;
    } cases[] = {{"12", 12},
                 {"+12", 12},
                 {"-12", 0},
                 {"", 0},
                 {"+", 0},
                 {"++1", 0},
                 {" 5", 0},
                 {"7x", 7},
                 {"18446744073709551615", std::numeric_limits<std::uint64_t>::max()},
                 {"18446744073709551616", std::numeric_limits<std::uint64_t>::max()},
                 {"00000000000000000000000042", 42}};
    for (const Case& c : cases) EXPECT_EQ(ornapcl::parseCount(c.text), c.value) << "'" << c.text << "'";
}

TEST(NarrowToFloat, RoundsToNearestAndOverflowsToInfinity) {
    const double fltMax = std::numeric_limits<float>::max();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(ornapcl::narrowToFloat(0.1), 0.1f);
    EXPECT_EQ(ornapcl::narrowToFloat(fltMax), std::numeric_limits<float>::max());
    EXPECT_EQ(ornapcl::narrowToFloat(0x1.fffffefffffffp127), std::numeric_limits<float>::max()) << "below halfway";
    EXPECT_EQ(ornapcl::narrowToFloat(0x1.ffffffp127), inf) << "halfway rounds to even, which is infinity";
    EXPECT_EQ(ornapcl::narrowToFloat(-1e300), -inf);
    EXPECT_EQ(ornapcl::narrowToFloat(std::numeric_limits<double>::infinity()), inf);
    EXPECT_TRUE(std::isnan(ornapcl::narrowToFloat(std::numeric_limits<double>::quiet_NaN())));
}

TEST(TruncateToInt, TruncatesTowardZeroAndGivesIntMinOutOfRange) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        int expected;
    } cases[] = {{12.7, 12},
                 {-12.7, -12},
                 {-0.9, 0},
                 {2147483647.9, 2147483647},
                 {-2147483648.9, -2147483647 - 1},
                 {2147483648.0, -2147483647 - 1},
                 {-2147483649.0, -2147483647 - 1},
                 {1e10, -2147483647 - 1},
                 {inf, -2147483647 - 1},
                 {-inf, -2147483647 - 1},
                 {nan, -2147483647 - 1}};
    for (const Case& c : cases) EXPECT_EQ(ornapcl::truncateToInt(c.value), c.expected) << c.value;
}

}  // namespace
