#pragma once
// The wall's picture files, in one folder (<data-dir>/media or --media-dir; servers on one
// PostgreSQL database share it on a shared file system). The server chooses every
// name (32 random hex characters + ".png"); a client's file name is never used, and only
// names of exactly that form are ever opened, so a request cannot reach another path.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "server/opened_file.h"

namespace server {

class MediaStore {
  public:
    // Creates the folder when missing. With `removeLeftovers` (the server at start-up, not
    // an admin command that may run beside it) also deletes the half-written files of a
    // crash: those that no live process holds locked (another server sharing the folder
    // may be writing one right now).
    explicit MediaStore(std::filesystem::path folder, bool removeLeftovers = false);

    // Writes the bytes under a new name and gives the name. The file is written under a
    // temporary name, flushed to disk and renamed, so no reader ever sees a partial file
    // and a failure leaves nothing behind. A folder removed while the server runs is made
    // again. Throws std::system_error on I/O failure.
    std::string Save(std::string_view bytes);

    // Why pictures cannot be written now (for /healthz), or nothing.
    std::optional<std::string> WriteProblem() const;

    // Deletes a stored picture; false when it was not there or the name is not ours.
    bool Remove(std::string_view name);

    // The file for a name of our form that exists, or nothing.
    std::optional<std::filesystem::path> Find(std::string_view name) const;

    // The picture of a name of our form, opened for sending, or nothing when there is none.
    // One open and one look at the open file, without a look at the path first: what is sent
    // is what was opened, even if the name is removed or replaced meanwhile.
    std::optional<OpenedFile> Open(std::string_view name) const;

    static bool IsPictureName(std::string_view name);

    const std::filesystem::path& Folder() const { return folder_; }

  private:
    std::filesystem::path folder_;
};

}  // namespace server
