// The game killed with SIGKILL at random moments while it buys items, many times over: after
// every kill the store must hold a state some whole frame left, never half a purchase. The
// coins plus the prices of the items bought equal the starting coins, every bought key has its
// owned key (and the other way round), every key holds a whole number, and the file opens as
// a store of ours (it is never set aside as damaged). The backend hears only of purchases the
// store holds, each once.
//
// TULLO_KILLS (default 12) and TULLO_KILL_SECONDS (default 6; 0 for no bound) set the length:
// the defaults keep the suite quick, tests/soak/run kills hundreds of times.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "engine/store/prefs.h"
#include "tests/harness/child_process.h"
#include "tests/support/scripted_http_server.h"
#include "tests/harness/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using engine::test::ChildProcess;
using engine::test::ScriptedAnswer;
using engine::test::ScriptedHttpServer;
using namespace std::chrono_literals;

constexpr int kStartCoins = 100000;
constexpr int kSlots = 35;

// The shop's key words per category, in catalogue order (slot = base + item index 0..4).
struct Category {
    const char* method;  // the Tullo method that opens the purchase panel
    const char* bought;  // bought key = word + index
    const char* owned;   // owned key = word + index
};
const Category kCategories[] = {
    {"PurchaseShirt", "SHIRT", "SHIRTBUY"},          {"PurchaseCap", "CAP", "CAPBUY"},
    {"PurchaseSunglass", "GLASS", "SUNGLASSBUY"},     {"PurchaseHands", "HANDS", "HANDSBUY"},
    {"PurchaseEyebrows", "EYEBROWS", "EYEBROWSBUY"}, {"PurchaseNecklace", "NECKLACE", "NECKLACEBUY"},
    {"PurchaseBG", "BG", "BGBUY"},
};

int PriceOfSlot(int slot) { return 7 + 13 * slot; }

std::string CatalogueAnswer() {
    std::string body = R"({"status":"1","message":"ok","result":[)";
    for (int i = 0; i < kSlots; ++i) {
        if (i) body += ",";
        body += R"({"cloth_id":")" + std::to_string(i) + R"(","price":")" + std::to_string(PriceOfSlot(i)) + R"(","status":"1"})";
    }
    return body + "]}";
}

// Waits for the catalogue, then buys every item, one a frame.
std::string BuyEverythingScript() {
    std::string script = "until-idle 10\n";
    for (const Category& c : kCategories) {
        for (int i = 0; i < 5; ++i) {
            script += std::string("call Tullo.") + c.method + " " + std::to_string(i) + "\ncall Tullo.Buy\nframes 1\n";
        }
    }
    return script + "frames 2\nquit\n";
}

int EnvInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What a look at the store found: empty when it is consistent; `bought` counts the items.
struct StoreCheck {
    std::string problems;
    int bought = 0;
    std::vector<bool> boughtSlots = std::vector<bool>(kSlots, false);
};

StoreCheck CheckStore(const fs::path& dataDir) {
    StoreCheck result;
    std::ostringstream out;
    for (const auto& entry : fs::directory_iterator(dataDir))
        if (entry.path().filename().string().find(".corrupt-") != std::string::npos)
            out << "the store was set aside as damaged: " << entry.path() << "\n";
    std::string logged;
    auto prefs = engine::Prefs::Open(dataDir / "prefs.sqlite3", [&](const std::string& line) { logged += line + "\n"; });
    if (!logged.empty()) out << "opening the store logged: " << logged;
    int paid = 0;
    for (std::size_t k = 0; k < std::size(kCategories); ++k) {
        const Category& c = kCategories[k];
        for (int i = 0; i < 5; ++i) {
            const std::string boughtKey = c.bought + std::to_string(i), ownedKey = c.owned + std::to_string(i);
            for (const std::string& key : {boughtKey, ownedKey}) {
                const engine::PrefValue* v = prefs->Find(key);
                if (v && (!std::holds_alternative<int>(*v) || (std::get<int>(*v) != 0 && std::get<int>(*v) != 1)))
                    out << key << " holds something other than 0 or 1\n";
            }
            const bool bought = prefs->GetInt(boughtKey) == 1, owned = prefs->GetInt(ownedKey) == 1;
            if (bought != owned) out << boughtKey << "=" << bought << " but " << ownedKey << "=" << owned << "\n";
            if (bought) {
                paid += PriceOfSlot(static_cast<int>(k) * 5 + i);
                ++result.bought;
                result.boughtSlots[k * 5 + static_cast<std::size_t>(i)] = true;
            }
        }
    }
    const engine::PrefValue* coins = prefs->Find("COINS");
    if (!coins || !std::holds_alternative<int>(*coins)) {
        out << "COINS is missing or not a number\n";
    } else if (std::get<int>(*coins) + paid != kStartCoins) {
        out << "COINS " << std::get<int>(*coins) << " + paid " << paid << " != " << kStartCoins << "\n";
    }
    result.problems = out.str();
    return result;
}

