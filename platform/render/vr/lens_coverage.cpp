#include <algorithm>

#include "platform/render/vr/lens_warp.h"

namespace dh {

std::vector<LensRect> lens_coverage(int width, int height, Vec2 k) {
    if (width <= 0 || height <= 0) return {};
    if (!(k.x >= 0 && k.y >= 0)) return {{0, 0, width, height}};
    // The lens shader's own sums at a pixel's centre (in double, with a little slack for the
    // shader's float rounding): true where the sample falls inside the eye's picture.
    const double aspect = static_cast<double>(static_cast<float>(width / 2) / static_cast<float>(height));
    auto shows = [&](int x, int y) {
        const double u = (x + 0.5) / width, v = (y + 0.5) / height;
        const double eye = u < 0.5 ? 0.0 : 1.0;
        const double px = ((u - eye * 0.5) * 2.0 * 2.0 - 1.0) * aspect, py = v * 2.0 - 1.0;
        const double r2 = px * px + py * py;
        const double f = 1.0 + k.x * r2 + k.y * r2 * r2;
        const double sx = px * f / aspect * 0.5 + 0.5, sy = py * f * 0.5 + 0.5;
        constexpr double kSlack = 1e-4;
        return sx >= -kSlack && sx <= 1 + kSlack && sy >= -kSlack && sy <= 1 + kSlack;
    };
    int split = 0;  // the first column of the right eye
    while (split < width && (split + 0.5) / width < 0.5) ++split;
    // With both coefficients at least 0 the sample moves outwards as a pixel moves away from
    // its eye's centre along either axis, so a band's widest row is the one nearest the centre.
    const int centre_lo = std::clamp(static_cast<int>(height / 2.0 - 0.5), 0, height - 1);
    const int centre_hi = std::min(centre_lo + 1, height - 1);
    std::vector<LensRect> rects;
    for (int y0 = 0; y0 < height; y0 += kLensBandRows) {
        const int y1 = std::min(y0 + kLensBandRows, height);
        int rows[4] = {y0, y1 - 1, std::clamp(centre_lo, y0, y1 - 1), std::clamp(centre_hi, y0, y1 - 1)};
        for (auto [first, end] : {std::pair{0, split}, std::pair{split, width}}) {
            int lo = end, hi = first - 1;
            for (int y : rows)
                for (int x = first; x < end; ++x)
                    if (shows(x, y)) {
                        lo = std::min(lo, x);
                        hi = std::max(hi, x);
                    }
            if (hi < lo) continue;
            lo = std::max(first, lo - 1);
            hi = std::min(end - 1, hi + 1);
            rects.push_back({lo, y0, hi - lo + 1, y1 - y0});
        }
    }
    return rects;
}

}  // namespace dh
