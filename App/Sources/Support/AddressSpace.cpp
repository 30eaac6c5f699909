/*
 * Limits the address space taken by thread stacks and malloc arenas, returns freed heap memory to
 * the system and words the message for a start without enough memory.
 */
#include "Support/AddressSpace.h"

#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>

namespace Pellorin::AddressSpace {

namespace {

// The deepest of our threads (SQLite, image decoding, Qt's own workers) stays well below this.
constexpr size_t threadStackBytes = 2 * 1024 * 1024;
constexpr int mallocArenas = 2;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool underAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool underAddressSanitizer = true;
#else
constexpr bool underAddressSanitizer = false;
#endif
#else
constexpr bool underAddressSanitizer = false;
#endif

} // namespace

void economize()
{
    pthread_attr_t attributes;
    // The default is only ever lowered: 8 MiB becomes 2 MiB, while 1 MiB stays. If a call fails,
    // the old default remains and the program goes on.
    if (pthread_getattr_default_np(&attributes) == 0) {
        size_t current = 0;
        // 0: never set, the stack limit's size is used.
        if (pthread_attr_getstacksize(&attributes, &current) == 0 &&
            (current == 0 || current > threadStackBytes) &&
            pthread_attr_setstacksize(&attributes, threadStackBytes) == 0)
            pthread_setattr_default_np(&attributes);
        // Runs whether or not the new size was applied, since the attributes were filled in either
        // case.
        pthread_attr_destroy(&attributes);
    }
    mallopt(M_ARENA_MAX, mallocArenas);
}

void giveBackFreedMemory()
{
    if constexpr (!underAddressSanitizer)
        malloc_trim(0);
}

QString outOfMemoryLine()
{
    struct rlimit limit {};
    // The soft limit is in bytes and is shown in the KiB that ulimit -v uses: 1073741824 becomes
    // 1048576.
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        return QStringLiteral("Pellorin: not enough memory to start within the address-space limit of %1 KiB "
                              "(ulimit -v)")
            .arg(quint64(limit.rlim_cur / 1024));
    return QStringLiteral("Pellorin: not enough memory to start");
}

} // namespace Pellorin::AddressSpace
