#include "balancing/ComplexSvd.hpp"

namespace Eigen {

// The singular vectors of the bidiagonal form turned back into those of the complex matrix (the
// second form for a matrix with more columns than rows, decomposed as its adjoint).
template void BDCSVD<MatrixXcd>::copyUV(const internal::UpperBidiagonalization<MatrixXcd>::HouseholderUSequenceType&,
                                        const internal::UpperBidiagonalization<MatrixXcd>::HouseholderVSequenceType&,
                                        const BDCSVD<MatrixXcd>::MatrixXr&, const BDCSVD<MatrixXcd>::MatrixXr&);
template void BDCSVD<MatrixXcd>::copyUV(const internal::UpperBidiagonalization<MatrixXcd>::HouseholderVSequenceType&,
                                        const internal::UpperBidiagonalization<MatrixXcd>::HouseholderUSequenceType&,
                                        const BDCSVD<MatrixXcd>::MatrixXr&, const BDCSVD<MatrixXcd>::MatrixXr&);

}  // namespace Eigen
