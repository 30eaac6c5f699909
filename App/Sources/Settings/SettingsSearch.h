#pragma once

#include "VelmorSettingsUI/SettingsSearchItem.h"

#include <QList>

namespace Pellorin {

class AppSettings;
class CaptureService;

// The settings the search field of the settings window finds, built anew for each search.
namespace SettingsSearch {

// `hasUpdateFeed`: the build checks for updates, so the About pane shows their switch.
QList<Velmor::SettingsSearchItem> items(AppSettings& settings, CaptureService& capture, bool hasUpdateFeed);

} // namespace SettingsSearch

} // namespace Pellorin
