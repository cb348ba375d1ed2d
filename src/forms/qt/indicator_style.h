// The application's style, with the indicator of a check box or option button never taller
// than the button: the layout's buttons are 13 px high at 96 dpi, Fusion's indicator 14, which
// cut off its bottom edge.
#pragma once

#include <QProxyStyle>

namespace zephalin::qt {

class IndicatorStyle final : public QProxyStyle {
  public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override;
};

}  // namespace zephalin::qt
