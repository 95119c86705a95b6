// The real tullo-server holding 1,000 connections at once (idle ones, slow ones sending a
// byte every 100 ms, kept-alive ones): fresh requests are still answered, its thread count
// does not move, its descriptors grow by about one a connection and return to where they
// were once the clients close. It starts with the usual soft limit of 1024 open files and
// must raise it itself. And 200 downloads of a large picture that are never read, and 200
// large uploads sent slowly.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "server/media_store.h"
#include "server/open_file_limit.h"
#include "tests/server/child_process.h"
#include "tests/server/raw_connection.h"
#include "tests/server/security_support.h"

namespace server {
namespace {

constexpr int kIdle = 500;
constexpr int kSlow = 300;
constexpr int kKeptAlive = 200;
constexpr int kConnections = kIdle + kSlow + kKeptAlive;
// A request sent a byte at a time: 25 bytes, 2.5 s.
constexpr std::string_view kSlowRequest = "GET /healthz HTTP/1.1\r\n\r\n";
constexpr std::string_view kHealth = "GET /healthz HTTP/1.1\r\nHost: t\r\n\r\n";

// The server's open descriptors: sockets (the connections and the listener) and the rest.
struct Descriptors {
    std::size_t sockets = 0;
    std::size_t others = 0;
};

Descriptors OpenDescriptors(pid_t pid) {
    Descriptors count;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        ++(target.starts_with("socket:") ? count.sockets : count.others);
    }
    return count;
}

// A line of /proc/PID/status or /proc/PID/limits, after its name.
std::string ProcLine(pid_t pid, const std::string& file, const std::string& name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with(name)) return line.substr(name.size());
    }
    return {};
}

// What each open descriptor refers to, for failure messages.
std::string DescriptorTargets(pid_t pid) {
    std::string text;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
        std::error_code error;
        text += entry.path().filename().string() + " -> " +
                std::filesystem::read_symlink(entry.path(), error).string() + "\n";
    }
    return text;
}

int Threads(pid_t pid) {
    return std::stoi(ProcLine(pid, "status", "Threads:"));
}

using Connection = testing::RawConnection;

// Sets this process's soft open-file limit; gives the old one.
rlim_t SetSoftLimit(rlim_t soft) {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    const rlim_t old = limit.rlim_cur;
    limit.rlim_cur = std::min(soft, limit.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &limit);
    return old;
}

TEST(ManyConnections, TheConnectionLimitIsCutToTheOpenFilesAllowedWithAWarning) {
    std::string note;
    EXPECT_EQ(ConnectionsWithinLimit(4096, OpenFileLimit{1'048'576, 1'048'576}, note), 4096u);
    EXPECT_TRUE(note.empty());
    // Two descriptors a connection: its socket, and its body's file while a large body arrives.
    EXPECT_EQ(ConnectionsWithinLimit(4096, OpenFileLimit{1024, 1024}, note), (1024u - kReservedDescriptors) / 2);
    EXPECT_NE(note.find("LimitNOFILE"), std::string::npos) << note;
    EXPECT_EQ(ConnectionsWithinLimit(100, OpenFileLimit{64, 64}, note), 16u);  // a tiny limit: a quarter of it
}

