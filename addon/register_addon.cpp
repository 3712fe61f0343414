/*
 * Adds the module-hosting object kind to the object factory.
 */
#include "register_addon.h"

#include "module_bound.h"
#include "object_registry.h"

void RegisterAddOnKinds() {
  RegisterBoundKind(QStringLiteral("module"), [](QWidget* w) { return std::make_unique<TModuleBound>(w); });
}