// The purchase reports the backend received, by user id.
class ReportLedger {
public:
    void Add(const std::string& user, const std::string& slot) {
        const std::lock_guard lock(mutex_);
        slots_[user].push_back(std::atoi(slot.c_str()));
    }
    // What is wrong with the reports of `user` against what its store holds: a slot reported that
    // the store does not hold as bought, or reported twice.
    std::string Check(const std::string& user, const StoreCheck& store) {
        const std::lock_guard lock(mutex_);
        std::ostringstream out;
        std::vector<int> times(kSlots, 0);
        for (int slot : slots_[user]) {
            if (slot < 0 || slot >= kSlots) {
                out << "a report of slot " << slot << "\n";
                continue;
            }
            if (++times[static_cast<std::size_t>(slot)] == 2) out << "slot " << slot << " was reported twice\n";
            if (!store.boughtSlots[static_cast<std::size_t>(slot)]) out << "slot " << slot << " was reported but the store does not hold it\n";
        }
        return out.str();
    }

private:
    std::mutex mutex_;
    std::map<std::string, std::vector<int>> slots_;
};

// Counts shared by the lanes that kill games side by side.
struct KillTally {
    std::atomic<int> kills{0}, partial{0}, inconsistent{0};
};

class GameKill : public ::testing::Test {
protected:
    void SetUp() override {
        std::ofstream(dir_ / "buy.txt") << BuyEverythingScript();
        std::ofstream(dir_ / "quit.txt") << "quit\n";
        server_.Answer("GET", "/tullo/api/generateId", {.body = R"({"status":"1","message":"ok","result":{"user_id":"u-kill"}})"});
        server_.Answer("POST", "/tullo/api/getWallPost", {.body = R"({"status":"1","message":"ok","result":[]})"});
        server_.Answer("GET", "/tullo/api/getClothes", {.body = CatalogueAnswer()});
        server_.AnswerWith("POST", "/tullo/api/productPurchase", [this](const engine::test::RecordedRequest& r) {
            reports_.Add(r.Field("user_id"), r.Field("cloth_id"));
            return ScriptedAnswer{.body = R"({"status":"1","message":"purchase recorded"})"};
        });
        server_.Answer("GET", "/probe", {.body = "ok", .contentType = "text/plain"});
    }

    // A store of a later start with the starting coins and nothing bought (a first start would
    // grant its own coins), and the rating prompt already answered (it is drawn at random on
    // start-up and would cover the shop). Each reset store has a user id of its own, so the reports
    // its purchases send can be told apart.
    static void ResetStore(const fs::path& data, const std::string& userId = "u-kill") {
        fs::remove_all(data);
        fs::create_directories(data);
        auto prefs = engine::Prefs::Open(data / "prefs.sqlite3", {});
        prefs->SetInt("COINS", kStartCoins);
        prefs->SetInt("rateus", 1);
        prefs->SetInt("firstCoin", 1);
        prefs->SetInt("mute", 1);
        prefs->SetString("firsttime", "1");
        prefs->SetString("userID", userId);
        if (!prefs->Commit()) throw std::runtime_error("cannot write the starting store in " + data.string());
    }

    std::unique_ptr<ChildProcess> StartGame(const fs::path& lane, const std::string& script) {
        return std::make_unique<ChildProcess>(
            std::vector<std::string>{TULLO_EXE, "--headless", "--data-dir", (lane / "data").string(), "--base-url",
                                     server_.Url("/tullo/api/"), "--probe-url", server_.Url("/probe"), "--seed", "1", "--script",
                                     (dir_ / script).string()},
            lane / "game.out", lane / "game.err");
    }

    // A whole run of `script` in `lane`; its duration, or nullopt with a failure.
    std::optional<std::chrono::milliseconds> TimedRun(const fs::path& lane, const std::string& script) {
        const auto start = std::chrono::steady_clock::now();
        auto game = StartGame(lane, script);
        const std::optional<int> status = game->Wait(60s);
        if (status != std::optional<int>(0)) {
            ADD_FAILURE() << script << " did not end well (" << (status ? std::to_string(*status) : "still running") << ")\n"
                          << ReadAll(lane / "game.err");
            return std::nullopt;
        }
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    }

