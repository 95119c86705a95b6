// The request log line.
#include <gtest/gtest.h>

#include <sstream>

#include "server/request_log.h"

namespace server {
namespace {

TEST(RequestLog, OneLineWithMethodPathStatusAndTime) {
    EXPECT_EQ(FormatRequestLine("POST", "/tullo/api/getWallPost", 200, std::chrono::microseconds(1234)),
              "POST /tullo/api/getWallPost 200 1.23ms");
    std::ostringstream out;
    RequestLog log(out);
    log.Write("GET", "/healthz", 503, std::chrono::milliseconds(2));
    const std::string line = out.str();
    EXPECT_TRUE(line.ends_with(" GET /healthz 503 2.00ms\n")) << line;
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    EXPECT_EQ(line[4], '-');  // starts with the date
}

TEST(RequestLog, APathCannotForgeLinesOrFloodTheLog) {
    const std::string line = FormatRequestLine("GET", "/a\nGET /forged 200\r\x01 \xc3\xa9", 404, {});
    EXPECT_EQ(line, "GET /a%0AGET%20/forged%20200%0D%01%20%C3%A9 404 0.00ms");
    const std::string longLine = FormatRequestLine("GET", "/" + std::string(5000, 'x'), 404, {});
    EXPECT_LT(longLine.size(), 400u);
    EXPECT_NE(longLine.find("..."), std::string::npos);
}

}  // namespace
}  // namespace server
