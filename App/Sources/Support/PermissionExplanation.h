#pragma once

#include "VelmorSystem/SystemPermission.h"

#include <QString>

namespace Pellorin {

// Why the application asks for a permission, shown under it in the permission views; empty for the
// permissions it needs no words for.
QString permissionExplanation(Velmor::SystemPermission permission);

} // namespace Pellorin
