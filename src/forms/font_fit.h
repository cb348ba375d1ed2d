// The size at which a caption fits when none of the form's faces is installed: another face's
// Latin letters may be wider than the half em the layout was measured for.
#pragma once

#include <functional>

namespace zephalin::forms {

// The largest size from `points` down, in quarter points, at which `fits` holds; the smallest
// readable size when none does.
double fitted_font_size(double points, const std::function<bool(double points)>& fits);

}  // namespace zephalin::forms
