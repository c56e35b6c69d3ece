// The figures a bench prints of its timed samples: median, mean and 90th percentile.
#pragma once

#include <algorithm>
#include <numeric>
#include <vector>

namespace korvane::bench {

struct Figures {
  double median, mean, p90;
};

// Needs at least one sample.
inline Figures figures(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  const double mean = std::accumulate(samples.begin(), samples.end(), 0.0) / static_cast<double>(samples.size());
  return {samples[samples.size() / 2], mean, samples[samples.size() * 9 / 10]};
}

}  // namespace korvane::bench
