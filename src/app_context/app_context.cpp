// The generated application context of this build.
#include "app_context/app_context.h"

namespace korvane::app_context {

AppContext build_app_context() { return AppContext{}; }

}  // namespace korvane::app_context
