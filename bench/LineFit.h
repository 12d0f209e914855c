#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

// A least-squares straight line through (x, y) points, with the standard error of its
// slope, for telling steady growth from noise in a series of memory samples.
class LineFit {
public:
    void add(double x, double y) { points.push_back({x, y}); }

    // The points from x on.
    LineFit from(double x) const
    {
        LineFit later;
        for (const Point& p : points)
            if (p.x >= x)
                later.points.push_back(p);
        return later;
    }

    std::size_t count() const { return points.size(); }
    double firstY() const { return points.front().y; }
    double lastY() const { return points.back().y; }
    double minY() const { return std::min_element(points.begin(), points.end(), byY)->y; }
    double maxY() const { return std::max_element(points.begin(), points.end(), byY)->y; }

    // y per unit of x; 0 with fewer than two distinct x.
    double slope() const
    {
        const Sums s = sums();
        return s.xx > 0 ? s.xy / s.xx : 0.0;
    }

    // Spread of the points about the line (n - 2 degrees of freedom).
    double residualSd() const
    {
        if (points.size() < 3)
            return 0.0;
        const Sums s = sums();
        const double b = slope();
        double squares = 0;
        for (const Point& p : points) {
            const double r = (p.y - s.meanY) - b * (p.x - s.meanX);
            squares += r * r;
        }
        return std::sqrt(squares / static_cast<double>(points.size() - 2));
    }

    double slopeError() const
    {
        const Sums s = sums();
        return s.xx > 0 ? residualSd() / std::sqrt(s.xx) : 0.0;
    }

private:
    struct Point {
        double x;
        double y;
    };
    struct Sums {
        double meanX = 0, meanY = 0, xx = 0, xy = 0;  // xx, xy: about the means
    };
    static bool byY(const Point& a, const Point& b) { return a.y < b.y; }

    Sums sums() const
    {
        Sums s;
        if (points.empty())
            return s;
        for (const Point& p : points) {
            s.meanX += p.x;
            s.meanY += p.y;
        }
        s.meanX /= static_cast<double>(points.size());
        s.meanY /= static_cast<double>(points.size());
        for (const Point& p : points) {
            s.xx += (p.x - s.meanX) * (p.x - s.meanX);
            s.xy += (p.x - s.meanX) * (p.y - s.meanY);
        }
        return s;
    }

    std::vector<Point> points;
};
