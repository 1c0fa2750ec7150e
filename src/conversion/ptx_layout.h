// Where each line of a PTX file belongs, scan after scan (the lines of one
// scan are drawn in ptx_lines.h):
//
//   scan 0    lines 0-9: columns, rows, position, axes, the 4x4 matrix
//             then its point block: up to columns x rows lines
//   (blank lines)
//   scan 1    ten header lines, its block, and so on
//
// Only the first scan is read unless every scan is asked for. The layout is a
// function of the lines alone: the converter's two passes feed it the lines
// they read and compare the summaries, which differ when the file changed
// in between.
#ifndef ORNAPCL_PTX_LAYOUT_H
#define ORNAPCL_PTX_LAYOUT_H

#include <cstdint>
#include <string_view>

namespace ornapcl {

enum class PtxLineRole { header, point, outside };

// A scan's registration matrix in the row-vector convention of the format:
// p' = [x y z 1] . M, the translation in the fourth row. Its fourth column
// (0 0 0 1 in every file) is not used.
struct PtxTransform {
    double m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    void apply(double& x, double& y, double& z) const;
};

struct PtxLayoutSummary {
    std::int64_t scans = 0;         // scans whose two count lines were read
    std::int64_t declared = 0;      // their columns x rows, summed (saturating)
    std::int64_t points = 0;        // point lines, all scans
    std::uint64_t fingerprint = 0;  // of every scan's declared count and point lines, in order
    bool operator==(const PtxLayoutSummary& o) const {
        return scans == o.scans && declared == o.declared && points == o.points && fingerprint == o.fingerprint;
    }
    bool operator!=(const PtxLayoutSummary& o) const { return !(*this == o); }
};

class PtxLayout {
public:
    explicit PtxLayout(bool allScans) : allScans_(allScans) {}

    PtxLineRole take(std::string_view line);
    // No later line can be a point: the first scan's block is complete and no
    // other scan is wanted.
    bool done() const { return state_ == State::done; }
    // Index of the scan the last line taken belongs to; -1 before any.
    std::int64_t scan() const { return started_ - 1; }
    // The current scan's matrix, complete once its ten header lines are read.
    const PtxTransform& transform() const { return transform_; }
    PtxLayoutSummary summary() const;

private:
    enum class State { header, block, between, done };
    void endBlock();
    void foldScan();

    bool allScans_;
    State state_ = State::header;
    int headerLine_ = 0;
    double columns_ = 0.0;
    std::int64_t started_ = 0;
    std::int64_t scanDeclared_ = 0;
    std::int64_t scanPoints_ = 0;
    bool scanCounted_ = false;  // its count lines were read
    PtxTransform transform_;
    PtxLayoutSummary folded_;  // the scans before the current one
};

}  // namespace ornapcl

#endif
