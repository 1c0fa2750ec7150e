// A PTX scan's point count, from the columns and rows of its first two lines
// as the converter reads them (atof). The clients' file checks judge a scan by
// the same count.
#ifndef ORNAPCL_PTX_COUNTS_H
#define ORNAPCL_PTX_COUNTS_H

#include <cstdint>

namespace ornapcl {

// columns x rows in double, truncated toward zero; 0 when the product is
// below 1 or not a number, the largest 64-bit count when it is beyond it. A
// count the file does not hold bounds nothing: the block ends with the file.
std::int64_t declaredPointCount(double columns, double rows);

}  // namespace ornapcl

#endif
