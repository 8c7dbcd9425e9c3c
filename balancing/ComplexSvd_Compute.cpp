/*
 * Holds the one compiled copy of the decomposition's driver and of the steps that solve a merged
 * block. Inside Eigen, computeSVDofM runs computeSingVals, perturbCol0 and computeSingVecs in that
 * order, each using the results of the one before. The signatures must stay equal to the extern
 * declarations of the included header.
 */
#include "balancing/ComplexSvd.hpp"

namespace Eigen {

// The decomposition's entry and the singular values and vectors of each deflated block (the
// secular equation).
template BDCSVD<MatrixXcd>& BDCSVD<MatrixXcd>::compute(const MatrixXcd&, unsigned int);
// Works on a matrix that is zero except for its first column and its diagonal.
template void BDCSVD<MatrixXcd>::computeSVDofM(Index, Index, BDCSVD<MatrixXcd>::MatrixXr&,
                                               BDCSVD<MatrixXcd>::VectorType&, BDCSVD<MatrixXcd>::MatrixXr&);
// Each value is kept as a shift plus a small offset, because differences between close values
// would lose their digits if taken from the rounded sum.
template void BDCSVD<MatrixXcd>::computeSingVals(const BDCSVD<MatrixXcd>::ArrayRef&, const BDCSVD<MatrixXcd>::ArrayRef&,
                                                 const BDCSVD<MatrixXcd>::IndicesRef&, BDCSVD<MatrixXcd>::VectorType&,
                                                 BDCSVD<MatrixXcd>::ArrayRef, BDCSVD<MatrixXcd>::ArrayRef);
// Adjusts the first column so that the computed values are exact for it; this keeps the vectors
// orthogonal even when values lie close together.
template void BDCSVD<MatrixXcd>::perturbCol0(const BDCSVD<MatrixXcd>::ArrayRef&, const BDCSVD<MatrixXcd>::ArrayRef&,
                                             const BDCSVD<MatrixXcd>::IndicesRef&, const BDCSVD<MatrixXcd>::VectorType&,
                                             const BDCSVD<MatrixXcd>::ArrayRef&, const BDCSVD<MatrixXcd>::ArrayRef&,
                                             BDCSVD<MatrixXcd>::ArrayRef);
// Must get the adjusted column, not the original one.
template void BDCSVD<MatrixXcd>::computeSingVecs(const BDCSVD<MatrixXcd>::ArrayRef&, const BDCSVD<MatrixXcd>::ArrayRef&,
                                                 const BDCSVD<MatrixXcd>::IndicesRef&,
                                                 const BDCSVD<MatrixXcd>::VectorType&,
                                                 const BDCSVD<MatrixXcd>::ArrayRef&, const BDCSVD<MatrixXcd>::ArrayRef&,
                                                 BDCSVD<MatrixXcd>::MatrixXr&, BDCSVD<MatrixXcd>::MatrixXr&);
// Evaluated repeatedly by the root search of computeSingVals.
template BDCSVD<MatrixXcd>::RealScalar BDCSVD<MatrixXcd>::secularEq(BDCSVD<MatrixXcd>::RealScalar,
                                                                   const BDCSVD<MatrixXcd>::ArrayRef&,
                                                                   const BDCSVD<MatrixXcd>::ArrayRef&,
                                                                   const BDCSVD<MatrixXcd>::IndicesRef&,
                                                                   const BDCSVD<MatrixXcd>::ArrayRef&,
                                                                   BDCSVD<MatrixXcd>::RealScalar);

}  // namespace Eigen
