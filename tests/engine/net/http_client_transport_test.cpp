// The client's rules sit above the transport, so every platform's transport gets them: what each
// kind of request asks of the transport, what never reaches it, and how the transport's outcomes
// become the request's result.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/net/http_client.h"

namespace engine::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// What the client asked of the transport, and the outcomes the test hands back.
struct TransportLog {
    // Accepted transfers in the order they were started; tests refer to a request by its index
    // here.
    std::vector<TransferSpec> started;
    // Outcomes queued by the test, handed to the client on its next Poll.
    std::vector<TransferOutcome> toFinish;
    // While this is not empty, Start refuses each transfer with this text.
    std::string refuseWith;
    int abandoned = 0;
};

// Stands in for the network: it records what the client starts and reports back only the outcomes
// a test has queued. The client owns the transport, so the state lives in a log outside it, which
// tests can still read once the client is gone.
class FakeTransport : public HttpTransport {
  public:
    explicit FakeTransport(TransportLog& log) : log_(log) {}
    std::string Start(TransferSpec spec) override {
        // A non-empty return value means refusal and an empty one means accepted. Refused
        // transfers are left out of the record, so started holds only accepted ones.
        if (!log_.refuseWith.empty()) return log_.refuseWith;
        log_.started.push_back(std::move(spec));
        return {};
    }
    void Poll(std::vector<TransferOutcome>& finished) override {
        for (auto& outcome : log_.toFinish) finished.push_back(std::move(outcome));
        // Cleared so that each outcome is delivered once; a second Poll would otherwise report the
        // same ids again.
        log_.toFinish.clear();
    }
    // Returns at once, since nothing here takes time; the tests advance the client with Poll.
    void Wait(std::chrono::milliseconds) override {}
    void AbandonAll() override { ++log_.abandoned; }

  private:
    TransportLog& log_;
};

class HttpClientTransportTest : public ::testing::Test {
  protected:
    // The small limit of 1000 is easy to spot again, both in the transfer specs and in the error
    // text.
    HttpClientTransportTest()
        : client(std::make_unique<FakeTransport>(log), HttpClient::Options{.maxBodyBytes = 1000}) {}

    // Copies the id from the recorded spec, because the client chooses the ids. The at() call
    // throws if no such transfer was started. Sent and detail keep their defaults unless the test
    // changes them.
    TransferOutcome Outcome(std::size_t started, TransferOutcome::Failure failure, long status, std::string body) {
        TransferOutcome o;
        o.id = log.started.at(started).id;
        o.failure = failure;
        o.status = status;
        o.body = std::move(body);
        return o;
    }

    // Declared before the client so that it is built first and destroyed last: the transport keeps
    // a reference to it and writes to it when the client shuts down.
    TransportLog log;
    HttpClient client;
};

TEST_F(HttpClientTransportTest, EachKindOfRequestAsksForWhatItNeeds) {
    client.Get("http://h/read");
    client.Get("http://h/issue", Idempotent::No);
    client.PostForm("https://h/form", {{"a b", "x&y"}, {"n", ""}});
    client.PostMultipart("http://h/post", {{"user_id", "u-1"}}, FilePart{"file", "shot.png", "image/png", {1, 2}});
    // Fatal on a mismatch, as the references below index all four entries.
    ASSERT_EQ(log.started.size(), 4u);
    const TransferSpec& read = log.started[0];
    const TransferSpec& issue = log.started[1];
    const TransferSpec& form = log.started[2];
    const TransferSpec& multipart = log.started[3];

    EXPECT_EQ(read.method, "GET");
    EXPECT_EQ(read.body, TransferSpec::Body::None);
    EXPECT_THAT(read.headers, IsEmpty());
    EXPECT_FALSE(read.freshConnection) << "a plain read may reuse a kept-alive connection";
    EXPECT_TRUE(issue.freshConnection) << "a GET the server acts on must not be resent on a reused connection";
    EXPECT_TRUE(form.freshConnection);
    EXPECT_TRUE(multipart.freshConnection);

    EXPECT_EQ(form.method, "POST");
    EXPECT_EQ(form.body, TransferSpec::Body::Form);
    // "a b" and "x&y" are escaped to "a%20b" and "x%26y", so the only bare '&' left separates the
    // two fields. The empty value still keeps its "n=".
    EXPECT_EQ(form.formBody, "a%20b=x%26y&n=");
    EXPECT_THAT(form.headers, ElementsAre("Content-Type: application/x-www-form-urlencoded"));
    EXPECT_EQ(multipart.body, TransferSpec::Body::Multipart);
    EXPECT_THAT(multipart.headers, IsEmpty()) << "the transport writes the multipart type with its boundary";
    EXPECT_THAT(multipart.textFields, ElementsAre(std::pair<std::string, std::string>("user_id", "u-1")));
    EXPECT_EQ(multipart.file.fileName, "shot.png");
    EXPECT_EQ(multipart.file.bytes, (std::vector<std::uint8_t>{1, 2}));

    // The body limit comes from the options given to the client, while the five redirects are the
    // client's own setting; both go with each transfer, whatever its kind.
    for (const TransferSpec& spec : log.started) {
        EXPECT_EQ(spec.maxBodyBytes, 1000u);
        EXPECT_EQ(spec.maxRedirects, 5);
    }
    // Outcomes carry only an id to say which request they belong to, so two transfers under way
    // must not share one.
    EXPECT_NE(read.id, issue.id);
    EXPECT_EQ(client.InFlight(), 4u);
}

