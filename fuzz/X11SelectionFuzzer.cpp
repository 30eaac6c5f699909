// What a clipboard owner hands over, through the parsers that read it: the TARGETS answer as atoms, the
// target names it lists as read sources, and the bodies of the file-list and link targets. Any X client can
// own the clipboard, so every byte here is the owner's choice.
#include "FuzzSupport.h"

#include "Platform/X11/Pasteboard/X11ClipboardConnection.h"
#include "Platform/Linux/Pasteboard/PasteboardTypeTable.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QSet>

#include <cstring>

using namespace Platform;
namespace Types = PasteboardTypeTable;

namespace {

// Names an owner may list: every mapped target, the bookkeeping ones, the text encodings that are no type
// of their own, and names spelled like the program's identifiers.
QList<QByteArray> knownNames()
{
    QList<QByteArray> names{
        "TARGETS", "MULTIPLE",      "TIMESTAMP",       "SAVE_TARGETS",           "DELETE",
        "TEXT",    "COMPOUND_TEXT", "INSERT_PROPERTY", "_QT_SELECTION",          "",
        "foo",     "image/webp",    "public.html",     "public.utf8-plain-text", "x-kde-passwordManagerHint"};
    for (const Types::Mapping& mapping : Types::table()) {
        names += mapping.readTargets;
        names.append(mapping.type.toUtf8());
    }
    return names;
}

void checkAtoms(const QByteArray& answer)
{
    const QList<uint32_t> atoms = X11ClipboardConnection::atomList(answer);
    if (atoms.size() != answer.size() / 4)
        PellorinFuzz::fail("atom count is not the answer's whole 32-bit units");
    if (!atoms.isEmpty() &&
        std::memcmp(atoms.constData(), answer.constData(), static_cast<size_t>(atoms.size()) * 4) != 0)
        PellorinFuzz::fail("atoms differ from the answer's bytes");
}

void checkSources(const QList<QByteArray>& offered)
{
    const QList<Types::ReadSource> sources = Types::readSources(offered);
    QSet<QString> types;
    for (const Types::ReadSource& source : sources) {
        if (!offered.contains(source.target))
            PellorinFuzz::fail("a source reads a target that was not offered");
        if (Types::isBookkeepingTarget(source.target) || source.target == "TEXT" ||
            source.target == "COMPOUND_TEXT")
            PellorinFuzz::fail("a bookkeeping or encoding target became a type");
        if (types.contains(source.type))
            PellorinFuzz::fail("one type read twice");
        types.insert(source.type);
        if (const Types::Mapping* mapping = Types::mappingForType(source.type)) {
            for (const QByteArray& preferred : mapping->readTargets) {
                if (preferred == source.target)
                    break;
                if (offered.contains(preferred))
                    PellorinFuzz::fail("a mapped type is not read from its most preferred offered target");
            }
            if (!mapping->readTargets.contains(source.target))
                PellorinFuzz::fail("a mapped type is read from a target outside its mapping");
        } else if (source.type != QString::fromUtf8(source.target) ||
                   Types::mappingForTarget(source.target)) {
            PellorinFuzz::fail("an unknown target is not kept under its own name");
        }
    }
}

void checkUris(const QList<QByteArray>& uris, bool commentsSkipped)
{
    for (const QByteArray& uri : uris) {
        if (uri.isEmpty() || uri != uri.trimmed() || uri.contains('\n'))
            PellorinFuzz::fail("a URI that is empty, untrimmed or spans lines");
        if (commentsSkipped && uri.startsWith('#'))
            PellorinFuzz::fail("a comment line taken as a URI");
        if (Types::isFileUri(uri) && uri.size() <= 7)
            PellorinFuzz::fail("a file URI without a path");
    }
}

void checkBody(const QByteArray& body)
{
    checkUris(Types::parseUriList(body), true);
    checkUris(Types::parseGnomeCopiedFiles(body), false);
    const QByteArray link = Types::firstLineOfMozUrl(body);
    if (link.contains('\n') || link != link.trimmed())
        PellorinFuzz::fail("the link of a text/x-moz-url body spans lines or is untrimmed");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QList<QByteArray> names = knownNames();
    FuzzedDataProvider provider(data, size);

    // The TARGETS answer: its atoms pick names from the known ones or, past them, from the input.
    const std::string answerBytes =
        provider.ConsumeRandomLengthString(4 * X11ClipboardConnection::maxTargets);
    const QByteArray answer(answerBytes.data(), static_cast<qsizetype>(answerBytes.size()));
    checkAtoms(answer);
    QList<QByteArray> offered;
    for (uint32_t atom : X11ClipboardConnection::atomList(answer)) {
        if (atom % 4 != 0 || provider.remaining_bytes() == 0) {
            offered.append(names[static_cast<qsizetype>(atom % static_cast<uint32_t>(names.size()))]);
        } else {
            const std::string name = provider.ConsumeRandomLengthString(64);
            offered.append(QByteArray(name.data(), static_cast<qsizetype>(name.size())));
        }
    }
    checkSources(offered);

    const std::string body = provider.ConsumeRemainingBytesAsString();
    checkBody(QByteArray(body.data(), static_cast<qsizetype>(body.size())));
    return 0;
}
