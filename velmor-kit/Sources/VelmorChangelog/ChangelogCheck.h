#pragma once

#include "VelmorChangelog/Changelog.h"

#include <QStringList>

namespace Velmor {

// The house rules of the release-notes files, as messages for their maintainers (in the main file's
// language): descending versions, a date on every release, only the allowed section titles, and an English
// translation that keeps up with the main file.
namespace ChangelogCheck {

const QStringList& sectionTitles();
const QStringList& englishSectionTitles();

QStringList problems(const Changelog& changelog);
QStringList translationProblems(const Changelog& original, const Changelog& translation);

} // namespace ChangelogCheck

} // namespace Velmor
