#include "conversion/ptx_layout.h"

#include <cstdint>
#include <limits>

#include "conversion/ptx_lines.h"
#include "text/number_parse.h"
#include "text/saturating.h"
#include "text/tokens.h"

namespace ornapcl {
namespace {

constexpr int kFirstMatrixLine = 6;

bool blank(std::string_view line) {
    for (const char c : line)
        if (c != ' ' && c != '\t' && c != '\r') return false;
    return true;
}

std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
    h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
    return h ^ (h >> 31);
}

}  // namespace

void PtxTransform::apply(double& x, double& y, double& z) const {
    const double px = x, py = y, pz = z;
    x = px * m[0][0] + py * m[1][0] + pz * m[2][0] + m[3][0];
    y = px * m[0][1] + py * m[1][1] + pz * m[2][1] + m[3][1];
    z = px * m[0][2] + py * m[1][2] + pz * m[2][2] + m[3][2];
}

PtxLineRole PtxLayout::take(std::string_view line) {
    switch (state_) {
        case State::between:
            if (blank(line)) return PtxLineRole::outside;
            foldScan();
            state_ = State::header;
            headerLine_ = 0;
            [[fallthrough]];
        case State::header:
            if (headerLine_ == 0) {
                ++started_;
                transform_ = PtxTransform();
                columns_ = parseAtof(line);
            } else if (headerLine_ == 1) {
                scanDeclared_ = declaredPointCount(columns_, parseAtof(line));
                scanCounted_ = true;
                ++seen_;
            } else if (headerLine_ >= kFirstMatrixLine) {
                std::string_view token[4];
                const std::size_t count = splitTokens(ptxLineContent(line), ' ', token, 4);
                double* row = transform_.m[headerLine_ - kFirstMatrixLine];
                for (std::size_t i = 0; i < 4; ++i) row[i] = i < count ? parseAtof(token[i]) : 0.0;
            }
            if (++headerLine_ == kPtxHeaderLines) {
                state_ = State::block;
                if (scanDeclared_ == 0) endBlock();
            }
            return wanted() ? PtxLineRole::header : PtxLineRole::outside;
        case State::block: {
            const bool point = wanted();
            if (++scanPoints_ == scanDeclared_) endBlock();
            return point ? PtxLineRole::point : PtxLineRole::outside;
        }
    }
    return PtxLineRole::outside;
}

void PtxLayout::takeBlockLines(std::int64_t lines) {
    scanPoints_ += lines;
    if (scanPoints_ == scanDeclared_) endBlock();
}

void PtxLayout::endBlock() {
    state_ = State::between;
    if (!allScans_) done_ = true;
}

void PtxLayout::foldScan() {
    if (scanCounted_ && wanted()) {
        ++folded_.scans;
        folded_.declared = saturatingAdd(folded_.declared, scanDeclared_);
        folded_.points += scanPoints_;
        folded_.fingerprint = mix(folded_.fingerprint, static_cast<std::uint64_t>(scanDeclared_));
        folded_.fingerprint = mix(folded_.fingerprint, static_cast<std::uint64_t>(scanPoints_));
    }
    scanDeclared_ = 0;
    scanPoints_ = 0;
    scanCounted_ = false;
}

PtxLayoutSummary PtxLayout::summary() const {
    PtxLayout copy = *this;
    copy.foldScan();
    return copy.folded_;
}

}  // namespace ornapcl
