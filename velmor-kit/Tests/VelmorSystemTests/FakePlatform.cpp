/*
 * Constructing the fake empties the user defaults and writes that out.
 */
#include "FakePlatform.h"

#include "VelmorSystem/UserDefaults.h"

#include <QSettings>

FakePlatform::FakePlatform()
{
    const auto defaults = Velmor::UserDefaults::open();
    defaults->clear();
    defaults->sync();
}
