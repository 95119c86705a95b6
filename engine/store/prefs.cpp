#include "engine/store/prefs.h"

#include <sqlite3.h>

#include <iostream>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "engine/store/set_aside.h"
#include "engine/store/store_file.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

// A commit runs at the end of a frame: waiting long for a lock held by another program would freeze
// the game, and a failed commit is simply retried next frame, so the wait is short.
constexpr int kCommitBusyTimeoutMs = 100;
// Commits one Commit may make: the frame's own, then what the waiters wrote in answer.
constexpr int kCommitRounds = 3;

Prefs::Fault FaultOf(int code) {
    switch (code) {
        case SQLITE_FULL:
            return Prefs::Fault::DiskFull;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return Prefs::Fault::InUse;
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_CANTOPEN:
        case SQLITE_AUTH:
            return Prefs::Fault::NotWritable;
        default:
            return Prefs::Fault::Other;
    }
}

std::string WhatToDo(int code) {
    switch (code) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return "Another program is using the file; close it (or the other copy of the app).";
        case SQLITE_FULL:
            return "The disk is full; free some space.";
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_CANTOPEN:
        case SQLITE_AUTH:
            return "Check that the file and its folder are writable by this user.";
        case SQLITE_IOERR:
            return "Check the disk holding the data folder.";
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return "The file was damaged while in use; restart the app to set it aside.";
        default:
            return "Check the data folder.";
    }
}

void CreateFolderFor(const fs::path& file) {
    const fs::path folder = file.parent_path();
    if (folder.empty()) return;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        throw std::runtime_error(
            "store: cannot create the folder '" + folder.string() + "' for '" + file.string() +
            "': " + ec.message() +
            ". Make sure the path is a folder you can write to, or choose another data folder.");
    }
}

std::runtime_error CannotUse(const fs::path& file, const SqliteError& error) {
    return std::runtime_error("store: cannot use '" + file.string() + "' (" + error.what() + "). " +
                              WhatToDo(error.Code()));
}

StoreFile OpenOrSetAside(const fs::path& file, const Prefs::LogFn& logError) {
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        throw std::runtime_error(
            "store: '" + file.string() +
            "' is a folder or other non-regular file, not a store file. Move it away, or choose "
            "another data folder.");
    }
    try {
        return OpenStoreFile(file, logError);
    } catch (const StoreFileRejected& rejected) {
        const fs::path aside = SetAsideCorruptFile(file);
        logError("store: '" + file.string() + "' is not a readable preferences store (" + rejected.what() +
                 "); moved it to '" + aside.string() +
                 "' and started with an empty store. The old file is kept there unchanged for recovery.");
    } catch (const SqliteError& error) {
        throw CannotUse(file, error);
    }
    try {
        return OpenStoreFile(file, logError);
    } catch (const StoreFileRejected& rejected) {
        throw std::runtime_error("store: cannot make a fresh store at '" + file.string() + "' (" +
                                 rejected.what() + "). Check the data folder.");
    } catch (const SqliteError& error) {
        throw std::runtime_error("store: cannot make a fresh store at '" + file.string() + "' (" +
                                 error.what() + "). " + WhatToDo(error.Code()));
    }
}

Prefs::LogFn OrStderr(Prefs::LogFn logError) {
    if (logError) return logError;
    return [](const std::string& line) { std::cerr << line << '\n'; };
}

}  // namespace

std::unique_ptr<Prefs> Prefs::Open(const fs::path& file, LogFn logError) {
    logError = OrStderr(std::move(logError));
    CreateFolderFor(file);
    StoreFile store = OpenOrSetAside(file, logError);
    store.db.SetBusyTimeout(kCommitBusyTimeoutMs);
    std::string location = file.string();
    location.insert(location.begin(), '\'');
    location.push_back('\'');
    return std::unique_ptr<Prefs>(
        new Prefs(std::move(store.db), std::move(store.values), std::move(location), std::move(logError)));
}

std::unique_ptr<Prefs> Prefs::InMemory(LogFn logError) {
    StoreFile store = OpenMemoryStore();
    return std::unique_ptr<Prefs>(new Prefs(std::move(store.db), std::move(store.values),
                                            "the in-memory store", OrStderr(std::move(logError))));
}

Prefs::Prefs(SqliteDb db, PrefMap values, std::string location, LogFn logError)
    : db_(std::move(db)),
      begin_(db_.Handle(), "BEGIN IMMEDIATE"),
      commit_(db_.Handle(), "COMMIT"),
      deleteAll_(db_.Handle(), kDeleteAllSql),
      upsert_(db_.Handle(), kUpsertSql),
      deleteOne_(db_.Handle(), kDeleteOneSql),
      values_(std::move(values)),
      saved_(values_),
      location_(std::move(location)),
      logError_(std::move(logError)) {}

Prefs::~Prefs() = default;

int Prefs::GetInt(std::string_view key) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return 0;
    const int* number = std::get_if<int>(&it->second);
    return number != nullptr ? *number : 0;
}

std::string Prefs::GetString(std::string_view key) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return {};
    const std::string* text = std::get_if<std::string>(&it->second);
    return text != nullptr ? *text : std::string();
}

bool Prefs::HasKey(std::string_view key) const {
    return values_.find(key) != values_.end();
}

void Prefs::SetInt(std::string_view key, int value) {
    Set(key, value);
}

