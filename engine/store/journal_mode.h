#pragma once
// The SQLite journal the saved game's file is kept with on this platform. The desktop keeps a
// write-ahead log (a commit appends and never rewrites the file, so a killed process leaves the
// last whole commit). The browser keeps a rollback journal that lives only inside a commit: its
// files are copied to IndexedDB between frames, and a log file that a close deletes under a copy
// in progress fails the copy.
#include <string>

namespace engine {

// The journal_mode pragma's value, in SQLite's lower-case spelling ("wal", "delete").
std::string StoreJournalMode();

}  // namespace engine
