// A layer's bounding boxes, gathered while its points are filled in, so that
// nothing walks the layer again to find them.
#ifndef ORNAPCL_LAYER_BOX_H
#define ORNAPCL_LAYER_BOX_H

#include <cfloat>
#include <cmath>

#include <pcl/point_types.h>

#if defined(__SSE2__)
#    include <emmintrin.h>
#endif

namespace ornapcl {

// Two boxes, each axis on its own, of the points added. The first is what
// pcl::getMinMax3D gives over a dense cloud: NaN passed over, infinities
// counted, FLT_MAX and -FLT_MAX where no value counts. The second is the box
// of the points whose x, y and z are all finite. Of equal values (0 and -0)
// the first one added stays, as with Eigen's packet min and max, which keep
// their value unless the new one is strictly beyond it (no NaN is).
class LayerBox {
public:
    LayerBox() = default;

    void add(const pcl::PointXYZRGB& point) {
#if defined(__SSE2__)
        // minps(a, b) is a < b ? a : b lane by lane: b on a tie and for a NaN.
        const __m128 p = _mm_loadu_ps(point.data);
        minimum_ = _mm_min_ps(p, minimum_);
        maximum_ = _mm_max_ps(p, maximum_);
        // p - p is 0 for a finite value and NaN for the others.
        const __m128 zero = _mm_sub_ps(p, p);
        if ((_mm_movemask_ps(_mm_cmpeq_ps(zero, _mm_setzero_ps())) & 7) != 7) return;
        low_ = _mm_min_ps(p, low_);
        high_ = _mm_max_ps(p, high_);
#else
        const float p[3] = {point.x, point.y, point.z};
        for (int a = 0; a < 3; ++a) {
            minimum_[a] = p[a] < minimum_[a] ? p[a] : minimum_[a];
            maximum_[a] = p[a] > maximum_[a] ? p[a] : maximum_[a];
        }
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) return;
        for (int a = 0; a < 3; ++a) {
            low_[a] = p[a] < low_[a] ? p[a] : low_[a];
            high_[a] = p[a] > high_[a] ? p[a] : high_[a];
        }
#endif
    }

    // Adds the box of the points that follow these: the result is the box of
    // all of them added one by one in their order.
    void add(const LayerBox& later) {
#if defined(__SSE2__)
        minimum_ = _mm_min_ps(later.minimum_, minimum_);
        maximum_ = _mm_max_ps(later.maximum_, maximum_);
        low_ = _mm_min_ps(later.low_, low_);
        high_ = _mm_max_ps(later.high_, high_);
#else
        for (int a = 0; a < 3; ++a) {
            minimum_[a] = later.minimum_[a] < minimum_[a] ? later.minimum_[a] : minimum_[a];
            maximum_[a] = later.maximum_[a] > maximum_[a] ? later.maximum_[a] : maximum_[a];
            low_[a] = later.low_[a] < low_[a] ? later.low_[a] : low_[a];
            high_[a] = later.high_[a] > high_[a] ? later.high_[a] : high_[a];
        }
#endif
    }

    // pcl::getMinMax3D's two corners.
    void corners(float minimum[3], float maximum[3]) const {
        store(minimum_, minimum);
        store(maximum_, maximum);
    }
    // The finite points' box; false, leaving the arguments, when there is none.
    bool finiteCorners(float low[3], float high[3]) const {
        float l[3], h[3];
        store(low_, l);
        store(high_, h);
        if (!(l[0] <= h[0])) return false;
        for (int a = 0; a < 3; ++a) {
            low[a] = l[a];
            high[a] = h[a];
        }
        return true;
    }

private:
#if defined(__SSE2__)
    using Lanes = __m128;
    static void store(const Lanes& lanes, float out[3]) {
        alignas(16) float all[4];
        _mm_store_ps(all, lanes);
        for (int a = 0; a < 3; ++a) out[a] = all[a];
    }
    Lanes minimum_ = _mm_set1_ps(FLT_MAX);
    Lanes maximum_ = _mm_set1_ps(-FLT_MAX);
    Lanes low_ = _mm_set1_ps(INFINITY);
    Lanes high_ = _mm_set1_ps(-INFINITY);
#else
    struct Lanes {
        float v[3];
        float& operator[](int a) { return v[a]; }
        const float& operator[](int a) const { return v[a]; }
    };
    static void store(const Lanes& lanes, float out[3]) {
        for (int a = 0; a < 3; ++a) out[a] = lanes[a];
    }
    Lanes minimum_{{FLT_MAX, FLT_MAX, FLT_MAX}};
    Lanes maximum_{{-FLT_MAX, -FLT_MAX, -FLT_MAX}};
    Lanes low_{{INFINITY, INFINITY, INFINITY}};
    Lanes high_{{-INFINITY, -INFINITY, -INFINITY}};
#endif
};

}  // namespace ornapcl

#endif
