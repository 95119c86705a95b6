#include "engine/platform/data_folder_lock.h"

namespace engine {

// The page's file system is its own: no other process can open the folder while this one runs.
DataFolderLock::DataFolderLock(const std::filesystem::path& folder) : file_(folder / ".lock") {
    static_cast<void>(fd_);  // no handle to hold
}

DataFolderLock::~DataFolderLock() = default;

}  // namespace engine
