#pragma once

#include <QString>

namespace Pellorin::AppInfo {

// The application's version and build as the build recorded them, "—" when it recorded none.
QString version();
QString build();
// "Version 1.2.0 (abc1234)", as the About pane shows it.
QString versionLine();

} // namespace Pellorin::AppInfo
