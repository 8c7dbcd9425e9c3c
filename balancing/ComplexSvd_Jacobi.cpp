#include "balancing/ComplexSvd.hpp"

// Jacobi's decomposition of the complex matrix (fewer than 16 columns).
template class Eigen::JacobiSVD<Eigen::MatrixXcd>;
