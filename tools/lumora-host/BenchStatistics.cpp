/*
 * Sorts a copy of the times for the median and percentile but searches the original order for the
 * maximum, so that its index is still the block number; an empty list gives zeros.
 */
#include "BenchStatistics.h"

#include <algorithm>
#include <cmath>

namespace lumora {

BlockStatistics blockStatistics(const std::vector<std::int64_t>& times) {
    BlockStatistics result;
    if (times.empty()) return result;
    std::vector<std::int64_t> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    result.median = n % 2 == 1 ? static_cast<double>(sorted[n / 2])
                               : 0.5 * (static_cast<double>(sorted[n / 2 - 1]) + static_cast<double>(sorted[n / 2]));
    // Rank ceil(0.99 n), counted from 1; in integers, so 100 blocks give rank 99 exactly.
    const std::size_t rank = (99 * n + 99) / 100;
    // Ranks count from 1, hence the subtraction. For 250 blocks the rank is 24849 / 100 = 248, and
    // for a single block it is 1.
    result.percentile99 = static_cast<double>(sorted[rank - 1]);
    const auto dearest = std::max_element(times.begin(), times.end());
    result.maximum = static_cast<double>(*dearest);
    result.dearest = static_cast<std::size_t>(dearest - times.begin());
    return result;
}

}  // namespace lumora