TEST_F(HttpClientTransportTest, WhatCannotBeSentNeverReachesTheTransport) {
    const auto noScheme = client.Get("h/x");
    const auto file = client.PostForm("file:///etc/passwd", {});
    EXPECT_THAT(log.started, IsEmpty());
    // Both are rejected before the transport is asked, but they stay in flight until Poll delivers
    // their failure.
    EXPECT_EQ(client.InFlight(), 2u);
    client.Poll();
    for (const auto& request : {noScheme, file}) {
        ASSERT_TRUE(request->IsDone());
        EXPECT_THAT(request->Error(), HasSubstr("was not sent"));
        EXPECT_FALSE(request->MayHaveReachedServer());
    }

    // Now the address is fine and the transport itself refuses. The error is put together from the
    // method, the URL, "was not sent:" and the transport's text, unchanged.
    log.refuseWith = "no transfer could be made; try again later";
    const auto refused = client.Get("http://h/x");
    client.Poll();
    ASSERT_TRUE(refused->IsDone());
    EXPECT_EQ(refused->Error(), "GET http://h/x was not sent: no transfer could be made; try again later");
    EXPECT_FALSE(refused->MayHaveReachedServer());
    EXPECT_EQ(client.InFlight(), 0u);
}

TEST_F(HttpClientTransportTest, OutcomesBecomeTheRequestsResults) {
    const auto ok = client.Get("http://h/ok");
    const auto big = client.Get("http://h/big");
    const auto broken = client.Get("http://h/broken");
    const auto unsent = client.Get("http://h/unsent");
    // Indexes 0 to 3 follow the order of the four Get calls above, so each outcome goes to the
    // request of the same position.
    log.toFinish.push_back(Outcome(0, TransferOutcome::Failure::None, 500, "oops"));
    log.toFinish.push_back(Outcome(1, TransferOutcome::Failure::TooLarge, 200, "partial"));
    TransferOutcome cut = Outcome(2, TransferOutcome::Failure::Other, 0, "");
    cut.detail = "the connection was reset; try again";
    log.toFinish.push_back(cut);
    // Has the same failure kind as the cut transfer, but is marked as not sent, and that alone
    // must turn MayHaveReachedServer to false.
    TransferOutcome never = Outcome(3, TransferOutcome::Failure::Other, 0, "");
    never.sent = false;
    log.toFinish.push_back(never);
    // A single Poll has to deliver all four queued outcomes.
    client.Poll();

    EXPECT_EQ(ok->Error(), "") << "an HTTP error status is an answer, not a transfer error";
    EXPECT_EQ(ok->Status(), 500);
    EXPECT_EQ(ok->Body(), "oops");
    EXPECT_THAT(big->Error(), HasSubstr("GET http://h/big failed: the answer is larger than the limit of 1000 bytes"));
    EXPECT_EQ(big->Status(), 200) << "a refused answer keeps its status";
    EXPECT_EQ(big->Body(), "") << "no partial body";
    EXPECT_EQ(broken->Error(), "GET http://h/broken failed: the connection was reset; try again");
    EXPECT_TRUE(broken->MayHaveReachedServer());
    EXPECT_FALSE(unsent->MayHaveReachedServer());
    EXPECT_EQ(client.InFlight(), 0u);
}

TEST(HttpClientShutdownTest, InFlightRequestsEndAbandonedAndTheTransportDropsThem) {
    // Log and handles sit outside the block, so they can be read after the client's destructor has
    // run.
    TransportLog log;
    std::shared_ptr<HttpRequest> running, refused;
    {
        HttpClient client(std::make_unique<FakeTransport>(log));
        running = client.PostForm("http://h/buy", {{"item", "cap"}});
        // This one never reached the transport, and no Poll follows, so the destructor has to
        // finish it as well.
        refused = client.Get("ftp://h/x");
    }
    EXPECT_EQ(log.abandoned, 1);
    ASSERT_TRUE(running->IsDone());
    EXPECT_THAT(running->Error(), HasSubstr("POST http://h/buy was abandoned"));
    EXPECT_TRUE(running->MayHaveReachedServer()) << "it may have been written before the client went";
    ASSERT_TRUE(refused->IsDone());
    EXPECT_FALSE(refused->MayHaveReachedServer());
}

}  // namespace
}  // namespace engine::test