TEST(ManyConnections, AThousandHeldAtOnceWithFixedThreadsAndDescriptorsThatComeBack) {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_max < 4096)
        GTEST_SKIP() << "the hard open-file limit " << limit.rlim_max << " is below 4096";
    testing::TempDir dir;
    // The server starts with the soft limit most sessions have; the test itself needs more.
    const rlim_t original = SetSoftLimit(1024);
    testing::Child server({TULLO_SERVER_BINARY, "--listen", "127.0.0.1:0", "--data-dir",
                           (dir.Path() / "data").string(), "--threads", "2", "--max-connections-per-address", "0",
                           "--header-timeout-ms", "60000"});
    SetSoftLimit(limit.rlim_max);
    ASSERT_TRUE(server.Started());
    const auto port = static_cast<std::uint16_t>(testing::WaitForListening(server));
    const pid_t pid = server.Pid();

    // Raised to the hard limit at start.
    const std::string limits = ProcLine(pid, "limits", "Max open files");
    std::istringstream fields(limits);
    std::uint64_t soft = 0;
    std::uint64_t hard = 0;
    fields >> soft >> hard;
    EXPECT_EQ(soft, static_cast<std::uint64_t>(limit.rlim_max)) << limits;
    EXPECT_EQ(hard, static_cast<std::uint64_t>(limit.rlim_max)) << limits;

    // Both serving threads open their database connections on first use: warm both up.
    for (int i = 0; i < 8; ++i) {
        Connection warmUp(port);
        ASSERT_TRUE(warmUp.Send("GET /tullo/api/getClothes HTTP/1.1\r\nHost: t\r\n\r\n") &&
                    warmUp.Receive("\"cloth_id\":34", std::chrono::seconds(10)));
        ASSERT_TRUE(warmUp.Send(kHealth) && warmUp.Receive("ok\n", std::chrono::seconds(10)));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the warm-up connection closes
    const int threads = Threads(pid);
    const Descriptors baseline = OpenDescriptors(pid);

    std::vector<std::unique_ptr<Connection>> idle;
    std::vector<std::unique_ptr<Connection>> slow;
    std::vector<std::unique_ptr<Connection>> keptAlive;
    for (int i = 0; i < kIdle; ++i) idle.push_back(std::make_unique<Connection>(port));
    for (int i = 0; i < kSlow; ++i) slow.push_back(std::make_unique<Connection>(port));
    for (int i = 0; i < kKeptAlive; ++i) {
        keptAlive.push_back(std::make_unique<Connection>(port));
        ASSERT_TRUE(keptAlive.back()->Send(kHealth));
    }
    for (const auto* group : {&idle, &slow, &keptAlive}) {
        for (const auto& connection : *group) ASSERT_TRUE(connection->Connected());
    }
    for (const auto& connection : keptAlive)
        ASSERT_TRUE(connection->Receive("ok\n", std::chrono::seconds(10)));

    // The slow clients send a byte each every 100 ms; meanwhile fresh connections ask for the
    // catalogue and the health check and the server is watched.
    Descriptors most;
    int mostThreads = 0;
    std::chrono::milliseconds slowestFresh{0};
    int freshAnswered = 0;
    int freshAsked = 0;
    for (std::size_t byte = 0; byte < kSlowRequest.size(); ++byte) {
        for (const auto& connection : slow) ASSERT_TRUE(connection->Send(kSlowRequest.substr(byte, 1)));
        const auto started = std::chrono::steady_clock::now();
        Connection fresh(port);
        ++freshAsked;
        const bool get = byte % 2 == 0;
        if (fresh.Send(get ? "GET /tullo/api/getClothes HTTP/1.1\r\nHost: t\r\n\r\n" : kHealth) &&
            fresh.Receive(get ? "\"cloth_id\":34" : "ok\n", std::chrono::seconds(5))) {
            ++freshAnswered;
        }
        slowestFresh = std::max(slowestFresh, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  std::chrono::steady_clock::now() - started));
        const Descriptors now = OpenDescriptors(pid);
        most.sockets = std::max(most.sockets, now.sockets);
        most.others = std::max(most.others, now.others);
        mostThreads = std::max(mostThreads, Threads(pid));
        std::this_thread::sleep_until(started + std::chrono::milliseconds(100));
    }
    for (const auto& connection : slow) EXPECT_TRUE(connection->Receive("ok\n", std::chrono::seconds(10)));
    // The idle ones are still open and can still ask.
    for (int i = 0; i < kIdle; i += 50) {
        ASSERT_TRUE(idle[i]->Send(kHealth));
        EXPECT_TRUE(idle[i]->Receive("ok\n", std::chrono::seconds(10))) << "idle connection " << i;
    }

    EXPECT_EQ(freshAnswered, freshAsked)
        << "fresh requests unanswered within 5 s while 1,000 connections were open";
    EXPECT_EQ(mostThreads, threads);
    // One socket a connection, and nothing else per connection: the other descriptors are the
    // database's (a reader connection, two files, for each thread reading at once) and the log.
    EXPECT_GE(most.sockets, baseline.sockets + kConnections);
    EXPECT_LE(most.sockets, baseline.sockets + kConnections + 4);
    EXPECT_LE(most.others, baseline.others + 2 * 2);
    std::cout << "[ held     ] " << kConnections << " connections; sockets " << baseline.sockets << " -> "
              << most.sockets << ", other descriptors " << baseline.others << " -> " << most.others
              << "; threads " << threads << "; slowest fresh request " << slowestFresh.count() << " ms\n";

    idle.clear();
    slow.clear();
    keptAlive.clear();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (OpenDescriptors(pid).sockets > baseline.sockets && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const Descriptors after = OpenDescriptors(pid);
    EXPECT_EQ(after.sockets, baseline.sockets) << DescriptorTargets(pid);
    EXPECT_LE(after.others, baseline.others + 2 * 2) << DescriptorTargets(pid);
    std::cout << "[ closed   ] sockets " << after.sockets << ", other descriptors " << after.others << "\n";
    EXPECT_EQ(Threads(pid), threads);
    EXPECT_EQ(server.Stop(SIGTERM), 0);
    SetSoftLimit(original);
}

