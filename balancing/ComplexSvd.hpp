/*
 * Names the singular value decomposition for complex double matrices and declares its costly Eigen
 * members as instantiated elsewhere. The linker then takes each from its one explicit
 * instantiation, so every declaration needs a definition with the same signature in the source
 * file named above it; without one, code that uses the member fails to link. Several of these
 * members are private in BDCSVD, which is legal here because access is not checked for names in an
 * explicit instantiation.
 */
#pragma once

#include <Eigen/Core>
#include <Eigen/SVD>

// The decomposition the multi-plane balancer solves its least squares with. Its Eigen code, the
// heaviest compile of the tree, is compiled once, in parts (ComplexSvd_*.cpp, Eigen only, one
// compiler run each); the declarations below keep every user from compiling it again.
namespace k6120 {
using ComplexSvd = Eigen::BDCSVD<Eigen::MatrixXcd>;
}

namespace Eigen {
// ComplexSvd_Jacobi.cpp, ComplexSvd_JacobiReal.cpp
extern template class JacobiSVD<MatrixXcd>;
// The real type is needed too, because the bidiagonal form of a complex matrix is real.
extern template class JacobiSVD<MatrixXd>;
// ComplexSvd_Bidiagonal.cpp
extern template internal::UpperBidiagonalization<MatrixXcd>&
internal::UpperBidiagonalization<MatrixXcd>::compute(const MatrixXcd&);
// ComplexSvd_Vectors.cpp
extern template void BDCSVD<MatrixXcd>::copyUV(
    const internal::UpperBidiagonalization<MatrixXcd>::HouseholderUSequenceType&,
    const internal::UpperBidiagonalization<MatrixXcd>::HouseholderVSequenceType&, const BDCSVD<MatrixXcd>::MatrixXr&,
    const BDCSVD<MatrixXcd>::MatrixXr&);
// The U and V sequences are different types, so the swapped order is a separate instantiation.
extern template void BDCSVD<MatrixXcd>::copyUV(
    const internal::UpperBidiagonalization<MatrixXcd>::HouseholderVSequenceType&,
    const internal::UpperBidiagonalization<MatrixXcd>::HouseholderUSequenceType&, const BDCSVD<MatrixXcd>::MatrixXr&,
    const BDCSVD<MatrixXcd>::MatrixXr&);
// ComplexSvd_Compute.cpp
extern template BDCSVD<MatrixXcd>& BDCSVD<MatrixXcd>::compute(const MatrixXcd&, unsigned int);
// U, the singular values and V are all outputs, passed by reference.
extern template void BDCSVD<MatrixXcd>::computeSVDofM(Index, Index, BDCSVD<MatrixXcd>::MatrixXr&,
                                                      BDCSVD<MatrixXcd>::VectorType&, BDCSVD<MatrixXcd>::MatrixXr&);
// The last three arguments receive the singular values, their shifts and their offsets from the
// shifts.
extern template void BDCSVD<MatrixXcd>::computeSingVals(const BDCSVD<MatrixXcd>::ArrayRef&,
                                                        const BDCSVD<MatrixXcd>::ArrayRef&,
                                                        const BDCSVD<MatrixXcd>::IndicesRef&,
                                                        BDCSVD<MatrixXcd>::VectorType&, BDCSVD<MatrixXcd>::ArrayRef,
                                                        BDCSVD<MatrixXcd>::ArrayRef);
// Only the last argument, the adjusted first column, is written.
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
// Returns the function whose roots are the singular values of a merged block.
extern template BDCSVD<MatrixXcd>::RealScalar BDCSVD<MatrixXcd>::secularEq(
    BDCSVD<MatrixXcd>::RealScalar, const BDCSVD<MatrixXcd>::ArrayRef&, const BDCSVD<MatrixXcd>::ArrayRef&,
    const BDCSVD<MatrixXcd>::IndicesRef&, const BDCSVD<MatrixXcd>::ArrayRef&, BDCSVD<MatrixXcd>::RealScalar);
// ComplexSvd_Divide.cpp
extern template void BDCSVD<MatrixXcd>::divide(Index, Index, Index, Index, Index);
// Multiplies the first argument in place by the second, using the zero blocks that the split
// leaves.
extern template void BDCSVD<MatrixXcd>::structured_update(Block<BDCSVD<MatrixXcd>::MatrixXr, Dynamic, Dynamic>,
                                                          const BDCSVD<MatrixXcd>::MatrixXr&, Index);
// Handles a diagonal entry that is almost zero.
extern template void BDCSVD<MatrixXcd>::deflation43(Index, Index, Index, Index);
// Handles two diagonal entries that are almost equal.
extern template void BDCSVD<MatrixXcd>::deflation44(Index, Index, Index, Index, Index, Index, Index);
// Runs both cases above, then reorders the block so that the deflated entries come last.
extern template void BDCSVD<MatrixXcd>::deflation(Index, Index, Index, Index, Index, Index);
}  // namespace Eigen
