// Nothing to refresh until the review curator lands.
#include "reviews/curator_staleness.h"

namespace korvane::reviews {

void refresh_curator_staleness(const platform::AppHandlePtr&) {}

}  // namespace korvane::reviews