    // Starts the buying run in `lane` and kills it after a random delay, over and over.
    void KillLane(const fs::path& lane, unsigned seed, long fromMs, long toMs, int kills,
                  std::chrono::steady_clock::time_point deadline, bool bounded, KillTally& tally) {
        std::mt19937 random(seed);
        std::uniform_int_distribution<long> delayMs(fromMs, toMs);
        int resets = 0;
        std::string user = "u-" + lane.filename().string() + "-0";
        ResetStore(lane / "data", user);
        while (bounded ? std::chrono::steady_clock::now() < deadline : true) {
            const int number = tally.kills++;
            if (number >= kills) break;
            const long delay = delayMs(random);
            {
                auto game = StartGame(lane, "buy.txt");
                std::this_thread::sleep_for(std::chrono::milliseconds(delay));
                game->Signal(SIGKILL);
                if (!game->Wait(10s)) ADD_FAILURE() << "the killed game was not reaped";
            }
            const StoreCheck check = CheckStore(lane / "data");
            const std::string problems = check.problems + reports_.Check(user, check);
            if (!problems.empty()) {
                ++tally.inconsistent;
                ADD_FAILURE() << lane.filename() << ": kill after " << delay << " ms:\n" << problems;
            }
            if (check.bought > 0 && check.bought < kSlots) ++tally.partial;
            // A store with everything bought has nothing left to interrupt: start over.
            if (check.bought == kSlots) {
                user = "u-" + lane.filename().string() + "-" + std::to_string(++resets);
                ResetStore(lane / "data", user);
            }
        }
    }

    ReportLedger reports_;  // declared before the server, whose threads add to it
    ScriptedHttpServer server_;
    const engine::test::TempFolder temp_;
    const fs::path dir_ = temp_.Path();
};

TEST_F(GameKill, EveryKillLeavesWholePurchasesOnly) {
    // One run to the end buys all 35 items; with a run that only starts and quits, it shows
    // when the purchases happen.
    const fs::path first = dir_ / "first";
    ResetStore(first / "data");
    const auto startUp = TimedRun(first, "quit.txt");
    const auto runTime = TimedRun(first, "buy.txt");
    ASSERT_TRUE(startUp && runTime);
    const StoreCheck full = CheckStore(first / "data");
    ASSERT_EQ(full.problems, "");
    ASSERT_EQ(full.bought, kSlots) << "the script did not buy everything:\n" << ReadAll(first / "game.err");

    const int kills = EnvInt("TULLO_KILLS", 12);
    const int seconds = EnvInt("TULLO_KILL_SECONDS", 6);
    const unsigned seed = static_cast<unsigned>(EnvInt("TULLO_KILL_SEED", 20261223));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // Kills land from late in the start-up to a little past the usual end of a run. Start-up
    // costs more than a second under the sanitizers, so several lanes kill side by side.
    const long fromMs = startUp->count() * 8 / 10;
    // On a loaded machine the start-up run can take longer than the buying run; the range must
    // still run forwards (a reversed one gives the distribution no defined result: delays of
    // minutes).
    const long toMs = std::max(fromMs + 1, runTime->count() * 11 / 10);
    const unsigned lanes = std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u);
    KillTally tally;
    {
        std::vector<std::thread> workers;
        for (unsigned i = 0; i < lanes; ++i)
            workers.emplace_back([&, i] {
                try {
                    KillLane(dir_ / ("lane" + std::to_string(i)), seed + i, fromMs, toMs, kills, deadline, seconds > 0, tally);
                } catch (const std::exception& e) {
                    ADD_FAILURE() << "lane " << i << ": " << e.what();
                }
            });
        for (auto& t : workers) t.join();
    }
    const int done = std::min(tally.kills.load(), kills);
    std::cout << "[ reliability ] " << done << " kills in " << lanes << " lanes (start-up " << startUp->count() << " ms, run "
              << runTime->count() << " ms), " << tally.partial << " left a part of the purchases, " << tally.inconsistent
              << " inconsistent\n";
    EXPECT_GE(done, std::min(kills, 3)) << "too few kills ran in the time bound to mean anything";
    EXPECT_EQ(tally.inconsistent, 0);
}

}  // namespace