void Prefs::SetString(std::string_view key, std::string_view value) {
    Set(key, std::string(value));
}

void Prefs::Set(std::string_view key, PrefValue value) {
    const auto it = values_.find(key);
    // Writing the value a key already reads as changes nothing on disk either: what is saved plus
    // what is pending already yields it. Games rewrite unchanged values often; those frames stay free.
    if (it != values_.end() && it->second == value) return;
    if (it != values_.end()) {
        it->second = value;
    } else {
        values_.emplace(std::string(key), value);
    }
    pendingWrites_.insert_or_assign(std::string(key), std::move(value));
}

void Prefs::Restore(std::string_view key, const PrefValue* previous) {
    if (previous != nullptr) {
        values_.insert_or_assign(std::string(key), *previous);
    } else if (const auto it = values_.find(key); it != values_.end()) {
        values_.erase(it);
    }
    // After a pending DeleteAll the file is about to hold nothing.
    const auto saved = pendingDeleteAll_ ? saved_.end() : saved_.find(key);
    const PrefValue* onDisk = saved != saved_.end() ? &saved->second : nullptr;
    const bool same = previous == nullptr ? onDisk == nullptr : onDisk != nullptr && *onDisk == *previous;
    if (same) {
        if (const auto it = pendingWrites_.find(key); it != pendingWrites_.end()) pendingWrites_.erase(it);
        return;
    }
    std::optional<PrefValue> change;
    if (previous != nullptr) change = *previous;
    pendingWrites_.insert_or_assign(std::string(key), std::move(change));
}

void Prefs::AfterNextCommit(CommitFn then) {
    afterCommit_.push_back(std::move(then));
}

void Prefs::RunCommitCallbacks(bool saved) {
    // Taken out first: a callback may register callbacks for the next commit.
    std::vector<CommitFn> callbacks;
    callbacks.swap(afterCommit_);
    for (auto it = callbacks.rbegin(); it != callbacks.rend(); ++it) {
        try {
            (*it)(saved);
        } catch (const std::exception& e) {
            logError_(std::string("store: a step run after saving failed: ") + e.what());
        }
    }
}

void Prefs::DeleteAll() {
    // An empty store stays empty: a scene that wipes every frame does no I/O once it has wiped.
    if (values_.empty()) return;
    values_.clear();
    pendingWrites_.clear();
    pendingDeleteAll_ = true;
}

bool Prefs::HasPendingChanges() const {
    return pendingDeleteAll_ || !pendingWrites_.empty();
}

bool Prefs::Commit() {
    bool saved = CommitOnce();
    // Waiters may write in answer (take a report out of the queue before sending it): that is saved
    // now, in a transaction of its own, so they can act before the next frame. Bounded, so waiters
    // that keep answering each other cannot hold the frame up.
    for (int round = 1; saved && round < kCommitRounds && (HasPendingChanges() || !afterCommit_.empty()); ++round) {
        saved = CommitOnce();
    }
    return saved;
}

bool Prefs::CommitOnce() {
    if (!HasPendingChanges()) {
        // What failed to save was put back (Restore) by those who wrote it: the failures are over.
        failedCommits_ = 0;
        lastCommitError_.clear();
        RunCommitCallbacks(true);
        return true;
    }
    try {
        WritePending();
    } catch (const SqliteError& error) {
        db_.RollBackIfInTransaction();
        ++failedCommits_;
        lastFault_ = FaultOf(error.Code());
        // A lasting problem (a locked or full disk) fails every frame; say so once, not sixty times
        // a second, and again only if the reason changes.
        const std::string message = error.what();
        if (message != lastCommitError_) {
            logError_("store: could not save changes to " + location_ + " (" + message +
                      "); they are kept in memory and saving is retried every frame. " +
                      WhatToDo(error.Code()));
            lastCommitError_ = message;
        }
        RunCommitCallbacks(false);
        return false;
    }
    MarkSaved();
    ++writtenCommits_;
    if (failedCommits_ > 0) {
        logError_("store: saved changes to " + location_ + " after " + std::to_string(failedCommits_) +
                  " failed attempt(s); nothing was lost.");
        failedCommits_ = 0;
        lastCommitError_.clear();
    }
    lastFault_ = Fault::None;
    RunCommitCallbacks(true);
    return true;
}

void Prefs::MarkSaved() {
    if (pendingDeleteAll_) saved_.clear();
    for (auto& [key, value] : pendingWrites_) {
        if (value) {
            saved_.insert_or_assign(key, std::move(*value));
        } else if (const auto it = saved_.find(key); it != saved_.end()) {
            saved_.erase(it);
        }
    }
    pendingWrites_.clear();
    pendingDeleteAll_ = false;
}

void Prefs::WritePending() {
    begin_.Run();
    if (pendingDeleteAll_) deleteAll_.Run();
    for (const auto& [key, change] : pendingWrites_) {
        if (!change) {
            deleteOne_.BindText(1, key);
            deleteOne_.Run();
            continue;
        }
        const PrefValue& value = *change;
        upsert_.BindText(1, key);
        if (const int* number = std::get_if<int>(&value)) {
            upsert_.BindText(2, "i");
            upsert_.BindInt(3, *number);
        } else {
            upsert_.BindText(2, "s");
            upsert_.BindText(3, std::get<std::string>(value));
        }
        upsert_.Run();
    }
    commit_.Run();
}

}  // namespace engine
