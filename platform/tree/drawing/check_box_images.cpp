// TCheckBoxImages: a box's look, drawn once into an image and copied from it.
#include "platform/tree/drawing/check_box_images.h"

#include "platform/tree/drawing/row_look.h"

#include <QPainter>
#include <QStyleOptionViewItem>
#include <QWidget>

#include <algorithm>

namespace {

constexpr std::size_t MostLooks = 64;  // far more than one palette and style give

}  // namespace

void TCheckBoxImages::Paint(QPainter& Painter, const QStyleOptionViewItem& Row, const QRect& Box, TCheckState State,
                            const QColor& Behind, const QWidget* Widget)
{
    // A copy is the same pixels only where the image's pixels are the device's (one device pixel
    // per pixel: at other ratios a pen's pixels fall otherwise) and land unchanged.
    const bool Copyable = Box.width() > 2 && Box.height() > 2 && Painter.device()->devicePixelRatio() == 1 &&
                          Painter.worldTransform().type() == QTransform::TxNone && Painter.opacity() == 1 &&
                          Painter.compositionMode() == QPainter::CompositionMode_SourceOver &&
                          !Painter.testRenderHint(QPainter::Antialiasing);
    if (!Copyable) {
        PaintCheckBox(Painter, Row, Box, State, Behind, Widget);
        return;
    }
    const TLook Look{Widget->style(), Box.size(), State, Row.state, Row.direction, Row.palette.cacheKey(), Behind.rgba()};
    auto Found = std::find_if(FImages.begin(), FImages.end(), [&](const TImage& Image) { return Image.Look == Look; });
    if (Found == FImages.end()) {
        if (FImages.size() >= MostLooks)
            FImages.clear();
        // Nothing under the box shows through when its edge and inside are opaque: the outline
        // covers the edge and the inside's fill the rest. Otherwise no image is kept.
        const TCheckBoxColours Colours = CheckBoxColours(Row, Behind);
        QImage Image;
        if (Colours.Inside.alpha() == 255 && Colours.Outline.alpha() == 255) {
            Image = QImage(Box.size(), QImage::Format_ARGB32_Premultiplied);
            Image.fill(Qt::transparent);
            QPainter ImagePainter(&Image);
            PaintCheckBox(ImagePainter, Row, QRect(QPoint(0, 0), Box.size()), State, Behind, Widget);
        }
        FImages.push_back({Look, std::move(Image)});
        Found = FImages.end() - 1;
    }
    if (Found->Image.isNull())
        PaintCheckBox(Painter, Row, Box, State, Behind, Widget);
    else
        Painter.drawImage(Box.topLeft(), Found->Image);
}

void TCheckBoxImages::Forget() { FImages.clear(); }
