#pragma once

#include "Stack/PasteStack.h"

namespace Pellorin {

class AppModel;

// The paste stack's view of the system, wired to the root model's services: the store, the paste service,
// the keyboard and its permissions, the toasts and the panel the presenter makes. The model asks for it
// (AppModel::Environment::pasteStack) when it first makes the stack; every call after the model has gone
// does nothing.
namespace PasteStackWiring {

PasteStack::Environment environment(AppModel& model);

} // namespace PasteStackWiring

} // namespace Pellorin
