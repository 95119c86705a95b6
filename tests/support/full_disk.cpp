/*
 * Puts a SQLite VFS of its own in front of the default one and forwards its calls there, except
 * that writes fail while the shared full flag is set. The constructor registers the layer as the
 * default, so databases opened from then on go through Open, which gives each file a method table
 * that leads back to this code. Fill and Free only flip the flag, and the destructor makes the
 * real VFS the default again. The flag and both VFS pointers are process-wide and have no lock.
 */
#include "tests/support/full_disk.h"

#include <sqlite3.h>

#include <stdexcept>

namespace engine::test {

namespace {

// Lives for the whole process: connections keep pointers to the file system and to the methods of
// the files they opened, and may outlive the FullDisk that made them.
struct Layer {
    sqlite3_vfs vfs{};
    sqlite3_vfs* real = nullptr;
    // Looked up at each write, so a change also reaches files that are already open through the
    // layer.
    bool full = false;
};

Layer& TheLayer() {
    static Layer layer;
    return layer;
}

// Our file: a header that points at the real file, which sits right behind it.
struct File {
    // Must stay the first member: SQLite passes back a sqlite3_file pointer, and Real casts it to
    // File.
    sqlite3_file base;
    sqlite3_file* real;
};

sqlite3_file* Real(sqlite3_file* file) { return reinterpret_cast<File*>(file)->real; }
const sqlite3_io_methods& Methods(sqlite3_file* file) { return *Real(file)->pMethods; }

// Closes the real file only; nothing is freed here, since SQLite supplied the memory for both
// files as one block.
int Close(sqlite3_file* f) { return Methods(f).xClose(Real(f)); }
int Read(sqlite3_file* f, void* out, int n, sqlite3_int64 at) { return Methods(f).xRead(Real(f), out, n, at); }
int Write(sqlite3_file* f, const void* data, int n, sqlite3_int64 at) {
    // Fails before the real file is touched, so a refused write leaves no partial data behind.
    if (TheLayer().full) return SQLITE_FULL;
    return Methods(f).xWrite(Real(f), data, n, at);
}
// From here on the calls forward even while the flag is set, so SQLite can still shrink, sync,
// lock and unlock its files on a full disk.
int Truncate(sqlite3_file* f, sqlite3_int64 size) { return Methods(f).xTruncate(Real(f), size); }
int Sync(sqlite3_file* f, int flags) { return Methods(f).xSync(Real(f), flags); }
int FileSize(sqlite3_file* f, sqlite3_int64* size) { return Methods(f).xFileSize(Real(f), size); }
int Lock(sqlite3_file* f, int level) { return Methods(f).xLock(Real(f), level); }
int Unlock(sqlite3_file* f, int level) { return Methods(f).xUnlock(Real(f), level); }
int CheckReservedLock(sqlite3_file* f, int* out) { return Methods(f).xCheckReservedLock(Real(f), out); }
int FileControl(sqlite3_file* f, int op, void* arg) { return Methods(f).xFileControl(Real(f), op, arg); }
int SectorSize(sqlite3_file* f) { return Methods(f).xSectorSize(Real(f)); }
int DeviceCharacteristics(sqlite3_file* f) { return Methods(f).xDeviceCharacteristics(Real(f)); }
int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    return Methods(f).xShmMap(Real(f), region, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) { return Methods(f).xShmLock(Real(f), offset, n, flags); }
void ShmBarrier(sqlite3_file* f) { Methods(f).xShmBarrier(Real(f)); }
int ShmUnmap(sqlite3_file* f, int deleteFlag) { return Methods(f).xShmUnmap(Real(f), deleteFlag); }
int Fetch(sqlite3_file* f, sqlite3_int64 at, int n, void** out) { return Methods(f).xFetch(Real(f), at, n, out); }
int Unfetch(sqlite3_file* f, sqlite3_int64 at, void* p) { return Methods(f).xUnfetch(Real(f), at, p); }

// Version 3, as the real unix files are; a real file of an older version only ever sees the calls
// its version has, because SQLite asks our version and ours forwards to a real file that has them.
const sqlite3_io_methods kMethods = {3,       Close,   Read,     Write,     Truncate,   Sync,
                                     FileSize, Lock,   Unlock,   CheckReservedLock, FileControl, SectorSize,
                                     DeviceCharacteristics, ShmMap, ShmLock, ShmBarrier, ShmUnmap, Fetch,
                                     Unfetch};

// Opens the real file in the space behind our header. Both pMethods pointers matter to SQLite: it
// calls xClose on a file exactly when that pointer is set, even if the open failed.
int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    auto* ours = reinterpret_cast<File*>(file);
    ours->real = reinterpret_cast<sqlite3_file*>(ours + 1);
    // SQLite's memory need not be zeroed, so the pointer is cleared before the real open can fail.
    ours->base.pMethods = nullptr;
    sqlite3_vfs* real = TheLayer().real;
    const int rc = real->xOpen(real, name, ours->real, flags, outFlags);
    // Follows the real file's pointer and not rc, so a failed open that still needs a close gets
    // one, and one that doesn't is left alone.
    if (ours->real->pMethods != nullptr) ours->base.pMethods = &kMethods;
    return rc;
}

// The forwards below pass the real VFS as the first argument, not the one they receive, because
// its functions may read their own settings from it.
sqlite3_vfs* RealVfs() { return TheLayer().real; }
int Delete(sqlite3_vfs*, const char* name, int syncDir) { return RealVfs()->xDelete(RealVfs(), name, syncDir); }
int Access(sqlite3_vfs*, const char* name, int flags, int* out) { return RealVfs()->xAccess(RealVfs(), name, flags, out); }
int FullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
    return RealVfs()->xFullPathname(RealVfs(), name, n, out);
}
void* DlOpen(sqlite3_vfs*, const char* name) { return RealVfs()->xDlOpen(RealVfs(), name); }
void DlError(sqlite3_vfs*, int n, char* out) { RealVfs()->xDlError(RealVfs(), n, out); }
void (*DlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) { return RealVfs()->xDlSym(RealVfs(), handle, symbol); }
void DlClose(sqlite3_vfs*, void* handle) { RealVfs()->xDlClose(RealVfs(), handle); }
int Randomness(sqlite3_vfs*, int n, char* out) { return RealVfs()->xRandomness(RealVfs(), n, out); }
int Sleep(sqlite3_vfs*, int microseconds) { return RealVfs()->xSleep(RealVfs(), microseconds); }
int CurrentTime(sqlite3_vfs*, double* out) { return RealVfs()->xCurrentTime(RealVfs(), out); }
int GetLastError(sqlite3_vfs*, int n, char* out) { return RealVfs()->xGetLastError(RealVfs(), n, out); }
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return RealVfs()->xCurrentTimeInt64(RealVfs(), out); }

}  // namespace

