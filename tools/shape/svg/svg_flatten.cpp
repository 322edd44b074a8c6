// Curve flattening with a fixed number of equal parameter steps per curve.
// For a polynomial curve B the distance between B and the chord over a
// parameter step h is at most h^2/8 * max|B''|; B'' of a cubic is linear in
// t, so its largest size is at an end. For an arc the image of a unit
// circle, a step of angle a keeps within sigma * (1 - cos(a/2)) of the chord
// where sigma is the matrix's largest stretch.
#include "svg_flatten.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vexlo_shape::svg {

namespace {

double length(double x, double y) { return std::sqrt(x * x + y * y); }

int cappedCount(double wanted, bool& capped) {
  if (!(wanted <= kMaxSegmentsPerCurve)) {  // also catches NaN
    capped = true;
    return kMaxSegmentsPerCurve;
  }
  return std::max(1, static_cast<int>(std::ceil(wanted)));
}

}  // namespace

int cubicSegments(Point p0, Point p1, Point p2, Point p3, double tolerance, bool& capped) {
  double d1 = length(p0.x - 2 * p1.x + p2.x, p0.y - 2 * p1.y + p2.y);
  double d2 = length(p1.x - 2 * p2.x + p3.x, p1.y - 2 * p2.y + p3.y);
  double secondDerivative = 6.0 * std::max(d1, d2);
  return cappedCount(std::sqrt(secondDerivative / (8.0 * tolerance)), capped);
}

int quadSegments(Point p0, Point p1, Point p2, double tolerance, bool& capped) {
  double secondDerivative = 2.0 * length(p0.x - 2 * p1.x + p2.x, p0.y - 2 * p1.y + p2.y);
  return cappedCount(std::sqrt(secondDerivative / (8.0 * tolerance)), capped);
}

void flattenCubic(Point p0, Point p1, Point p2, Point p3, int n, std::vector<Point>& out) {
  for (int i = 1; i < n; ++i) {
    double t = static_cast<double>(i) / n, u = 1.0 - t;
    double w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
    out.push_back({w0 * p0.x + w1 * p1.x + w2 * p2.x + w3 * p3.x, w0 * p0.y + w1 * p1.y + w2 * p2.y + w3 * p3.y});
  }
  out.push_back(p3);
}

void flattenQuad(Point p0, Point p1, Point p2, int n, std::vector<Point>& out) {
  for (int i = 1; i < n; ++i) {
    double t = static_cast<double>(i) / n, u = 1.0 - t;
    double w0 = u * u, w1 = 2 * u * t, w2 = t * t;
    out.push_back({w0 * p0.x + w1 * p1.x + w2 * p2.x, w0 * p0.y + w1 * p1.y + w2 * p2.y});
  }
  out.push_back(p2);
}

void flattenArc(Point start, double rx, double ry, double rotationDegrees, bool largeArc, bool sweep,
                Point end, const Affine& toUser, double tolerance, std::vector<Point>& out, bool& capped) {
  Point userEnd = apply(toUser, end);
  rx = std::fabs(rx);
  ry = std::fabs(ry);
  if ((start.x == end.x && start.y == end.y)) return;  // SVG draws nothing
  if (rx == 0.0 || ry == 0.0) {
    out.push_back(userEnd);
    return;
  }
  // Centre form, following SVG's implementation notes (F.6.5, F.6.6).
  double phi = rotationDegrees * std::numbers::pi / 180.0;
  double cs = std::cos(phi), sn = std::sin(phi);
  double hx = (start.x - end.x) / 2, hy = (start.y - end.y) / 2;
  double x1 = cs * hx + sn * hy, y1 = -sn * hx + cs * hy;
  double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
  if (lambda > 1.0) {
    double k = std::sqrt(lambda);
    rx *= k;
    ry *= k;
  }
  double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
  double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
  double coef = (den > 0 && num > 0) ? std::sqrt(num / den) : 0.0;
  if (largeArc == sweep) coef = -coef;
  double cxp = coef * rx * y1 / ry, cyp = -coef * ry * x1 / rx;
  double cx = cs * cxp - sn * cyp + (start.x + end.x) / 2;
  double cy = sn * cxp + cs * cyp + (start.y + end.y) / 2;
  double theta1 = std::atan2((y1 - cyp) / ry, (x1 - cxp) / rx);
  double theta2 = std::atan2((-y1 - cyp) / ry, (-x1 - cxp) / rx);
  double delta = theta2 - theta1;
  if (sweep && delta < 0) delta += 2 * std::numbers::pi;
  if (!sweep && delta > 0) delta -= 2 * std::numbers::pi;
  if (!std::isfinite(delta) || !std::isfinite(cx) || !std::isfinite(cy)) {
    out.push_back(userEnd);
    return;
  }

  // Unit circle -> ellipse in element coordinates -> user units.
  Affine ellipse{rx * cs, rx * sn, -ry * sn, ry * cs, cx, cy};
  Affine m = compose(toUser, ellipse);
  double sigma = largestStretch(m);
  double wanted = 1.0;
  if (sigma > tolerance) {
    double step = 2.0 * std::acos(1.0 - tolerance / sigma);
    wanted = std::fabs(delta) / step;
  }
  int n;
  if (!(wanted <= kMaxSegmentsPerCurve)) {
    capped = true;
    n = kMaxSegmentsPerCurve;
  } else {
    n = std::max(1, static_cast<int>(std::ceil(wanted)));
  }
  for (int i = 1; i < n; ++i) {
    double t = theta1 + delta * i / n;
    out.push_back(apply(m, {std::cos(t), std::sin(t)}));
  }
  out.push_back(userEnd);
}

}  // namespace vexlo_shape::svg