std::uint64_t ResidentBytes(pid_t pid) {
    return std::stoull(ProcLine(pid, "status", "VmRSS:")) * 1024;  // "  1234 kB"
}

// 200 clients ask for a 9.5 MB picture and never read past the first bytes. Each download
// is sent from the file, so the server's memory does not grow with them (it held a copy per
// download once: 3.9 GB), each holds just its socket and the picture's descriptor until it
// ends, and a stop with all of them pending is clean and leaves nothing allocated (the
// sanitizers' leak check runs at the server's exit).
TEST(ManyConnections, ReadersOfALargePictureThatNeverReadCostNoMemoryAndStopCleanly) {
    constexpr int kReaders = 200;
    constexpr std::size_t kPictureBytes = 9'500'000;
    testing::TempDir dir;
    const std::string name = std::string(32, 'a') + ".png";
    std::filesystem::create_directories(dir.Path() / "data" / "media");
    {
        std::ofstream picture(dir.Path() / "data" / "media" / name, std::ios::binary);
        const std::string block(1 << 20, '\x5a');
        for (std::size_t written = 0; written < kPictureBytes; written += block.size())
            picture.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), kPictureBytes - written)));
    }
    const auto serverLog = dir.Path() / "server.log";
    testing::Child server({TULLO_SERVER_BINARY, "--listen", "127.0.0.1:0", "--data-dir", (dir.Path() / "data").string(),
                           "--threads", "2", "--max-connections-per-address", "0"},
                          std::nullopt, serverLog);
    ASSERT_TRUE(server.Started());
    const auto port = static_cast<std::uint16_t>(testing::WaitForListening(server));
    const pid_t pid = server.Pid();
    const std::string request = "GET /tullo/media/" + name + " HTTP/1.1\r\nHost: t\r\n\r\n";

    // One whole download first, so that what serving it allocates once is in the baseline.
    {
        Connection reader(port);
        ASSERT_TRUE(reader.Send(request));
        ASSERT_TRUE(reader.Receive(std::string(64, '\x5a') + std::string(), std::chrono::seconds(10)));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::uint64_t baseline = ResidentBytes(pid);
    const Descriptors descriptorsBefore = OpenDescriptors(pid);

    std::vector<std::unique_ptr<Connection>> readers;
    for (int i = 0; i < kReaders; ++i) {
        readers.push_back(std::make_unique<Connection>(port));
        ASSERT_TRUE(readers.back()->Send(request));
        ASSERT_TRUE(readers.back()->Receive("\r\n\r\n", std::chrono::seconds(10))) << "reader " << i;
    }
    // Every download is under way (each holds the picture open) and none can finish.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (OpenDescriptors(pid).others < descriptorsBefore.others + kReaders &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(std::filesystem::exists("/proc/" + std::to_string(pid))) << testing::ReadFile(serverLog);
    const Descriptors held = OpenDescriptors(pid);
    EXPECT_EQ(held.others, descriptorsBefore.others + kReaders) << testing::ReadFile(serverLog);
    const std::uint64_t grown = ResidentBytes(pid) - std::min(baseline, ResidentBytes(pid));
    std::cout << "[ readers  ] " << kReaders << " downloads of a " << kPictureBytes / 1'000'000.0
              << " MB picture pending: the server's memory grew by " << grown / 1024 << " KiB\n";
    // A few buffers per download, not the picture: 100 KiB each leaves room for a sanitizer's
    // own overhead (ThreadSanitizer's shadow memory: about 65 KiB a reader, AddressSanitizer
    // about 20), a copy per download would be 9.5 MB each.
    EXPECT_LT(grown, kReaders * std::uint64_t{100 * 1024});

    const auto stopping = std::chrono::steady_clock::now();
    EXPECT_EQ(server.Stop(SIGTERM, std::chrono::seconds(30)), 0) << testing::ReadFile(serverLog);
    std::cout << "[ stopped  ] in " << std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::chrono::steady_clock::now() - stopping).count()
              << " ms with the downloads pending\n";
    EXPECT_EQ(testing::ReadFile(serverLog).find("LeakSanitizer"), std::string::npos) << testing::ReadFile(serverLog);
}

