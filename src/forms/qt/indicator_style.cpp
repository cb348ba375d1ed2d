/*
 * Caps the check and radio indicator sizes at the height of the widget they are drawn for, and
 * passes other metrics through from the base style.
 */
#include "forms/qt/indicator_style.h"

#include <QWidget>
#include <algorithm>

namespace zephalin::qt {

int IndicatorStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                                const QWidget* widget) const {
    // A base size of 14 on a widget 13 high gives 13 for width and height alike; with no widget,
    // 14 stands.
    const int size = QProxyStyle::pixelMetric(metric, option, widget);
    switch (metric) {
        case PM_IndicatorWidth:
        case PM_IndicatorHeight:
        case PM_ExclusiveIndicatorWidth:
        case PM_ExclusiveIndicatorHeight:
            // Square and whole: both sides follow the button's height.
            return widget ? std::min(size, widget->height()) : size;
        default:
            return size;
    }
}

}  // namespace zephalin::qt
