/*
 * Empties the running sums; block length and decimation keep their values.
 */
#include "analysis/OverallAccumulator.hpp"

void OverallAccumulator::Reset()
{
    minimum = 0.0;
    maximum = 0.0;
    sumSquares = 0.0;
    sumFourth = 0.0;
    sumAbs = 0.0;
    sum = 0.0;
    n = 0;
}
