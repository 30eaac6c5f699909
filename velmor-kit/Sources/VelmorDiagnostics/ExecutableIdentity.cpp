/*
 * Reads the GNU build id of the running executable from its program headers as already mapped in
 * memory, without opening a file. dl_iterate_phdr passes the main program to a callback, which
 * searches its note segments until one yields an id; the result is then prefixed, written in hex
 * and cut to length. Nothing is cached, so each call that needs the id repeats the search.
 */
#include "VelmorDiagnostics/ExecutableIdentity.h"

#include <cstring>

#include <elf.h>
#include <link.h>

namespace Velmor {

namespace {

constexpr std::size_t noteAlignment = 4;

std::size_t aligned(std::size_t size)
{
    // Rounds up to a multiple of 4: for 5, (5 + 3) & ~3 = 8. The mask works only for a power of
    // two.
    return (size + noteAlignment - 1) & ~(noteAlignment - 1);
}

// The GNU build id among the notes of one segment, or empty.
QByteArray buildIdIn(const char* notes, std::size_t size)
{
    std::size_t at = 0;
    while (at + sizeof(ElfW(Nhdr)) <= size) {
        ElfW(Nhdr) header;
        std::memcpy(&header, notes + at, sizeof header);
        const std::size_t name = at + sizeof header;
        const std::size_t description = name + aligned(header.n_namesz);
        const std::size_t next = description + aligned(header.n_descsz);
        if (next > size || next <= at)
            return {};
        // The name size of 4 counts the terminating NUL, which memcmp compares too.
        if (header.n_type == NT_GNU_BUILD_ID && header.n_namesz == 4 &&
            std::memcmp(notes + name, "GNU", 4) == 0)
            return QByteArray(notes + description, static_cast<qsizetype>(header.n_descsz));
        at = next;
    }
    return {};
}

int readMainProgram(dl_phdr_info* info, size_t, void* data)
{
    auto* found = static_cast<QByteArray*>(data);
    for (int i = 0; i < info->dlpi_phnum && found->isEmpty(); ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type == PT_NOTE)
            *found =
                buildIdIn(reinterpret_cast<const char*>(info->dlpi_addr + segment.p_vaddr), segment.p_memsz);
    }
    return 1; // the main program comes first: the others are libraries
}

} // namespace

QByteArray ExecutableIdentity::buildId(int maxLength)
{
    QByteArray id;
    dl_iterate_phdr(&readMainProgram, &id);
    if (id.isEmpty())
        return {};
    // The prefix counts towards the limit: with maxLength 11, 8 hex digits remain.
    return (QByteArrayLiteral("id:") + id.toHex()).left(maxLength);
}

QByteArray ExecutableIdentity::orBuildId(const QByteArray& build, int maxLength)
{
    return build.isEmpty() ? buildId(maxLength) : build;
}

} // namespace Velmor
