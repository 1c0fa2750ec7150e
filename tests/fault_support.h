// What the fault tests share: PTX texts, the clean conversion they compare
// with, bodies run in a child process (child_process.h), and the temporaries
// a case must not leave behind.
#ifndef ORNA_TEST_FAULT_SUPPORT_H
#define ORNA_TEST_FAULT_SUPPORT_H

#include <sys/types.h>

#include <string>
#include <vector>

#include "child_process.h"

namespace orna::test {

constexpr uid_t kNobody = 65534;

// Lines 2 to 9 of a PTX scan: its position, axes and an identity transform.
extern const char kPtxHeaderRest[];

// A PTX text of `columns` x `rows` declared and the point lines given.
std::string ptx(const std::string& columns, const std::string& rows, const std::vector<std::string>& points);

// A scan of `points` 7-token lines, 100 rows: large enough for many of the converter's writes.
std::string largeScan(int points);

// What ptx2ply makes of `text` when nothing goes wrong: the oracle for the
// cases whose fault must not change the result.
std::string cleanConversion(const std::string& text);

// The hidden temporaries of our outputs anywhere under `dir`.
std::vector<std::string> temporariesUnder(const std::string& dir);

// Becomes `nobody` (when root), so that permissions hold.
bool dropToNobody();

}  // namespace orna::test

#endif
