#include "balancing/ComplexSvd.hpp"

// The complex matrix reduced to real upper bidiagonal form (16 columns and more).
template Eigen::internal::UpperBidiagonalization<Eigen::MatrixXcd>&
Eigen::internal::UpperBidiagonalization<Eigen::MatrixXcd>::compute(const Eigen::MatrixXcd&);
