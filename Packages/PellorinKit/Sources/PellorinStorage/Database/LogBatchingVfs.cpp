#include "PellorinStorage/Database/LogBatchingVfs.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

namespace Pellorin {

namespace {

// The layer's file: its own state, then the default layer's file, which does the real work.
struct File {
    sqlite3_file base;
    sqlite3_file* real;
    bool log; // a write-ahead log
    // Gathered writes: size bytes that belong at offset, not written yet.
    unsigned char* gathered;
    int size;
    int capacity;
    sqlite3_int64 offset;
};

sqlite3_vfs* base()
{
    static sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    return vfs;
}

File* self(sqlite3_file* file)
{
    return reinterpret_cast<File*>(file);
}
const sqlite3_io_methods& io(File* file)
{
    return *file->real->pMethods;
}

// Writes out what is gathered. On failure the gathered bytes are dropped: SQLite hears of the error
// and rolls the transaction back, and frames it never marked committed are never read.
int writeGathered(File* file)
{
    if (file->size == 0)
        return SQLITE_OK;
    const int size = file->size;
    file->size = 0;
    return io(file).xWrite(file->real, file->gathered, size, file->offset);
}

bool gather(File* file, const void* data, int amount, sqlite3_int64 offset)
{
    if (file->size > 0 && offset != file->offset + file->size)
        return false;
    const sqlite3_int64 total = sqlite3_int64(file->size) + amount;
    if (total > LogBatchingVfs::batchLimit)
        return false;
    if (total > file->capacity) {
        const sqlite3_int64 capacity = std::min<sqlite3_int64>(
            LogBatchingVfs::batchLimit, std::max<sqlite3_int64>(total, 2 * sqlite3_int64(file->capacity)));
        auto* grown =
            static_cast<unsigned char*>(sqlite3_realloc64(file->gathered, sqlite3_uint64(capacity)));
        if (!grown)
            return false;
        file->gathered = grown;
        file->capacity = int(capacity);
    }
    if (file->size == 0)
        file->offset = offset;
    std::memcpy(file->gathered + file->size, data, size_t(amount));
    file->size = int(total);
    return true;
}

int fileClose(sqlite3_file* f)
{
    File* file = self(f);
    const int rc = writeGathered(file);
    const int closed = io(file).xClose(file->real);
    sqlite3_free(file->gathered);
    file->gathered = nullptr;
    file->capacity = 0;
    return rc != SQLITE_OK ? rc : closed;
}

int fileWrite(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset)
{
    File* file = self(f);
    // The log's header (at offset 0) is written at once: SQLite syncs it on its own when a log starts
    // anew, and that sync must find it written.
    if (file->log && offset > 0 && amount > 0) {
        if (gather(file, data, amount, offset))
            return SQLITE_OK;
        if (const int rc = writeGathered(file))
            return rc;
        if (gather(file, data, amount, offset))
            return SQLITE_OK;
    } else if (const int rc = writeGathered(file)) {
        return rc;
    }
    return io(file).xWrite(file->real, data, amount, offset);
}

// A commit ends with a sync of the log: what it gathered is written, and the sync left out. Any other
// sync finds nothing gathered and goes through.
int fileSync(sqlite3_file* f, int flags)
{
    File* file = self(f);
    if (file->size > 0)
        return writeGathered(file);
    return io(file).xSync(file->real, flags);
}

// Writes out what is gathered first (a read, a size, a lock or closing must find the file as SQLite
// wrote it), then hands the call to the default layer.
template <auto Method, typename... Args>
int afterWritingOut(sqlite3_file* f, Args... args)
{
    File* file = self(f);
    if (const int rc = writeGathered(file))
        return rc;
    return (io(file).*Method)(file->real, args...);
}

// Hands the call on unchanged: sizes and device traits, and the shared-memory index, which belongs to
// the database's file (never gathering).
template <auto Method, typename... Args>
auto passOn(sqlite3_file* f, Args... args)
{
    return (io(self(f)).*Method)(self(f)->real, args...);
}

// One table per version of the default layer's methods, so SQLite never calls what it lacks.
sqlite3_io_methods methodsOfVersion(int version)
{
    using M = sqlite3_io_methods;
    M m{};
    m.iVersion = version;
    m.xClose = fileClose;
    m.xRead = afterWritingOut<&M::xRead>;
    m.xWrite = fileWrite;
    m.xTruncate = afterWritingOut<&M::xTruncate>;
    m.xSync = fileSync;
    m.xFileSize = afterWritingOut<&M::xFileSize>;
    m.xLock = afterWritingOut<&M::xLock>;
    m.xUnlock = afterWritingOut<&M::xUnlock>;
    m.xCheckReservedLock = afterWritingOut<&M::xCheckReservedLock>;
    m.xFileControl = afterWritingOut<&M::xFileControl>;
    m.xSectorSize = passOn<&M::xSectorSize>;
    m.xDeviceCharacteristics = passOn<&M::xDeviceCharacteristics>;
    if (version >= 2) {
        m.xShmMap = passOn<&M::xShmMap>;
        m.xShmLock = passOn<&M::xShmLock>;
        m.xShmBarrier = passOn<&M::xShmBarrier>;
        m.xShmUnmap = passOn<&M::xShmUnmap>;
    }
    if (version >= 3) {
        m.xFetch = afterWritingOut<&M::xFetch>;
        m.xUnfetch = passOn<&M::xUnfetch>;
    }
    return m;
}

const sqlite3_io_methods* methodsFor(const sqlite3_io_methods* real)
{
    static const sqlite3_io_methods v1 = methodsOfVersion(1);
    static const sqlite3_io_methods v2 = methodsOfVersion(2);
    static const sqlite3_io_methods v3 = methodsOfVersion(3);
    return real->iVersion >= 3 ? &v3 : real->iVersion == 2 ? &v2 : &v1;
}

int vfsOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags)
{
    File* file = self(f);
    std::memset(file, 0, sizeof(File));
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    file->log = (flags & SQLITE_OPEN_WAL) != 0;
    const int rc = base()->xOpen(base(), name, file->real, flags, outFlags);
    // SQLite closes a file whose methods are set, also after a failed open.
    file->base.pMethods = file->real->pMethods ? methodsFor(file->real->pMethods) : nullptr;
    return rc;
}

int vfsDelete(sqlite3_vfs*, const char* name, int syncDir)
{
    return base()->xDelete(base(), name, syncDir);
}
int vfsAccess(sqlite3_vfs*, const char* name, int flags, int* result)
{
    return base()->xAccess(base(), name, flags, result);
}
int vfsFullPathname(sqlite3_vfs*, const char* name, int size, char* out)
{
    return base()->xFullPathname(base(), name, size, out);
}
void* vfsDlOpen(sqlite3_vfs*, const char* name)
{
    return base()->xDlOpen(base(), name);
}
void vfsDlError(sqlite3_vfs*, int size, char* message)
{
    base()->xDlError(base(), size, message);
}
void (*vfsDlSym(sqlite3_vfs*, void* library, const char* symbol))(void)
{
    return base()->xDlSym(base(), library, symbol);
}
void vfsDlClose(sqlite3_vfs*, void* library)
{
    base()->xDlClose(base(), library);
}
int vfsRandomness(sqlite3_vfs*, int size, char* out)
{
    return base()->xRandomness(base(), size, out);
}
int vfsSleep(sqlite3_vfs*, int microseconds)
{
    return base()->xSleep(base(), microseconds);
}
int vfsCurrentTime(sqlite3_vfs*, double* now)
{
    return base()->xCurrentTime(base(), now);
}
int vfsGetLastError(sqlite3_vfs*, int size, char* out)
{
    return base()->xGetLastError ? base()->xGetLastError(base(), size, out) : 0;
}
int vfsCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* now)
{
    return base()->xCurrentTimeInt64(base(), now);
}

