// Summary of a bench run's block times.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumora {

struct BlockStatistics {
    double median = 0.0;       // the middle time; the mean of the two middle ones for an even count
    double percentile99 = 0.0; // nearest rank: the smallest time that at least 99 % of the blocks do not exceed
    double maximum = 0.0;
    std::size_t dearest = 0;   // index of the first block that took the maximum
};

// Times in any unit, at least one.
BlockStatistics blockStatistics(const std::vector<std::int64_t>& times);

}  // namespace lumora
