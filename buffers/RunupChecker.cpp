/*
 * Defines the one shared checker; the test reset stores its fields one after another, not as a
 * single atomic step.
 */
#include "buffers/RunupChecker.hpp"

namespace k6120 {

RunupChecker runupChecker;

void RunupChecker::ResetForTest()
{
    m_enabled = false;
    m_twoTimeStamps = false;
    m_splitTime = 0;
    m_splitRequest = false;
    m_error = false;
}

}  // namespace k6120