sqlite3_vfs* registered()
{
    static sqlite3_vfs* vfs = [] {
        static sqlite3_vfs layer{};
        sqlite3_vfs* real = base();
        layer.iVersion = 2;
        layer.szOsFile = int(sizeof(File)) + real->szOsFile;
        layer.mxPathname = real->mxPathname;
        layer.zName = "pellorin-log-batches";
        layer.xOpen = vfsOpen;
        layer.xDelete = vfsDelete;
        layer.xAccess = vfsAccess;
        layer.xFullPathname = vfsFullPathname;
        layer.xDlOpen = vfsDlOpen;
        layer.xDlError = vfsDlError;
        layer.xDlSym = vfsDlSym;
        layer.xDlClose = vfsDlClose;
        layer.xRandomness = vfsRandomness;
        layer.xSleep = vfsSleep;
        layer.xCurrentTime = vfsCurrentTime;
        layer.xGetLastError = vfsGetLastError;
        layer.xCurrentTimeInt64 =
            real->iVersion >= 2 && real->xCurrentTimeInt64 ? vfsCurrentTimeInt64 : nullptr;
        sqlite3_vfs_register(&layer, 0);
        return &layer;
    }();
    return vfs;
}

} // namespace

const char* LogBatchingVfs::name()
{
    return registered()->zName;
}

} // namespace Pellorin
