#pragma once

// The app's persistent key-value store: whole numbers and strings by key, kept in a SQLite file.
//
// Reads and writes work on an in-memory copy loaded at Open, so a write is seen at once by every
// later read. Commit, called by the frame loop at the end of each frame, saves every change made
// since the previous Commit in one transaction: whatever one frame writes (a purchase's coins and
// keys) lands on disk together or not at all, and a process killed at any moment leaves the store
// as it was after some whole frame. Whoever must know whether its writes reached the disk (a
// purchase, which is undone when they did not) asks AfterNextCommit. Main thread only.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/store/pref_values.h"
#include "engine/store/sqlite_db.h"

namespace engine {

class World;

class Prefs {
  public:
    using LogFn = std::function<void(const std::string&)>;

    // Opens (creating folders and file as needed) the store at `file`. A file that is not a
    // readable store of ours (not a database, damaged, another program's database, a newer format)
    // is renamed aside to "<file>.corrupt-YYYYmmdd-HHMMSS", never overwritten or deleted; an error
    // line naming both paths goes to `logError`, and the store starts empty.
    // Throws std::runtime_error, saying which path failed and what to do, when the folder cannot be
    // created, when a fresh database cannot be made, or when the file cannot be used for a reason
    // that is not its content (in use by another program past the wait, unreadable, read-only,
    // a folder), because setting aside a good file would make the user's data look lost.
    // An empty `logError` writes to stderr.
    static std::unique_ptr<Prefs> Open(const std::filesystem::path& file, LogFn logError);
    // For tests: the same behaviour over a private in-memory database, no file.
    static std::unique_ptr<Prefs> InMemory(LogFn logError = {});
    // The world's store (World::prefs and Behaviour::prefs lead here). Throws std::runtime_error
    // when SetUpPrefs was not called for the world.
    static Prefs& Of(const World& world);

    Prefs(const Prefs&) = delete;
    Prefs& operator=(const Prefs&) = delete;
    // Does not commit: changes still pending belong to an unfinished frame, and saving half a frame
    // is exactly what the store promises never to do.
    ~Prefs();

    int GetInt(std::string_view key) const;             // absent, or holding a string: 0
    std::string GetString(std::string_view key) const;  // absent, or holding a number: ""
    bool HasKey(std::string_view key) const;            // present, whatever its type or value
    // The value with its type, or nullptr when absent (for scripts and tests that compare as text).
    const PrefValue* Find(std::string_view key) const {
        auto it = values_.find(key);
        return it == values_.end() ? nullptr : &it->second;
    }

    // A key holds one value: writing a number over a string (or back) replaces it, type and all.
    void SetInt(std::string_view key, int value);
    void SetString(std::string_view key, std::string_view value);
    void DeleteAll();
    // Puts a key back to a value it held before (nullptr: absent), as if the writes made since
    // had not happened; when the file already holds that, nothing is left to save for the key.
    // For undoing what a failed commit could not save (see AfterNextCommit).
    void Restore(std::string_view key, const PrefValue* previous);

    // Saves every change since the last Commit in one transaction (deleting everything first when
    // DeleteAll was called, then the later writes). Does no I/O when nothing changed. On failure
    // returns false, logs, and keeps the changes pending so the next Commit tries them again.
    // Then runs the AfterNextCommit callbacks; what they write is saved at once, in a transaction
    // of its own (a few rounds at most; the rest waits for the next Commit).
    bool Commit();
    bool HasPendingChanges() const;
    // How many transactions Commit has written to the file so far (a commit with nothing to save
    // writes none); lets the platform flush the file system only after a commit that wrote.
    std::uint64_t WrittenCommits() const { return writtenCommits_; }

    // Runs `then` once, right after the next Commit, with whether everything written up to now
    // was saved (true when nothing was pending). Callers that must act only on what is on
    // disk (report a purchase) or undo what could not be saved (give the coins back) hang on this.
    // The newest callback runs first, so undo steps taken by several writers unwind like a stack.
    // A callback may write, Restore and register callbacks for the commit after.
    using CommitFn = std::function<void(bool saved)>;
    void AfterNextCommit(CommitFn then);

    // Why the last commit failed, for a player-facing message; None after a successful one.
    enum class Fault { None, DiskFull, InUse, NotWritable, Other };
    Fault LastCommitFault() const { return lastFault_; }

  private:
    Prefs(SqliteDb db, PrefMap values, std::string location, LogFn logError);

    void Set(std::string_view key, PrefValue value);
    bool CommitOnce();
    void WritePending();
    void MarkSaved();
    void RunCommitCallbacks(bool saved);

    SqliteDb db_;  // declared first so the statements below are finalised before it closes
    SqliteStatement begin_;
    SqliteStatement commit_;
    SqliteStatement deleteAll_;
    SqliteStatement upsert_;
    SqliteStatement deleteOne_;

    PrefMap values_;  // what every read sees: the saved state plus the pending changes
    PrefMap saved_;   // what the file holds, as of the last successful Commit
    // The last value written to each key since the last Commit; nullopt: the key is to go (only
    // Restore removes a single key).
    std::map<std::string, std::optional<PrefValue>, std::less<>> pendingWrites_;
    bool pendingDeleteAll_ = false;
    std::vector<CommitFn> afterCommit_;
    Fault lastFault_ = Fault::None;

    std::string location_;  // for messages: the quoted file path, or "the in-memory store"
    LogFn logError_;
    int failedCommits_ = 0;
    std::string lastCommitError_;
    std::uint64_t writtenCommits_ = 0;
};

// Makes `prefs` the world's store and commits it at the end of every frame (Phase::Commit).
// A later call replaces the store: the previous one is closed at once, with its uncommitted
// changes dropped.
Prefs& SetUpPrefs(World& world, std::unique_ptr<Prefs> prefs);

}  // namespace engine
