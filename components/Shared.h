#pragma once

#include <cassert>
#include <functional>
#include <memory>

namespace components {

// One shared instance per component class: created by the installed factory on first use and kept until the
// program ends. The program installs our implementations' factories at start; a test installs a double.
template <class Interface>
class Shared {
 public:
  using Factory = std::function<std::unique_ptr<Interface>()>;

  static Interface& Get() {
    if (!instance()) {
      assert(factory() && "no factory installed for this component");
      instance() = factory()();
    }
    return *instance();
  }
  static bool Exists() { return instance() != nullptr; }

  static void SetFactory(Factory f) { factory() = std::move(f); }
  // Tests: put a ready instance in place, or drop the current one so that the next use creates it anew.
  static void Install(std::unique_ptr<Interface> object) { instance() = std::move(object); }
  static void Reset() { instance().reset(); }

 private:
  static std::unique_ptr<Interface>& instance() {
    static std::unique_ptr<Interface> object;
    return object;
  }
  static Factory& factory() {
    static Factory f;
    return f;
  }
};

}  // namespace components
