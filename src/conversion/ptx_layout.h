// Where each line of a PTX file belongs, scan after scan (the lines of one
// scan are drawn in ptx_lines.h):
//
//   scan 0    lines 0-9: columns, rows, position, axes, the 4x4 matrix
//             then its point block: up to columns x rows lines
//   (blank lines)
//   scan 1    ten header lines, its block, and so on
//
// Only the first scan is converted unless every scan is asked for; the later
// ones are still walked, each block skipped by its header's count (never
// beyond the lines the file holds), so that the scans a file holds are known.
// The layout is a function of the lines alone: the converter's two passes
// feed it the lines they read and compare the summaries, which differ when
// the file changed in between.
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

// Of the scans converted.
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

    // A line of a scan not converted is `outside`, as are blank lines between scans.
    PtxLineRole take(std::string_view line);
    // No later line can be a point: the first scan's block is complete and no
    // other scan is wanted.
    bool done() const { return done_; }
    // Index of the scan the last line taken belongs to; -1 before any.
    std::int64_t scan() const { return started_ - 1; }
    // The current scan's matrix, complete once its ten header lines are read.
    const PtxTransform& transform() const { return transform_; }
    PtxLayoutSummary summary() const;
    // Scans whose two count lines were read so far, converted or not.
    std::int64_t scansSeen() const { return seen_; }

    // For runs of lines taken at once (the converter's chunks): how many more
    // lines are certain to be lines of the current block, each `point` when
    // the scan is converted and `outside` otherwise; 0 outside a block.
    std::int64_t blockLinesLeft() const { return state_ == State::block ? scanDeclared_ - scanPoints_ : 0; }
    bool converting() const { return wanted(); }
    // What take() of `lines` such lines does; at most blockLinesLeft().
    void takeBlockLines(std::int64_t lines);

private:
    enum class State { header, block, between };
    bool wanted() const { return allScans_ || started_ == 1; }
    void endBlock();
    void foldScan();

    bool allScans_;
    bool done_ = false;
    std::int64_t seen_ = 0;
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