// The slow uploads of the upload memory test: 200, or TULLO_SLOW_UPLOADS (tests/soak/run
// asks for 1,000).
int SlowUploads() {
    const char* asked = std::getenv("TULLO_SLOW_UPLOADS");
    return asked != nullptr ? std::max(2, std::atoi(asked)) : 200;
}

constexpr std::string_view kBoundary = "slowB";

// The head and the multipart body of an addWallPost upload of `picture` by `user`.
struct UploadRequest {
    std::string head;
    std::string body;
};

UploadRequest MakeUpload(const std::string& user, const std::string& picture) {
    UploadRequest upload;
    const std::string b(kBoundary);
    upload.body = "--" + b + "\r\nContent-Disposition: form-data; name=\"user_id\"\r\n\r\n" + user + "\r\n--" + b +
                  "\r\nContent-Disposition: form-data; name=\"post_image\"; filename=\"p.png\"\r\n"
                  "Content-Type: image/png\r\n\r\n" +
                  picture + "\r\n--" + b + "--\r\n";
    upload.head = "POST /tullo/api/addWallPost HTTP/1.1\r\nHost: t\r\nContent-Type: multipart/form-data; boundary=" +
                  b + "\r\nContent-Length: " + std::to_string(upload.body.size()) + "\r\n\r\n";
    return upload;
}

// The temporary files of request bodies the server holds open (unnamed, or removed at once),
// and the bytes written to them.
struct BodyFiles {
    std::size_t count = 0;
    std::uint64_t bytes = 0;
};

BodyFiles OpenBodyFiles(pid_t pid, const std::filesystem::path& mediaFolder) {
    BodyFiles files;
    const std::string folder = std::filesystem::canonical(mediaFolder).string() + "/";
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (!target.starts_with(folder) || !target.ends_with(" (deleted)")) continue;
        ++files.count;
        files.bytes += std::filesystem::file_size(entry.path(), error);  // follows the link to the file
    }
    return files;
}

std::string FieldOf(const std::string& answer, const std::string& name) {
    const auto body = answer.find("\r\n\r\n");
    if (body == std::string::npos) return {};
    return testing::ValueText(testing::Parse(answer.substr(body + 4))["result"][name]);
}

