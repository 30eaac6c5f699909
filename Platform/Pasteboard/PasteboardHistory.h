#pragma once

#include <QList>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>

namespace Platform {

class Pasteboard;

// What a pasteboard knows of its changes beyond the current contents: the contents of earlier changes,
// taken the moment they appeared, and the switches of the active window counted in order with them. A
// pasteboard whose system offers neither has none (Pasteboard::history() answers null) and is read as it
// is now, whatever came before.
class PasteboardHistory {
public:
    virtual ~PasteboardHistory() = default;

    // Where contents vanish as soon as they are replaced (on X11 the program that copied may exit then),
    // an implementation may take each change's contents the moment it appears, before its reader gets to
    // it, so a copy replaced at once is still read. The policy answers whether anything is to be taken now
    // (asked on a thread of the implementation's own, with the window that owns the new contents where the
    // system tells, else 0, before anything is asked of that owner) and which of an item's types the reader
    // reads. Off until a policy is set; an empty policy turns it off again.
    struct EarlyReadPolicy {
        std::function<bool(quint64 ownerWindow)> isWanted;
        std::function<QStringList(const QStringList& types)> typesToRead;
    };
    virtual void setEarlyReadPolicy(EarlyReadPolicy policy) = 0;
    // The oldest change after `seen` whose contents can still be read: one taken early, else the current
    // one. Changes before it are gone. GUI thread.
    virtual qint64 oldestReadableChange(qint64 seen) = 0;
    // Whatever was taken early of the changes up to this one is dropped: they are not going to be read.
    virtual void discardContentsUpTo(qint64 change) = 0;
    // A read-only pasteboard holding the contents of that change as taken early; its change count is the
    // change's own as long as everything read from it belongs to that change. Absent when the change was
    // not taken early: then the current contents are read. Any one thread.
    virtual std::unique_ptr<Pasteboard> contentsOfChange(qint64 change) = 0;

    // How many times the active window changed, counted in order with the changes of contents where the
    // system allows (X11): a copy made after a switch of windows finds the switch counted already, so an
    // early read can tell that what it knows of the application in front is out of date. Any thread;
    // 0 where not known. The pasteboard's frontChanged() follows each move.
    virtual qint64 frontChangeCount() const = 0;
    // frontChangeCount() as it was when the change of contents was counted: the switches of windows made
    // before that copy. Absent when no longer known (a change too far back). Any thread.
    virtual std::optional<qint64> frontChangeCountAt(qint64 change) const = 0;
    // frontChangeCount() once every switch of windows made before this call has been counted, so what a
    // query of the window in front just answered belongs to that count when the two agree. Absent when
    // that could not be made sure of in time. May wait a moment on the system. GUI thread.
    virtual std::optional<qint64> settledFrontChangeCount() { return frontChangeCount(); }
    // Whether the change is known to hold nothing anyone copied: the clipboard emptied (its owner exited
    // or cleared it, or announced an empty selection before its offer) or this program wrote it. Such a
    // change is neither read nor reported as a copy lost. False where not known. Any thread.
    virtual bool isEmptyOrOwnChange(qint64 change) const
    {
        Q_UNUSED(change);
        return false;
    }
    // The window that owned the clipboard from that change on (an X window id): what tells the copy's
    // application when no window was in front. 0 where not known, or where the system does not tell.
    virtual quint64 ownerWindowOfChange(qint64 change) const
    {
        Q_UNUSED(change);
        return 0;
    }
};

} // namespace Platform
