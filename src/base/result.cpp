// Anchor unit of the base module; the module is otherwise header and helper files.
#include "base/result.h"
