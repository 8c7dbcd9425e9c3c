#include "balancing/ComplexSvd.hpp"

// Jacobi's decomposition of the complex matrix: BDCSVD takes it below 16 columns; from 16 on it
// divides and conquers on the matrix's real bidiagonal form.
template class Eigen::JacobiSVD<Eigen::MatrixXcd>;
