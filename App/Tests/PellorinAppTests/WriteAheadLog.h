#pragma once

#include "PellorinStorage/Database/Connection.h"
#include "PellorinStorage/Database/Statement.h"

#include "TestSupport/TestHelpers.h"

#include <QString>

#include <exception>

namespace PellorinTest {

// Copies the database's write-ahead log into the file and empties it, so that every page is read from the
// file itself: a test that damages a page of the file needs the page read to be that one. A store closed
// just before may still be copying the log in the background, and no second copy can start meanwhile, so
// this tries until one gets through or the time is up; answers whether the log is empty.
inline bool emptyWriteAheadLog(const QString& databasePath, int timeoutMs = 10000)
{
    Pellorin::Connection connection(databasePath, Pellorin::Connection::Mode::ReadWriteCreate);
    return waitUntil(
        [&] {
            try {
                bool emptied = false;
                connection.forEachRow(
                    QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"), {},
                    [&](const Pellorin::Row& row) { emptied = row.int64(0) == 0 && row.int64(1) == 0; },
                    Pellorin::Connection::Caching::once);
                return emptied;
            } catch (const std::exception&) {
                return false;
            }
        },
        timeoutMs);
}

} // namespace PellorinTest
