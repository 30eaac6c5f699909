#pragma once

#include "VelmorSettingsUI/SettingsSearchItem.h"

#include <QList>

namespace Pellorin {

class AppModel;

// The settings the search field of the settings window finds, built anew for each search.
namespace SettingsSearch {

QList<Velmor::SettingsSearchItem> items(AppModel& model);

} // namespace SettingsSearch

} // namespace Pellorin
