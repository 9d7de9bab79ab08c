// A Butterworth high-pass filter for 16 kHz audio, as a cascade of biquads (bilinear
// transform, the same filters as FFmpeg's and sox's `highpass`): what is left is the
// speech band, without DC offset or mains hum.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace velloran::engines {

class HighPass {
 public:
  // `order` 2 or 4 (12 or 24 dB an octave below `hertz`).
  HighPass(double hertz, int order, double sampleRate = 16000.0) {
    constexpr double kPi = 3.14159265358979323846;
    // The pole pairs' quality factors of a Butterworth filter of this order.
    const std::vector<double> qualities =
        order >= 4 ? std::vector<double>{0.54119610014619698, 1.3065629648763766} : std::vector<double>{0.70710678118654752};
    const double w0 = 2.0 * kPi * hertz / sampleRate;
    for (double q : qualities) {
      const double alpha = std::sin(w0) / (2.0 * q);
      const double a0 = 1.0 + alpha;
      Stage s;
      s.b0 = (1.0 + std::cos(w0)) / 2.0 / a0;
      s.b1 = -(1.0 + std::cos(w0)) / a0;
      s.b2 = s.b0;
      s.a1 = -2.0 * std::cos(w0) / a0;
      s.a2 = (1.0 - alpha) / a0;
      stages_.push_back(s);
    }
  }

  double step(double x) {
    for (Stage& s : stages_) {
      const double y = s.b0 * x + s.b1 * s.x1 + s.b2 * s.x2 - s.a1 * s.y1 - s.a2 * s.y2;
      s.x2 = s.x1;
      s.x1 = x;
      s.y2 = s.y1;
      s.y1 = y;
      x = y;
    }
    return x;
  }

  // After digital silence the state decays towards denormal numbers, which are slow to
  // compute with: call between blocks to end it once it is far below one sample step.
  void settle() {
    for (Stage& s : stages_) {
      if (std::fabs(s.x1) + std::fabs(s.x2) + std::fabs(s.y1) + std::fabs(s.y2) < 1e-9) s.x1 = s.x2 = s.y1 = s.y2 = 0.0;
    }
  }

 private:
  struct Stage {
    double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  };
  std::vector<Stage> stages_;
};

}  // namespace velloran::engines