FullDisk::FullDisk() {
    Layer& layer = TheLayer();
    // Filled in once and kept for later FullDisk objects. The real VFS must be looked up before
    // the layer is registered: afterwards the default would be the layer itself, and its forwards
    // would call themselves without end.
    if (layer.real == nullptr) {
        layer.real = sqlite3_vfs_find(nullptr);
        if (layer.real == nullptr || layer.real->iVersion < 2) throw std::runtime_error("FullDisk: no usable default SQLite VFS");
        sqlite3_vfs& v = layer.vfs;
        // Version 2 is what adds xCurrentTimeInt64, hence the demand for at least 2 from the real
        // VFS above.
        v.iVersion = 2;
        // SQLite allocates this many bytes per open file: our header plus whatever the real VFS
        // asks for, which is where Open places the real file.
        v.szOsFile = static_cast<int>(sizeof(File)) + layer.real->szOsFile;
        v.mxPathname = layer.real->mxPathname;
        v.zName = "tullo-full-disk";
        v.xOpen = Open;
        v.xDelete = Delete;
        v.xAccess = Access;
        v.xFullPathname = FullPathname;
        v.xDlOpen = DlOpen;
        v.xDlError = DlError;
        v.xDlSym = DlSym;
        v.xDlClose = DlClose;
        v.xRandomness = Randomness;
        v.xSleep = Sleep;
        v.xCurrentTime = CurrentTime;
        v.xGetLastError = GetLastError;
        v.xCurrentTimeInt64 = CurrentTimeInt64;
    }
    layer.full = false;
    // The 1 makes the layer the default, so code that opens a database without naming a VFS gets
    // it.
    if (sqlite3_vfs_register(&layer.vfs, 1) != SQLITE_OK) throw std::runtime_error("FullDisk: could not register the SQLite VFS");
}

FullDisk::~FullDisk() {
    Layer& layer = TheLayer();
    // Files still open through the layer keep working, and their writes reach the real disk again.
    layer.full = false;
    sqlite3_vfs_unregister(&layer.vfs);
    // Registering an already registered VFS is allowed and here just makes it the default again.
    sqlite3_vfs_register(layer.real, 1);
}

void FullDisk::Fill() { TheLayer().full = true; }
void FullDisk::Free() { TheLayer().full = false; }

}  // namespace engine::test
