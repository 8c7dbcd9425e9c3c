#include "balancing/ComplexSvd.hpp"

namespace Eigen {

// Divide and conquer on the real bidiagonal form, with the deflation of each merged block.
template void BDCSVD<MatrixXcd>::divide(Index, Index, Index, Index, Index);
template void BDCSVD<MatrixXcd>::structured_update(Block<BDCSVD<MatrixXcd>::MatrixXr, Dynamic, Dynamic>,
                                                   const BDCSVD<MatrixXcd>::MatrixXr&, Index);
template void BDCSVD<MatrixXcd>::deflation43(Index, Index, Index, Index);
template void BDCSVD<MatrixXcd>::deflation44(Index, Index, Index, Index, Index, Index, Index);
template void BDCSVD<MatrixXcd>::deflation(Index, Index, Index, Index, Index, Index);

}  // namespace Eigen
