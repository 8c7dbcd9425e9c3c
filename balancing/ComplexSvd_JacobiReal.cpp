#include "balancing/ComplexSvd.hpp"

// Jacobi's decomposition of the small real blocks of divide and conquer.
template class Eigen::JacobiSVD<Eigen::MatrixXd>;
