#include "conversion/ptx_passes.h"

#include "conversion/ply_text.h"

namespace ornapcl {

void PtxRun::take(std::string_view line) {
    ++lines_;
    const PtxLineFacts facts = drop_ ? ptxLineFacts(line) : ptxLineShape(line);
    all_.take(facts);
    if (facts.hasXyz) withXyz_ = {line, lines_};
    if (drop_) {
        if (facts.hasXyz) {
            placed_ = true;
            atOrigin_ = facts.atOrigin;
        }
        // A line without coordinates has fewer than three tokens: neither an
        // intensity nor a colour to hand on, whether it is dropped or not.
        if (!placed_) {
            ++leading_;
            return;
        }
        if (atOrigin_) {
            ++dropped_;
            return;
        }
        kept_.take(facts);
    }
    if (facts.hasIntensity) withIntensity_ = {line, lines_};
    if (facts.hasColour()) withColour_ = {line, lines_};
}

void PtxRun::finish() {
    lastXyz_ = withXyz_.at >= 0 ? parsePtxPointLine(withXyz_.line) : PtxPointLine();
    colourLineCount_ = 0;
    const Seen& first = withIntensity_.at <= withColour_.at ? withIntensity_ : withColour_;
    const Seen& second = withIntensity_.at <= withColour_.at ? withColour_ : withIntensity_;
    if (first.at >= 0 && first.at != second.at) colourLines_[colourLineCount_++] = parsePtxPointLine(first.line);
    if (second.at >= 0) colourLines_[colourLineCount_++] = parsePtxPointLine(second.line);
}

PtxLineRole PtxSurvey::take(std::string_view line) {
    const PtxLineRole role = layout_.take(line);
    if (layout_.scan() != scan_ && (allScans_ || scan_ < 0)) {
        scan_ = layout_.scan();
        takingIntensities_ = true;
        atOrigin_ = true;
    }
    if (role == PtxLineRole::point && drop_) {
        // A dropped point is no measurement: its intensity (a scanner's
        // placeholder) stays out of the range. Against a registered conversion
        // that keeps every point, whole lines parsed here cost 12%, these facts
        // 5 to 8% (1M points, medians of 21, CPU time).
        const PtxLineFacts point = ptxLineFacts(line);
        if (point.hasXyz) atOrigin_ = point.atOrigin;
        if (atOrigin_) {
            ++dropped_;
        } else if (takingIntensities_) {
            if (point.hasIntensity) range_.take(point.intensity);
            else takingIntensities_ = false;
        }
    } else if (role != PtxLineRole::header && takingIntensities_) {
        double intensity = 0.0;
        if (intensityOfLine(line, intensity)) range_.take(intensity);
        else takingIntensities_ = false;
    }
    return role;
}

void PtxSurvey::take(const PtxRun& run) {
    // Inside a block no line starts a scan: the state of scan_ stands.
    if (layout_.converting() && drop_) {
        if (run.leading_ > 0) {
            if (atOrigin_) dropped_ += run.leading_;
            else takingIntensities_ = false;
        }
        if (run.placed_) {
            dropped_ += run.dropped_;
            takeRange(run.kept_);
            atOrigin_ = run.atOrigin_;
        }
    } else {
        takeRange(run.all_);
    }
    layout_.takeBlockLines(run.lines());
}

void PtxSurvey::takeRange(const IntensityPrefix& prefix) {
    if (!takingIntensities_) return;
    range_.take(prefix.span);
    if (prefix.ended) takingIntensities_ = false;
}

void PtxRecordWriter::startScan() {
    // Each scan starts afresh: no colour or coordinates carried over from the one before.
    scan_ = layout_.scan();
    colouring_ = PtxColouring(options_.intensityColour);
    position_ = PtxPosition();
}

PtxRecordWriter::Step PtxRecordWriter::take(std::string_view line, std::string* out) {
    if (layout_.take(line) != PtxLineRole::point) return Step::noRecord;
    if (layout_.scan() != scan_) startScan();
    const PtxPointLine point = parsePtxPointLine(line);
    position_.take(point);
    if (options_.dropNoReturns && position_.noReturn()) {
        // Nor does its colour reach the points after it.
        ++dropped_;
        return Step::noRecord;
    }
    if (written_ == records_) return Step::unexpected;
    colouring_.take(point);
    if (out) {
        int red = 0, green = 0, blue = 0;
        colouring_.colour(scale_, offset_, red, green, blue);
        double x = position_.x, y = position_.y, z = position_.z;
        if (options_.registered) layout_.transform().apply(x, y, z);
        appendVertexRecord(*out, x, y, z, red, green, blue);
    }
    ++written_;
    return Step::record;
}

void PtxRecordWriter::take(const PtxRun& run, std::int64_t dropped) {
    if (layout_.converting()) {
        if (layout_.scan() != scan_) startScan();
        position_.take(run.lastXyz_);
        for (int i = 0; i < run.colourLineCount_; ++i) colouring_.take(run.colourLines_[i]);
        dropped_ += dropped;
        written_ += run.lines() - dropped;
    }
    layout_.takeBlockLines(run.lines());
}

}  // namespace ornapcl
