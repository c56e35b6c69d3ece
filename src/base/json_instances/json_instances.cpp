// The one copy of the JSON library's templates that json_instances.h declares.
#define KORVANE_JSON_INSTANTIATE
#include "base/json_instances/json_instances.h"
