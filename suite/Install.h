#pragma once

namespace suite {

// Makes our implementations the program's components: sets the factory of every shared component (and of the
// report toolbar control) so that each is created on first use. Call once, before the window is created.
void installComponents();

}  // namespace suite
