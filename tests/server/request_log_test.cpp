// The request log line.
#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

#include "server/request_log.h"

namespace server {
namespace {

// Whether `text` starts with `shape`, where each 'd' of the shape stands for any digit.
bool StartsWithShape(std::string_view text, std::string_view shape) {
    // Only the start is compared, so longer text is fine but shorter text fails.
    if (text.size() < shape.size()) return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        // The cast matters because isdigit is undefined for negative char values.
        const bool matches = shape[i] == 'd' ? std::isdigit(static_cast<unsigned char>(text[i])) != 0 : text[i] == shape[i];
        if (!matches) return false;
    }
    return true;
}

// FormatRequestLine gives the bare line, with 1234 microseconds cut to 1.23ms; Write puts the time
// in front and a newline after it.
TEST(RequestLog, OneLineWithMethodPathStatusAndTime) {
    EXPECT_EQ(FormatRequestLine("POST", "/tullo/api/getWallPost", 200, std::chrono::microseconds(1234)),
              "POST /tullo/api/getWallPost 200 1.23ms");
    std::ostringstream out;
    RequestLog log(out);
    log.Write("GET", "/healthz", 503, std::chrono::milliseconds(2));
    const std::string line = out.str();
    EXPECT_TRUE(line.ends_with(" GET /healthz 503 2.00ms\n")) << line;
    // The first newline is also the last character, so one call wrote exactly one line.
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    // The time in UTC to the millisecond, e.g. 2026-12-26T10:11:43.280Z.
    EXPECT_TRUE(StartsWithShape(line, "dddd-dd-ddTdd:dd:dd.dddZ GET ")) << line;
}

// Halves round up: 4,999 ns gives 0.00ms but 5,000 ns gives 0.01ms, and 999,995 ns carries over to
// 1.00ms. A negative duration is written as zero.
TEST(RequestLog, TheTimeTakenIsInMillisecondsToTheNearestHundredth) {
    for (const auto& [nanoseconds, written] : std::vector<std::pair<std::int64_t, std::string>>{
             {0, "0.00ms"},
             {4'999, "0.00ms"},
             {5'000, "0.01ms"},
             {1'234'000, "1.23ms"},
             {999'995, "1.00ms"},
             {12'345'678'901, "12345.68ms"},
             {-7, "0.00ms"}}) {
        SCOPED_TRACE(nanoseconds);
        EXPECT_EQ(FormatRequestLine("GET", "/", 200, std::chrono::nanoseconds(nanoseconds)), "GET / 200 " + written);
    }
}

TEST(RequestLog, APathCannotForgeLinesOrFloodTheLog) {
    // Spaces, control characters and non-ASCII bytes are percent-encoded byte by byte, so é
    // becomes %C3%A9 and the path stays a single field on a single line. The empty duration is
    // zero.
    const std::string line = FormatRequestLine("GET", "/a\nGET /forged 200\r\x01 \xc3\xa9", 404, {});
    EXPECT_EQ(line, "GET /a%0AGET%20/forged%20200%0D%01%20%C3%A9 404 0.00ms");
    // A path of 5,001 characters is shortened, with "..." marking the cut.
    const std::string longLine = FormatRequestLine("GET", "/" + std::string(5000, 'x'), 404, {});
    EXPECT_LT(longLine.size(), 400u);
    EXPECT_NE(longLine.find("..."), std::string::npos);
}

}  // namespace
}  // namespace server
