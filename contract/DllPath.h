// The folder of the plugin's own module file.
#pragma once

#include <QString>

namespace vantor {

// Empty (and a line in the debug log) when the module cannot be found.
QString getDLLPath();

} // namespace vantor
