#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>

namespace suite::icons {

// Registers the icon resources. The linker may drop the resource data of a static library that nothing
// references; calling this once at start keeps them in the executable.
void initIcons();

// The program's icon of that name, or a null icon when it has none. Names are the upper-case module names
// ("ICONZEL", "CLIENTES", ...); the lookup ignores letter case, as resource names do in the executables of
// the suite's home platform, but the name is not trimmed.
QIcon loadIconResource(const QString& name);

// Every icon name the program carries, in upper case and sorted.
QStringList iconNames();

}  // namespace suite::icons