// N clients each announce an upload of 8 MB and send 2 MB of it, then wait. A body past the
// size held in memory (64 KiB) goes to a temporary file as it arrives, so the server grows by
// little per upload, not by what each has sent (2 MB each before: the announced length
// reserved, then the body held in memory); meanwhile every endpoint answers, and a picture
// sent slowly in pieces is stored byte for byte. The files of clients that go are freed at
// once, and a stop with the rest still sending is clean and leaves nothing in the folder.
TEST(ManyConnections, SlowLargeUploadsHoldLittleMemoryEachAndLeaveNoFilesBehind) {
    const int uploads = SlowUploads();
    constexpr std::size_t kAnnounced = 8 << 20;
    constexpr std::size_t kSent = 2 << 20;
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    const rlim_t needed = static_cast<rlim_t>(2 * uploads + 200);
    if (limit.rlim_max < needed) GTEST_SKIP() << "the hard open-file limit " << limit.rlim_max << " is below " << needed;
    const rlim_t original = SetSoftLimit(needed);
    testing::TempDir dir;
    const auto media = dir.Path() / "data" / "media";
    const auto serverLog = dir.Path() / "server.log";
    testing::Child server({TULLO_SERVER_BINARY, "--listen", "127.0.0.1:0", "--data-dir", (dir.Path() / "data").string(),
                           "--threads", "2", "--max-connections-per-address", "0", "--max-posts-per-minute", "0",
                           "--max-posts-per-minute-per-address", "0", "--request-timeout-ms", "600000"},
                          std::nullopt, serverLog);
    ASSERT_TRUE(server.Started());
    const auto port = static_cast<std::uint16_t>(testing::WaitForListening(server));
    const pid_t pid = server.Pid();
    const auto exchange = [&](const std::string& request) {
        return testing::Exchange(port, request, std::chrono::seconds(30));
    };
    const auto user = testing::Parse(
        exchange("GET /tullo/api/generateId HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n").body)["result"]["user_id"]
                          .get<std::string>();
    const std::string picture = testing::MakePng(700, 700);  // about 2 MB of noise
    const UploadRequest whole = MakeUpload(user, picture);

    // One whole upload first, so that what the first one allocates once is in the baseline.
    const testing::RawAnswer first = exchange(whole.head + whole.body);
    ASSERT_EQ(first.status, 200) << first.body;
    const std::string postId = testing::ValueText(testing::Parse(first.body)["result"]["wall_post_id"]);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::uint64_t baseline = ResidentBytes(pid);

    const std::string head = "POST /tullo/api/addWallPost HTTP/1.1\r\nHost: t\r\nContent-Type: multipart/form-data; "
                             "boundary=slowB\r\nContent-Length: " + std::to_string(kAnnounced) + "\r\n\r\n";
    const std::string part = whole.body.substr(0, 4096) + std::string(kSent - 4096, 'x');
    std::vector<std::unique_ptr<Connection>> slow;
    for (int i = 0; i < uploads; ++i) {
        slow.push_back(std::make_unique<Connection>(port));
        ASSERT_TRUE(slow.back()->Send(head + part)) << "upload " << i;
    }
    // Every body so far has reached the server: in the temporary files, all but what each holds in memory.
    const auto arrived = [&] {
        const BodyFiles files = OpenBodyFiles(pid, media);
        return files.count == static_cast<std::size_t>(uploads) &&
               files.bytes >= static_cast<std::uint64_t>(uploads) * (kSent - (64 << 10));
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!arrived() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const BodyFiles held = OpenBodyFiles(pid, media);
    ASSERT_TRUE(arrived()) << held.count << " body files, " << held.bytes << " bytes; " << testing::ReadFile(serverLog);
    const std::uint64_t resident = ResidentBytes(pid);
    const std::uint64_t grown = resident - std::min(baseline, resident);
    std::cout << "[ uploads  ] " << uploads << " uploads with " << kSent / (1 << 20) << " MiB each sent: the server "
              << "holds " << resident / 1'000'000 << " MB, grown by " << grown / 1'000'000 << " MB ("
              << grown / 1000 / uploads << " kB each); " << held.bytes / 1'000'000 << " MB in their files\n";
    // 500 kB each (1,000 in 500 MB): the body in memory, the connection's buffers and a
    // sanitizer's overhead on them. The old body in memory alone was 2 MiB each.
    EXPECT_LT(grown, static_cast<std::uint64_t>(uploads) * 500'000);

    // Every endpoint answers meanwhile.
    const std::string form = "Content-Type: application/x-www-form-urlencoded\r\nConnection: close\r\n";
    const auto post = [&](const std::string& endpoint, const std::string& fields) {
        return exchange("POST /tullo/api/" + endpoint + " HTTP/1.1\r\nHost: t\r\n" + form +
                        "Content-Length: " + std::to_string(fields.size()) + "\r\n\r\n" + fields);
    };
    const auto get = [&](const std::string& path) {
        return exchange("GET " + path + " HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n");
    };
    const std::string who = "user_id=" + user;
    const std::vector<std::pair<std::string, testing::RawAnswer>> answers = {
        {"healthz", get("/healthz")},
        {"generateId", get("/tullo/api/generateId")},
        {"getClothes", get("/tullo/api/getClothes")},
        {"getWallPost", post("getWallPost", who)},
        {"wallPostlikeDislike", post("wallPostlikeDislike", who + "&wall_post_id=" + postId + "&like_dislike=1")},
        {"couponValidate", post("couponValidate", who + "&coupon_code=NONE")},
        {"productPurchase", post("productPurchase", who + "&cloth_id=7")},
    };
    for (const auto& [name, answer] : answers) {
        EXPECT_TRUE(answer.answered) << name;
        EXPECT_TRUE(answer.status == 200 || (name == "couponValidate" && answer.status < 500))
            << name << ": " << answer.status << " " << answer.body;
    }

    // A picture sent in 16 pieces over about a second is stored byte for byte.
    {
        Connection slowUpload(port);
        ASSERT_TRUE(slowUpload.Send(whole.head));
        const std::size_t piece = whole.body.size() / 16 + 1;
        for (std::size_t at = 0; at < whole.body.size(); at += piece) {
            ASSERT_TRUE(slowUpload.Send(std::string_view(whole.body).substr(at, piece)));
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
        }
        ASSERT_TRUE(slowUpload.Receive("}}", std::chrono::seconds(30))) << slowUpload.Received();
        const std::string url = FieldOf(slowUpload.Received(), "post_image");
        const std::string name = url.substr(url.rfind('/') + 1);
        ASSERT_TRUE(MediaStore::IsPictureName(name)) << slowUpload.Received();
        EXPECT_EQ(testing::ReadFile(media / name), picture);
    }

    // Half the clients go: their files are freed at once.
    slow.resize(static_cast<std::size_t>(uploads / 2));
    const auto freed = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (OpenBodyFiles(pid, media).count > slow.size() && std::chrono::steady_clock::now() < freed)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(OpenBodyFiles(pid, media).count, slow.size());

    // A stop with the others still sending.
    EXPECT_EQ(server.Stop(SIGTERM, std::chrono::seconds(30)), 0) << testing::ReadFile(serverLog);
    EXPECT_EQ(testing::ReadFile(serverLog).find("LeakSanitizer"), std::string::npos) << testing::ReadFile(serverLog);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(media)) {
        if (!MediaStore::IsPictureName(entry.path().filename().string())) left.push_back(entry.path().filename().string());
    }
    EXPECT_TRUE(left.empty()) << left.front();
    EXPECT_EQ(testing::FilesIn(media).size(), 2u);  // the two whole uploads
    SetSoftLimit(original);
}

}  // namespace
}  // namespace server
