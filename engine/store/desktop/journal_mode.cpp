/*
 * Selects SQLite's write-ahead log as the desktop store's journal.
 */
#include "engine/store/journal_mode.h"

namespace engine {

std::string StoreJournalMode() { return "wal"; }

}  // namespace engine
