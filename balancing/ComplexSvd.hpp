#pragma once

#include <Eigen/Core>
#include <Eigen/SVD>

// The singular value decomposition the multi-plane balancer solves its least squares with, on a
// complex matrix of any size: below 16 columns Jacobi's decomposition of the matrix, from 16 on
// divide and conquer on its real bidiagonal form (Jacobi's again on the small blocks). Its code is
// the heaviest compile of the tree, so it is compiled once, in parts spread over the
// ComplexSvd_*.cpp sources (Eigen only, each part its own compiler run); a user includes this
// header, whose declarations keep the parts from being compiled again, and compiles only its calls.
namespace k6120 {
using ComplexSvd = Eigen::BDCSVD<Eigen::MatrixXcd>;
}

namespace Eigen {
// ComplexSvd_Jacobi.cpp, ComplexSvd_JacobiReal.cpp
extern template class JacobiSVD<MatrixXcd>;
extern template class JacobiSVD<MatrixXd>;
// ComplexSvd_Bidiagonal.cpp
extern template internal::UpperBidiagonalization<MatrixXcd>&
internal::UpperBidiagonalization<MatrixXcd>::compute(const MatrixXcd&);
// ComplexSvd_Vectors.cpp
extern template void BDCSVD<MatrixXcd>::copyUV(
    const internal::UpperBidiagonalization<MatrixXcd>::HouseholderUSequenceType&,
    const internal::UpperBidiagonalization<MatrixXcd>::HouseholderVSequenceType&, const BDCSVD<MatrixXcd>::MatrixXr&,
    const BDCSVD<MatrixXcd>::MatrixXr&);
extern template void BDCSVD<MatrixXcd>::copyUV(
    const internal::UpperBidiagonalization<MatrixXcd>::HouseholderVSequenceType&,
    const internal::UpperBidiagonalization<MatrixXcd>::HouseholderUSequenceType&, const BDCSVD<MatrixXcd>::MatrixXr&,
    const BDCSVD<MatrixXcd>::MatrixXr&);
// ComplexSvd_Compute.cpp
extern template BDCSVD<MatrixXcd>& BDCSVD<MatrixXcd>::compute(const MatrixXcd&, unsigned int);
extern template void BDCSVD<MatrixXcd>::computeSVDofM(Index, Index, BDCSVD<MatrixXcd>::MatrixXr&,
                                                      BDCSVD<MatrixXcd>::VectorType&, BDCSVD<MatrixXcd>::MatrixXr&);
extern template void BDCSVD<MatrixXcd>::computeSingVals(const BDCSVD<MatrixXcd>::ArrayRef&,
                                                        const BDCSVD<MatrixXcd>::ArrayRef&,
                                                        const BDCSVD<MatrixXcd>::IndicesRef&,
                                                        BDCSVD<MatrixXcd>::VectorType&, BDCSVD<MatrixXcd>::ArrayRef,
                                                        BDCSVD<MatrixXcd>::ArrayRef);
extern template void BDCSVD<MatrixXcd>::perturbCol0(const BDCSVD<MatrixXcd>::ArrayRef&,
                                                    const BDCSVD<MatrixXcd>::ArrayRef&,
                                                    const BDCSVD<MatrixXcd>::IndicesRef&,
                                                    const BDCSVD<MatrixXcd>::VectorType&,
                                                    const BDCSVD<MatrixXcd>::ArrayRef&,
                                                    const BDCSVD<MatrixXcd>::ArrayRef&, BDCSVD<MatrixXcd>::ArrayRef);
extern template void BDCSVD<MatrixXcd>::computeSingVecs(
    const BDCSVD<MatrixXcd>::ArrayRef&, const BDCSVD<MatrixXcd>::ArrayRef&, const BDCSVD<MatrixXcd>::IndicesRef&,
    const BDCSVD<MatrixXcd>::VectorType&, const BDCSVD<MatrixXcd>::ArrayRef&, const BDCSVD<MatrixXcd>::ArrayRef&,
    BDCSVD<MatrixXcd>::MatrixXr&, BDCSVD<MatrixXcd>::MatrixXr&);
extern template BDCSVD<MatrixXcd>::RealScalar BDCSVD<MatrixXcd>::secularEq(
    BDCSVD<MatrixXcd>::RealScalar, const BDCSVD<MatrixXcd>::ArrayRef&, const BDCSVD<MatrixXcd>::ArrayRef&,
    const BDCSVD<MatrixXcd>::IndicesRef&, const BDCSVD<MatrixXcd>::ArrayRef&, BDCSVD<MatrixXcd>::RealScalar);
// ComplexSvd_Divide.cpp
extern template void BDCSVD<MatrixXcd>::divide(Index, Index, Index, Index, Index);
extern template void BDCSVD<MatrixXcd>::structured_update(Block<BDCSVD<MatrixXcd>::MatrixXr, Dynamic, Dynamic>,
                                                          const BDCSVD<MatrixXcd>::MatrixXr&, Index);
extern template void BDCSVD<MatrixXcd>::deflation43(Index, Index, Index, Index);
extern template void BDCSVD<MatrixXcd>::deflation44(Index, Index, Index, Index, Index, Index, Index);
extern template void BDCSVD<MatrixXcd>::deflation(Index, Index, Index, Index, Index, Index);
}  // namespace Eigen
