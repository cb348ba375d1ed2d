// The window's face, which every control takes.
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QStringList>
#include <algorithm>

#include "forms/font_fit.h"
#include "forms/qt/backend_impl.h"

namespace zephalin::qt {

// Without any of the form's faces, fontconfig's choice, made small enough for the form's widest
// caption: the label's border takes a pixel on each side.
QFont window_font(const forms::Form& form, double twips_per_unit) {
    QFont font;
    QStringList families;
    for (const std::string& name : form.FontNames.get()) families << QString::fromStdString(name);
    font.setFamilies(families);
    font.setPointSizeF(form.FontSize);
    font.setWeight(QFont::Normal);
    font.setStyle(QFont::StyleNormal);
    const QStringList installed = QFontDatabase::families();
    const bool listed_face = std::any_of(
        families.begin(), families.end(),
        [&](const QString& face) { return installed.contains(face, Qt::CaseInsensitive); });
    if (listed_face || form.FontFitWidth <= 0) return font;
    const QString caption = QString::fromStdString(form.FontFitCaption);
    const int room = forms::caption_room(form.FontFitWidth, twips_per_unit);
    font.setPointSizeF(forms::fitted_font_size(form.FontSize, [&](double points) {
        QFont sized = font;
        sized.setPointSizeF(points);
        return QFontMetricsF(sized).horizontalAdvance(caption) <= room;
    }));
    return font;
}

}  // namespace zephalin::qt
