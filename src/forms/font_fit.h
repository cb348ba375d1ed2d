// The size at which a caption fits when none of the form's faces is installed: another face's
// Latin letters may be wider than the half em the layout was measured for.
#pragma once

#include <cstdint>
#include <functional>

namespace zephalin::forms {

// The largest size from `points` down, in quarter points, at which `fits` holds; the smallest
// readable size when none does.
double fitted_font_size(double points, const std::function<bool(double points)>& fits);

// The pixels a caption has inside a control `width` twips wide and its one-pixel border, never
// more than the control gets however its edges round.
int caption_room(std::int32_t width, double twips_per_pixel);

// Where one line of text goes in a box `height` pixels high from `top`: its baseline, with the
// font's full height (the ink of its tallest and deepest letters, accents on capitals
// included, `ascent` above the baseline and `descent` below) centred; what does not fit is
// shared out above and below alike.
int centred_baseline(int top, int height, int ascent, int descent);

}  // namespace zephalin::forms
