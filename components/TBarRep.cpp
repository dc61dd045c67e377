/*
 * Keeps the single factory behind the toolbar control; SetFactory must run before the first
 * Create.
 */
#include "TBarRep.h"

#include <cassert>

namespace components {

namespace {
TBarRep::Factory& factory() {
  // Local static: built on first call, so static initialisation order does not matter.
  static TBarRep::Factory f;
  return f;
}
}  // namespace

TBarRep* TBarRep::Create(QWidget* parent) {
  assert(factory() && "no toolbar factory installed");
  return factory()(parent);
}

void TBarRep::SetFactory(Factory f) { factory() = std::move(f); }

}  // namespace components
