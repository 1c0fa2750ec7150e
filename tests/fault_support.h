// What the fault tests share: PTX texts, the clean conversion they compare
// with, bodies run in a child process (a fault, a limit or a kill stays
// there), and the temporaries a case must not leave behind.
#ifndef ORNA_TEST_FAULT_SUPPORT_H
#define ORNA_TEST_FAULT_SUPPORT_H

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace ornatest {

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

// What a child process said and how it ended.
struct ChildRun {
    int status = -1;     // its exit status, or -1 when it did not exit by itself
    int signal = 0;      // the signal that ended it, or 0
    std::string out;     // its standard output
    std::string report;  // what it wrote to the descriptor its body was given
};

// Runs `body` in a child process with a time limit. Pipes carry its output
// and its report, so that no file limit or user change of the child gets in
// their way.
ChildRun inChild(const std::function<int(int report)>& body, unsigned seconds = 20);

// Becomes `nobody` (when root), so that permissions hold.
bool dropToNobody();

}  // namespace ornatest

#endif
